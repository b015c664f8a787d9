// Suppliers: create, edit, and delete while no purchase names the supplier.

#include <fmt/format.h>

#include "db/audit_log.h"
#include "db/master_data.h"
#include "db/stored_rules.h"
#include "db/supplier.h"
#include "db/text_rules.h"
#include "db/user.h"

namespace orven::db {
namespace {

// Both limits serve checked_input and add_supplier_stored_rules, so a stored text is judged by the
// limit it was written under.
constexpr std::size_t kSupplierNameMaxChars = 100;
constexpr std::size_t kSupplierAlamatMaxChars = 255;
constexpr std::string_view kSupplierAuditTable = "supplier";
constexpr const char* kSupplierNotFound = "Supplier tidak ditemukan";

// COALESCE turns a NULL name into an empty one, so a supplier without a name still counts as
// found.
constexpr std::string_view kSupplierSelectName = "SELECT COALESCE(nama, '') FROM supplier WHERE id_supplier = ?1";
constexpr std::string_view kSupplierInsert =
    "INSERT INTO supplier (nama, alamat, telepon, created_at, updated_at) "
    "VALUES (?1, ?2, ?3, datetime('now','localtime'), datetime('now','localtime'))";
// Leaves created_at as the insert set it; only updated_at moves.
constexpr std::string_view kSupplierUpdate =
    "UPDATE supplier SET nama = ?1, alamat = ?2, telepon = ?3, updated_at = datetime('now','localtime') "
    "WHERE id_supplier = ?4";
constexpr std::string_view kSupplierDelete = "DELETE FROM supplier WHERE id_supplier = ?1";
constexpr std::string_view kCountPurchases = "SELECT COUNT(*) FROM pembelian WHERE id_supplier = ?1";

// The input checked and normalised, in the order of the messages.
Result<SupplierInput> checked_input(Db& db, const SupplierInput& input, std::int64_t exclude_id) {
  // The duplicate check comes last because it needs the normalised name: typed with two spaces
  // between its words, a name still meets the stored one with a single space. exclude_id is 0 for
  // a new supplier and the row's own id for an edit, so saving an unchanged name is no clash with
  // itself.
  SupplierInput out;
  ORVEN_TRY(out.nama, require_name(input.nama, "Nama supplier", kSupplierNameMaxChars));
  ORVEN_TRY(out.alamat, optional_text(input.alamat, "Alamat", kSupplierAlamatMaxChars));
  ORVEN_TRY(out.telepon, normalize_phone(input.telepon));
  if (name_exists(db, kSupplierNameColumn, out.nama, exclude_id)) {
    return fail(fmt::format("Supplier \"{}\" sudah ada", out.nama));
  }
  return out;
}

}  // namespace

Result<std::string> get_supplier_name(Db& db, std::int64_t id) {
  return db_errors_as_failure([&] { return read_stored_name(db, kSupplierSelectName, id, kSupplierNotFound); });
}

Result<std::int64_t> create_supplier(Db& db, std::int64_t actor_id, const SupplierInput& input) {
  return db_errors_as_failure([&]() -> Result<std::int64_t> {
    // Checked before the input, so a caller who is not an Admin gets that refusal and no message
    // about the fields or existing names.
    ORVEN_CHECK(require_admin(db, actor_id));
    ORVEN_TRY(SupplierInput s, checked_input(db, input, 0));
    db.query(kSupplierInsert).bind_all(s.nama, s.alamat, s.telepon).run();
    // Read straight after the insert, before the audit log is written: a further insert on the
    // connection would replace this id.
    std::int64_t id = db.last_insert_id();
    write_audit_log(db, actor_id, "supplier.create", kSupplierAuditTable, id, Json{{"nama", s.nama}});
    return id;
  });
}

Status update_supplier(Db& db, std::int64_t actor_id, std::int64_t id, const SupplierInput& input) {
  return db_errors_as_failure([&]() -> Status {
    ORVEN_CHECK(require_admin(db, actor_id));
    // Serves twice: it refuses an unknown id before the input is looked at, and it keeps the old
    // name for the audit entry, which must be read before the UPDATE overwrites it.
    ORVEN_TRY(std::string old_name, get_supplier_name(db, id));
    ORVEN_TRY(SupplierInput s, checked_input(db, input, id));
    db.query(kSupplierUpdate).bind_all(s.nama, s.alamat, s.telepon, id).run();
    write_audit_log(db, actor_id, "supplier.update", kSupplierAuditTable, id, Json{{"dari", old_name}, {"ke", s.nama}});
    return ok();
  });
}

Status delete_supplier(Db& db, std::int64_t actor_id, std::int64_t id) {
  return db_errors_as_failure([&]() -> Status {
    ORVEN_CHECK(require_admin(db, actor_id));
    // The name is needed after this point by both the refusal and the audit entry, and once the
    // row is deleted it could no longer be read.
    ORVEN_TRY(std::string nama, get_supplier_name(db, id));
    // Voided purchases count too: the purchase history keeps naming the supplier.
    if (std::int64_t purchases = count_usage(db, kCountPurchases, id); purchases > 0) {
      return fail(fmt::format("Supplier \"{}\" sudah punya {} transaksi pembelian, sehingga tidak bisa dihapus.", nama,
                              purchases));
    }
    db.query(kSupplierDelete).bind_all(id).run();
    write_audit_log(db, actor_id, "supplier.delete", kSupplierAuditTable, id, Json{{"nama", nama}});
    return ok();
  });
}

// Registers what stored supplier rows must satisfy, by running the same functions as
// checked_input. A change to how a field is checked there belongs here too, or rows the writer
// accepts could fail the stored rules.
void add_supplier_stored_rules(StoredRules& rules) {
  // A name is required: a blank one is checked too, as the writer refuses it.
  rules.texts.push_back({"supplier", "nama",
                         [](std::string_view text, std::string_view label) {
                           return stored_status(require_name(text, label, kSupplierNameMaxChars));
                         },
                         false});
  rules.texts.push_back({"supplier", "alamat", [](std::string_view text, std::string_view label) {
                           return stored_status(optional_text(std::string(text), label, kSupplierAlamatMaxChars));
                         }});
  // The label goes unused because normalize_phone takes none.
  rules.texts.push_back({"supplier", "telepon", [](std::string_view text, std::string_view) {
                           return stored_status(normalize_phone(std::string(text)));
                         }});
  // Built from the same kSupplierNameColumn that checked_input hands to name_exists, so both speak
  // of one column.
  rules.codes.push_back(
      {{{kSupplierNameColumn.table, kSupplierNameColumn.name_column, kSupplierNameColumn.id_column}}});
  rules.declare("supplier", StoredForm::Key, {"id_supplier"});
  rules.declare("supplier", StoredForm::Time, {"created_at", "updated_at"});
}

}  // namespace orven::db
