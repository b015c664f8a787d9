// What a database file of the online edition holds, table by table, for the
// user to see before the import replaces this shop's data with it.

#include <cstdint>

#include "db/import.h"
#include "db/store/connection.h"
#include "db/store/migrations.h"
#include "db/store/own_files.h"
#include "db/store/task.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;

// A view under one of the names is no table of the file.
constexpr std::string_view kLegacyTableExists = "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name=?1";

}  // namespace

void to_json(Json& j, const LegacyPreview& preview) {
  Json tables = Json::array();
  for (const LegacyTableCount& t : preview.tables) tables.push_back(Json{{"table", t.table}, {"rows", t.rows}});
  j = Json{{"schema_version", preview.schema_version},
           {"tables", std::move(tables)},
           {"total_rows", preview.total_rows},
           {"target_has_data", preview.target_has_data},
           {"source_has_users", preview.source_has_users}};
}

Result<LegacyPreview> preview_legacy_database(Db& target, const fs::path& path, const fs::path& tmp_dir,
                                              const OwnFiles& own) {
  ORVEN_TRY(LegacySource opened, open_legacy_source(path, tmp_dir, own));
  Db& source = opened.db;
  return db_errors_as_failure([&]() -> Result<LegacyPreview> {
    LegacyPreview preview;
    preview.schema_version = read_schema_version(source);
    for (std::string_view table : LEGACY_TABLES) {
      if (source.query(kLegacyTableExists).bind_all(table).single_int64() == 0) continue;
      std::int64_t rows = count_table_rows(source, "main", table);
      preview.tables.push_back({std::string(table), rows});
      // Counts read from a foreign file: the sum saturates rather than wraps.
      preview.total_rows = rows > INT64_MAX - preview.total_rows ? INT64_MAX : preview.total_rows + rows;
      if (table == "users" && rows > 0) preview.source_has_users = true;
    }
    preview.target_has_data = database_has_data(target);
    return preview;
  });
}

Result<Json> db_import_legacy_preview(const Args& args, const CommandContext& ctx) {
  fs::path path = args.path("path");
  ORVEN_CHECK(refuse_own_file(ctx.app, path));
  return run_db_task(ctx, [&](Db& db) -> Result<LegacyPreview> {
    ORVEN_TRY(fs::path tmp_dir, get_tmp_dir(ctx.app));
    return preview_legacy_database(db, path, tmp_dir, OwnFiles(ctx.app));
  });
}

}  // namespace orven::db
