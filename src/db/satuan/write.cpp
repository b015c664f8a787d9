// Units of measure: create, rename and reorder, and delete while no record uses the unit.

#include <fmt/format.h>

#include <array>

#include "db/audit_log.h"
#include "db/master_data.h"
#include "db/satuan.h"
#include "db/stored_rules.h"
#include "db/text_rules.h"
#include "db/user.h"

namespace orven::db {
namespace {

// Creates, changes and deletes units. Each write checks the actor first, then its input or the
// stored unit, runs a single statement and then writes the audit entry, so a failed check returns
// before anything is changed. create and update share checked_name, while update and delete use
// get_satuan_name both to prove that the id exists and to get the name for the audit. The stored
// rules at the end apply the same name check to names already in the table.
constexpr std::string_view kSatuanLabel = "Nama satuan";
constexpr std::size_t kSatuanNameMaxChars = 30;
constexpr std::string_view kSatuanAuditTable = "data_satuan";
constexpr const char* kSatuanNotFound = "Satuan tidak ditemukan";

constexpr std::string_view kSatuanSelectName = "SELECT nama_satuan FROM data_satuan WHERE id_satuan = ?1";
constexpr std::string_view kSatuanInsert =
    "INSERT INTO data_satuan (nama_satuan, urutan, created_at, updated_at) "
    "VALUES (?1, ?2, datetime('now','localtime'), datetime('now','localtime'))";
// A NULL for ?2 keeps the stored urutan, so a rename without a position does not move the unit.
constexpr std::string_view kSatuanUpdate =
    "UPDATE data_satuan SET nama_satuan = ?1, urutan = COALESCE(?2, urutan), "
    "updated_at = datetime('now','localtime') WHERE id_satuan = ?3";
constexpr std::string_view kSatuanDelete = "DELETE FROM data_satuan WHERE id_satuan = ?1";

// The records that keep a unit from being deleted, counted in this order.
struct Usage {
  std::string_view sql;
  std::string_view label;
};
// A new table that refers to units needs a row here, or delete_satuan will not count its records;
// the array size changes with it. The order is also that of the items handed to format_usage_list.
constexpr std::array<Usage, 5> kUsages = {{
    {"SELECT COUNT(*) FROM data_produk_satuan WHERE id_satuan = ?1", "produk"},
    {"SELECT COUNT(*) FROM penjualan_detail WHERE id_satuan = ?1", "baris penjualan"},
    {"SELECT COUNT(*) FROM pembelian_detail WHERE id_satuan = ?1", "baris pembelian"},
    {"SELECT COUNT(*) FROM promo_rules WHERE id_satuan = ?1", "aturan promo"},
    {"SELECT COUNT(*) FROM promo_bonuses WHERE id_satuan = ?1", "bonus promo"},
}};

// The normalised name, refused when another unit than exclude_id has it.
Result<std::string> checked_name(Db& db, const SatuanInput& input, std::int64_t exclude_id) {
  ORVEN_TRY(std::string nama, require_name(input.nama_satuan, kSatuanLabel, kSatuanNameMaxChars));
  // Compares the name as require_name returned it, not the raw input. update passes its own id, so
  // saving a unit under its unchanged name is not refused as a duplicate.
  if (name_exists(db, kSatuanNameColumn, nama, exclude_id)) return fail(fmt::format("Satuan \"{}\" sudah ada", nama));
  return nama;
}

}  // namespace

Result<std::string> get_satuan_name(Db& db, std::int64_t id) {
  return db_errors_as_failure([&] { return read_stored_name(db, kSatuanSelectName, id, kSatuanNotFound); });
}

Result<std::int64_t> create_satuan(Db& db, std::int64_t actor_id, const SatuanInput& input) {
  return db_errors_as_failure([&]() -> Result<std::int64_t> {
    ORVEN_CHECK(require_admin(db, actor_id));
    // A new unit has no id to leave out of the duplicate check, hence 0.
    ORVEN_TRY(std::string nama, checked_name(db, input, 0));
    ORVEN_TRY(std::int64_t urutan, new_urutan(db, kSatuanAuditTable, input.urutan));
    db.query(kSatuanInsert).bind_all(nama, urutan).run();
    // Read before the audit entry is written, because a further insert on this connection would
    // replace the value.
    std::int64_t id = db.last_insert_id();
    write_audit_log(db, actor_id, "satuan.create", kSatuanAuditTable, id, Json{{"nama", nama}});
    return id;
  });
}

Status update_satuan(Db& db, std::int64_t actor_id, std::int64_t id, const SatuanInput& input) {
  return db_errors_as_failure([&]() -> Status {
    ORVEN_CHECK(require_admin(db, actor_id));
    // Must come before the update: the audit entry needs the old name, and an unknown id fails
    // here instead of updating no row.
    ORVEN_TRY(std::string old_name, get_satuan_name(db, id));
    ORVEN_TRY(std::string nama, checked_name(db, input, id));
    // Stays empty when the input has no position and is then bound as NULL; a given one must pass
    // check_urutan first.
    std::optional<std::int64_t> urutan;
    if (input.urutan) {
      ORVEN_TRY(urutan, check_urutan(*input.urutan));
    }
    db.query(kSatuanUpdate).bind_all(nama, urutan, id).run();
    write_audit_log(db, actor_id, "satuan.update", kSatuanAuditTable, id, Json{{"dari", old_name}, {"ke", nama}});
    return ok();
  });
}

Status delete_satuan(Db& db, std::int64_t actor_id, std::int64_t id) {
  return db_errors_as_failure([&]() -> Status {
    ORVEN_CHECK(require_admin(db, actor_id));
    ORVEN_TRY(std::string nama, get_satuan_name(db, id));
    // Comes after the name lookup because the message quotes the name, and before the counts
    // because the built-in unit is refused whether or not it is used.
    if (id == kBuiltInSatuan) {
      return fail(fmt::format("Satuan \"{}\" adalah satuan bawaan sistem dan tidak bisa dihapus", nama));
    }
    std::array<UsageItem, kUsages.size()> items;
    // Counts every kind of use before deciding, so one message can name them together; an empty
    // list text lets the delete go on.
    for (std::size_t i = 0; i < kUsages.size(); ++i) items[i] = {count_usage(db, kUsages[i].sql, id), kUsages[i].label};
    if (std::string usage = format_usage_list(items); !usage.empty()) {
      return fail(fmt::format("Satuan \"{}\" masih dipakai ({}), sehingga tidak bisa dihapus.", nama, usage));
    }
    db.query(kSatuanDelete).bind_all(id).run();
    write_audit_log(db, actor_id, "satuan.delete", kSatuanAuditTable, id, Json{{"nama", nama}});
    return ok();
  });
}

// Describes the columns of data_satuan to the stored rules. The name check calls require_name with
// the same maximum of 30 as create and update, so a changed limit reaches both; the code rule
// names the same column that the duplicate check uses.
void add_satuan_stored_rules(StoredRules& rules) {
  rules.texts.push_back({"data_satuan", "nama_satuan",
                         [](std::string_view text, std::string_view label) {
                           return stored_status(require_name(text, label, kSatuanNameMaxChars));
                         },
                         false});
  rules.codes.push_back({{{kSatuanNameColumn.table, kSatuanNameColumn.name_column, kSatuanNameColumn.id_column}}});
  rules.declare("data_satuan", StoredForm::Key, {"id_satuan"});
  rules.declare("data_satuan", StoredForm::Figure, {"urutan"});
  rules.declare("data_satuan", StoredForm::Time, {"created_at", "updated_at"});
}

}  // namespace orven::db
