// The check of a database file of the shop's online edition before anything
// reads it, and the counts that the preview and the import share.

#include <fmt/format.h>

#include "db/backup.h"
#include "db/online_import.h"
#include "db/store/migrations.h"
#include "db/store/own_files.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;

// Lets a foreign database file in step by step: copy_legacy_source brings it into the temporary
// folder with this import's own texts, then open_legacy_source takes over that copy and checks
// header, product table and schema version in turn. The first failed check ends the opening with
// its message. What passes is a LegacySource, whose connection the row counts can then run on.
constexpr const char* kLegacyNotFound = "File tidak ditemukan";
constexpr const char* kLegacyCopyFailed = "Gagal menyalin sumber: {}";
// The first two slots share one text, so the user sees no difference between those two refusals.
constexpr DoorTexts kLegacyTexts = {kLegacyNotFound, kLegacyNotFound, "File terlalu besar (maksimal {} MB)",
                                    kLegacyCopyFailed};
constexpr const char* kLegacyUnreadable = "File tidak bisa dibaca / terlalu kecil — bukan file database";
constexpr const char* kLegacyNotSqlite = "File ini bukan database SQLite (pos.db edisi online)";
constexpr std::string_view kLegacyCannotOpen = "Gagal membuka file sumber: {}";
constexpr const char* kLegacyDamaged = "File sumber rusak: {}";
constexpr const char* kLegacyNotOurs = "Bukan database ORVEN POS (tabel 'data_produk' tidak ada)";
constexpr const char* kLegacyNewer =
    "Sumber berasal dari versi aplikasi yang lebih baru (skema v{}). Perbarui aplikasi dulu.";
constexpr std::string_view kLegacyHasProducts =
    "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='data_produk';";

}  // namespace

Result<ForeignCopy> copy_legacy_source(Road road, const OwnFiles& own, const fs::path& path,
                                       const platform::OwnPath& tmp_dir) {
  return copy_outside_database(road, own, path, tmp_dir, kLegacyTexts);
}

Result<LegacySource> open_legacy_source(ForeignCopy copy) {
  std::optional<bool> sqlite_header = starts_with_sqlite_header(copy.path());
  // An empty optional means the header could not be read at all; false means it was read and is
  // not SQLite's.
  if (!sqlite_header) return fail(kLegacyUnreadable);
  if (!*sqlite_header) return fail(kLegacyNotSqlite);
  ORVEN_TRY(Db db, open_foreign_read_only(copy.path(), kLegacyCannotOpen));
  try {
    // A matching header does not prove the rest is sound, so an error in this first query is
    // reported as damage.
    if (db.query_uncached(kLegacyHasProducts).single_int64() == 0) return fail(kLegacyNotOurs);
  } catch (const DbError& e) {
    return fail(fmt::format(kLegacyDamaged, e.what()));
  }
  ORVEN_TRY(std::int64_t version,
            db_errors_as_failure([&]() -> Result<std::int64_t> { return read_schema_version(db); }));
  // An equal or older schema passes; with LATEST_SCHEMA_VERSION at 12, say, 12 is accepted and 13
  // refused.
  if (version > LATEST_SCHEMA_VERSION) return fail(fmt::format(kLegacyNewer, version));
  // The connection reads the copied file, so both are handed on together.
  return LegacySource{std::move(copy), std::move(db)};
}

std::int64_t count_table_rows(Db& db, std::string_view schema, std::string_view table) {
  try {
    // Both names come from fixed lists, never from input.
    return db.query_uncached(fmt::format("SELECT COUNT(*) FROM {}.{}", schema, table)).first_int64().value_or(0);
  } catch (const DbError&) {
    // A table the schema lacks counts as 0 rows, the same as an empty one.
    return 0;
  }
}

bool database_has_data(Db& db) {
  auto count = [&](std::string_view sql) -> std::int64_t {
    try {
      return db.query_uncached(sql).first_int64().value_or(0);
    } catch (const DbError&) {
      return 0;
    }
  };
  // One row in either table is enough; once users has a row, data_produk is not counted.
  return count("SELECT COUNT(*) FROM users") > 0 || count("SELECT COUNT(*) FROM data_produk") > 0;
}

}  // namespace orven::db
