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

#include "base/command.h"
#include "base/json.h"
#include "base/result.h"
#include "db/store/database.h"
#include "db/store/front_door.h"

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

// A product and the photo it names (as stored, or the bare name once brought).
struct ProductPhoto {
  std::int64_t id = 0;
  std::string foto;
};

// The products that name a photo.
std::vector<ProductPhoto> list_product_photos(Db& db);

// What bring_product_photos did: the counts, the bare names to record, and
// the failure that stopped it (what was brought before it is kept).
struct BroughtPhotos {
  PhotoImportReport report;
  std::vector<ProductPhoto> recorded;
  std::optional<std::string> failure;
};

// Copies each photo a product names from `source` (or its "produk") into
// `destination`, with no database connection held. A source is read through
// the front door from the folder's descriptor: a regular file within the
// single photo's bound, never through a link, none of `own`; anything else
// counts as missing. Stops at the first failure.
BroughtPhotos bring_product_photos(const std::vector<ProductPhoto>& products, const std::filesystem::path& destination,
                                   const std::filesystem::path& source, const OwnFiles& own);

// Records each brought photo's bare name in its product's `foto`.
void record_product_photos(Db& db, const std::vector<ProductPhoto>& recorded);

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

// The chosen file read once through the front door on `road`, with its -wal
// and -journal, into a private copy in `tmp_dir` (copy_outside_database,
// checked against `own`); before any database gate or posting turn is taken.
Result<ForeignCopy> copy_legacy_source(Road road, const OwnFiles& own, const std::filesystem::path& path,
                                       const platform::OwnPath& tmp_dir);
// The copy opened read-only when it is a database of this program at a
// schema it knows; else the message of the first check that fails.
struct LegacySource {
  ForeignCopy copy;
  Db db;  // on the copy; declared after it, so it closes first
};
Result<LegacySource> open_legacy_source(ForeignCopy copy);
// "SELECT COUNT(*) FROM {schema}.{table}" for names of fixed lists; 0 when
// the count fails.
std::int64_t count_table_rows(Db& db, std::string_view schema, std::string_view table);
// Whether the database holds users or products; a failed count counts as 0.
bool database_has_data(Db& db);
// What the source holds, table by table; whether the shop holds data is
// left to the caller, which reads it from its own database.
Result<LegacyPreview> preview_legacy_source(Db& source);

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
// names trimmed, a blank member code as NULL, a value its column's domain
// converts on import (StoredDomain::imported) as it converts it, else the
// quoted column.
std::string legacy_select_expr(std::string_view table, std::string_view column);
// Replaces the business data by the tables of the attached `legacy`, in one
// transaction, with the repairs, the FIFO rebuild and the warnings, once the
// intake check (check_intake) passed the attached file. Foreign keys must be
// off.
Result<LegacyImportReport> copy_legacy_tables(Db& db);
// Detaches `legacy` and switches foreign keys on. Never fails.
void cleanup_legacy_import(Db& db);
// Who may import: anyone into a shop without users, else an Admin.
Status check_legacy_actor(Db& db, std::int64_t actor_id);
// The whole import from the checked private copy: the access check, a
// "pre-import" safety copy when the database holds data, then the copy of
// the tables from that private copy.
Result<LegacyImportReport> import_legacy_database(Db& db, const platform::OwnPath& backup_dir, LegacySource checked,
                                                  std::int64_t actor_id);

// ---- Commands ----------------------------------------------------------------------

std::span<const CommandRow> online_import_commands();

}  // namespace orven::db
