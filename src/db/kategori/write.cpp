// Categories: create, rename and reorder, delete, and the slug rule.

#include <fmt/format.h>

#include "db/audit_log.h"
#include "db/kategori.h"
#include "db/master_data.h"
#include "db/stored_rules.h"
#include "db/text_rules.h"
#include "db/user.h"

namespace orven::db {
namespace {

// Creates, renames, reorders and deletes categories for an admin. Each write checks the actor
// first, then the input or the stored row, and only then changes the table and records the change
// in the audit log. Names pass through checked_name, and the slug is derived from the name it
// returns, so a rename also changes the slug. The stored rules at the end apply the same name
// check to stored text.
constexpr std::string_view kKategoriLabel = "Nama kategori";
constexpr std::size_t kKategoriNameMaxChars = 100;
constexpr std::string_view kKategoriAuditTable = "kategori";
constexpr const char* kKategoriNotFound = "Kategori tidak ditemukan";
constexpr std::string_view kEmptySlug = "kategori";

constexpr std::string_view kKategoriSelectName = "SELECT nama_kategori FROM kategori WHERE id_kategori = ?1";
constexpr std::string_view kKategoriInsert =
    "INSERT INTO kategori (nama_kategori, slug, urutan, created_at, updated_at) "
    "VALUES (?1, ?2, ?3, datetime('now','localtime'), datetime('now','localtime'))";
// A null ?3 keeps the stored position, so a rename that gives no urutan doesn't move the category.
constexpr std::string_view kKategoriUpdate =
    "UPDATE kategori SET nama_kategori = ?1, slug = ?2, urutan = COALESCE(?3, urutan), "
    "updated_at = datetime('now','localtime') WHERE id_kategori = ?4";
constexpr std::string_view kKategoriDelete = "DELETE FROM kategori WHERE id_kategori = ?1";
constexpr std::string_view kMasterWriteKategoriCountProducts =
    "SELECT COUNT(*) FROM data_produk WHERE id_kategori = ?1";

// The normalised name, refused when another category than exclude_id has it.
Result<std::string> checked_name(Db& db, const KategoriInput& input, std::int64_t exclude_id) {
  ORVEN_TRY(std::string nama, require_name(input.nama_kategori, kKategoriLabel, kKategoriNameMaxChars));
  // An update passes its own id, so saving a category under its unchanged name isn't refused as a
  // duplicate; create has no row to exclude and passes 0.
  if (name_exists(db, kKategoriNameColumn, nama, exclude_id))
    return fail(fmt::format("Kategori \"{}\" sudah ada", nama));
  return nama;
}

}  // namespace

// A dash is added only after a letter or digit, so leading separators vanish and runs collapse;
// the last loop drops a trailing dash. "(Kopi & Teh 2)" becomes "kopi-teh-2", while "***" leaves
// nothing and falls back to the fixed word.
std::string slugify_kategori(std::string_view name) {
  std::string slug;
  for (char c : name) {
    if (c >= 'A' && c <= 'Z') {
      slug += static_cast<char>(c - 'A' + 'a');
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      slug += c;
    } else if (!slug.empty() && slug.back() != '-') {
      // Every byte of a character outside ASCII is a separator too; runs give one "-".
      slug += '-';
    }
  }
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  return slug.empty() ? std::string(kEmptySlug) : slug;
}

Result<std::string> get_kategori_name(Db& db, std::int64_t id) {
  return db_errors_as_failure([&] { return read_stored_name(db, kKategoriSelectName, id, kKategoriNotFound); });
}

Result<std::int64_t> create_kategori(Db& db, std::int64_t actor_id, const KategoriInput& input) {
  return db_errors_as_failure([&]() -> Result<std::int64_t> {
    ORVEN_CHECK(require_admin(db, actor_id));
    ORVEN_TRY(std::string nama, checked_name(db, input, 0));
    ORVEN_TRY(std::int64_t urutan, new_urutan(db, kKategoriAuditTable, input.urutan));
    db.query(kKategoriInsert).bind_all(nama, slugify_kategori(nama), urutan).run();
    // Read straight after the insert, before another statement on this connection can replace it.
    std::int64_t id = db.last_insert_id();
    write_audit_log(db, actor_id, "kategori.create", kKategoriAuditTable, id, Json{{"nama", nama}});
    return id;
  });
}

Status update_kategori(Db& db, std::int64_t actor_id, std::int64_t id, const KategoriInput& input) {
  return db_errors_as_failure([&]() -> Status {
    ORVEN_CHECK(require_admin(db, actor_id));
    // Read before the update because the audit entry needs the old name; it also stops here when
    // the id is unknown.
    ORVEN_TRY(std::string old_name, get_kategori_name(db, id));
    ORVEN_TRY(std::string nama, checked_name(db, input, id));
    // Left empty when no position was given, which binds NULL and lets the COALESCE in the
    // statement keep the old one.
    std::optional<std::int64_t> urutan;
    if (input.urutan) {
      ORVEN_TRY(urutan, check_urutan(*input.urutan));
    }
    db.query(kKategoriUpdate).bind_all(nama, slugify_kategori(nama), urutan, id).run();
    write_audit_log(db, actor_id, "kategori.update", kKategoriAuditTable, id, Json{{"dari", old_name}, {"ke", nama}});
    return ok();
  });
}

Status delete_kategori(Db& db, std::int64_t actor_id, std::int64_t id) {
  return db_errors_as_failure([&]() -> Status {
    ORVEN_CHECK(require_admin(db, actor_id));
    ORVEN_TRY(std::string nama, get_kategori_name(db, id));
    // A category with products is refused, and the count goes into the message so the user knows
    // how many to move.
    if (std::int64_t products = count_usage(db, kMasterWriteKategoriCountProducts, id); products > 0) {
      return fail(fmt::format(
          "Kategori \"{}\" dipakai {} produk. Pindahkan produknya ke kategori lain terlebih dahulu.", nama, products));
    }
    db.query(kKategoriDelete).bind_all(id).run();
    write_audit_log(db, actor_id, "kategori.delete", kKategoriAuditTable, id, Json{{"nama", nama}});
    return ok();
  });
}

void add_kategori_stored_rules(StoredRules& rules) {
  // Shares require_name and the length limit with checked_name, so stored and typed names are held
  // to the same rule.
  rules.texts.push_back({"kategori", "nama_kategori",
                         [](std::string_view text, std::string_view label) {
                           return stored_status(require_name(text, label, kKategoriNameMaxChars));
                         },
                         false});
  // Built from the same column description that name_exists uses for the duplicate check.
  rules.codes.push_back(
      {{{kKategoriNameColumn.table, kKategoriNameColumn.name_column, kKategoriNameColumn.id_column}}});
  rules.declare("kategori", StoredForm::Key, {"id_kategori"});
  rules.declare("kategori", StoredForm::Free, {"slug"});
  rules.declare("kategori", StoredForm::Figure, {"urutan"});
  rules.declare("kategori", StoredForm::Time, {"created_at", "updated_at"});
}

}  // namespace orven::db
