#pragma once
// Bringing a shop's data over from its online edition: the product photos it
// kept on its server, and the check and preview of its database file.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/command.h"
#include "app/json.h"
#include "app/result.h"
#include "db/store/database.h"
#include "db/store/foreign_copy.h"

namespace orven::db {

class OwnFiles;

inline constexpr std::string_view kImportLog = "pos_desktop_lib::db::import";

// ---- Product photos ------------------------------------------------------------

struct PhotoImportReport {
  std::int64_t matched = 0;
  std::int64_t already_present = 0;
  std::int64_t missing = 0;
};
void to_json(Json& j, const PhotoImportReport& report);

// The bare file name a product's `foto` names when it is usable as a photo
// name in the media folder; empty when it is not.
std::string usable_photo_name(std::string_view foto);

// Copies each photo a product names from `source` (or its "produk") into
// `destination` and records the bare name in `foto`. A source is a regular
// file found in the folder without following a link, and none of `own`;
// anything else counts as missing. Stops at the first failure, keeping what
// was done before it.
Result<PhotoImportReport> import_product_photos(Db& db, const std::filesystem::path& destination,
                                                const std::filesystem::path& source, const OwnFiles& own);

// ---- Online-edition database -----------------------------------------------------

// The tables of an online-edition database, in the order they are previewed
// and copied.
inline constexpr std::array<std::string_view, 23> LEGACY_TABLES = {
    "kategori",    "data_satuan",      "data_produk",      "data_produk_satuan", "supplier",         "member",
    "users",       "promos",           "promo_rules",      "promo_bonuses",      "point_setting",    "point_hadiah",
    "point_log",   "penjualan",        "penjualan_detail", "pembelian",          "pembelian_detail", "stok_masuk",
    "stok_keluar", "audit_harga_beli", "audit_harga_jual", "pengeluaran",        "setting",
};

struct LegacyTableCount {
  std::string table;
  std::int64_t rows = 0;
};

struct LegacyPreview {
  std::int64_t schema_version = 0;
  std::vector<LegacyTableCount> tables;
  std::int64_t total_rows = 0;
  bool target_has_data = false;
  bool source_has_users = false;
};
void to_json(Json& j, const LegacyPreview& preview);

// The chosen file read once with its -wal into a private copy in `tmp_dir`
// (copy_foreign_database, checked against `own`), and that copy opened
// read-only when it is a database of this program at a schema it knows; else
// the message of the first check that fails.
struct LegacySource {
  ForeignCopy copy;
  Db db;  // on the copy; declared after it, so it closes first
};
Result<LegacySource> open_legacy_source(const std::filesystem::path& path, const std::filesystem::path& tmp_dir,
                                        const OwnFiles& own);
// "SELECT COUNT(*) FROM {schema}.{table}" for names of fixed lists; 0 when
// the count fails.
std::int64_t count_table_rows(Db& db, std::string_view schema, std::string_view table);
// Whether the database holds users or products; a failed count counts as 0.
bool database_has_data(Db& db);
// What the file holds, table by table, and whether `target` holds data; read
// from a private copy in `tmp_dir`, gone when it returns.
Result<LegacyPreview> preview_legacy_database(Db& target, const std::filesystem::path& path,
                                              const std::filesystem::path& tmp_dir, const OwnFiles& own);

// ---- Online-edition import run ----------------------------------------------------

struct LegacyTableReport {
  std::string table;
  std::int64_t source_rows = 0;
  std::int64_t imported = 0;
  std::vector<std::string> dropped_columns;
};
void to_json(Json& j, const LegacyTableReport& report);

struct LegacyImportReport {
  std::vector<LegacyTableReport> tables;
  std::vector<std::string> missing_tables;
  std::vector<std::string> warnings;
  bool has_active_admin = false;
  std::optional<std::string> pre_import_backup;
};
void to_json(Json& j, const LegacyImportReport& report);

// The column names of a table of the schema ("main" or "legacy"), in
// column order; empty when there is no such table.
Result<std::vector<std::string>> table_columns(Db& db, std::string_view schema, std::string_view table);
// What is read from the source for one copied column: unit and category
// names trimmed, a blank member code as NULL, else the quoted column.
std::string legacy_select_expr(std::string_view table, std::string_view column);
// Replaces the business data by the tables of the attached `legacy`, in one
// transaction, with the repairs, the FIFO rebuild and the warnings, once the
// intake check (check_intake) passed the attached file. Foreign keys must be
// off.
Result<LegacyImportReport> copy_legacy_tables(Db& db);
// Detaches `legacy` and switches foreign keys on. Never fails.
void cleanup_legacy_import(Db& db);
// The whole import from the file at `path`: the access check, the source
// check of a private copy in `tmp_dir` (checked against `own`), a
// "pre-import" safety copy when the database holds data, then the copy of
// the tables from that private copy.
Result<LegacyImportReport> import_legacy_database(Db& db, const std::filesystem::path& backup_dir,
                                                  const std::filesystem::path& tmp_dir, const OwnFiles& own,
                                                  const std::filesystem::path& path, std::int64_t actor_id);

// ---- Commands ----------------------------------------------------------------------

std::span<const CommandRow> import_commands();

}  // namespace orven::db
