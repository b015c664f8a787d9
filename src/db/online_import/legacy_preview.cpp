// What a database file of the online edition holds, table by table, for the
// user to see before the import replaces this shop's data with it.

#include <cstdint>

#include "db/online_import.h"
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

Result<LegacyPreview> preview_legacy_source(Db& source) {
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
    return preview;
  });
}

Result<Json> db_import_legacy_preview(const Args& args, const CommandContext& ctx) {
  fs::path path = args.path("path");
  // The file is read and counted before the shop's database is asked anything.
  ORVEN_TRY(platform::OwnPath tmp_dir, get_tmp_dir(ctx.app));
  ORVEN_TRY(ForeignCopy copy, copy_legacy_source(Road::LegacyPreview, OwnFiles(ctx.app), path, tmp_dir));
  ORVEN_TRY(LegacySource source, open_legacy_source(std::move(copy)));
  ORVEN_TRY(LegacyPreview preview, preview_legacy_source(source.db));
  return run_task(ctx, {}, [&](Db& db) -> Result<LegacyPreview> {
    preview.target_has_data = database_has_data(db);
    return std::move(preview);
  });
}

}  // namespace orven::db
