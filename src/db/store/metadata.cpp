#include "db/store/metadata.h"

#include "db/store/connection.h"

namespace orven::db {
namespace {

constexpr const char* kSelectValue = "SELECT value FROM sync_metadata WHERE key = ?1";
// A write replaces the whole row, so the entry gets a new id every time.
constexpr const char* kReplaceValue =
    "INSERT OR REPLACE INTO sync_metadata (key, value, updated_at)\n"
    "         VALUES (?1, ?2, datetime('now','localtime'))";
constexpr const char* kMetadataCountProducts = "SELECT COUNT(*) FROM data_produk";

Result<Json> db_get_metadata(const Args& args, const CommandContext& ctx) {
  std::string key = args.text("key");
  Db db = open_db_connection(ctx.app);
  auto q = db.query(kSelectValue);
  q.bind_all(key);
  if (!q.step()) return Json();
  return Json(q.text(0));
}

Result<Json> db_set_metadata(const Args& args, const CommandContext& ctx) {
  std::string key = args.text("key");
  std::string value = args.text("value");
  Db db = open_db_connection(ctx.app);
  write_metadata(db, key, value);
  return Json();
}

Result<Json> db_count_products(const Args& /*args*/, const CommandContext& ctx) {
  Db db = open_db_connection(ctx.app);
  auto q = db.query(kMetadataCountProducts);
  q.step();
  return Json(q.int64(0));
}

// The metadata keys hold folder and key-derivation settings of the backups:
// only an Admin may read or change them through the bridge.
constexpr CommandRow kMetadataCommands[] = {
    {"db_get_metadata", db_get_metadata, Access::Admin},
    {"db_set_metadata", db_set_metadata, Access::Admin},
    {"db_count_products", db_count_products},
};

}  // namespace

std::optional<std::string> read_metadata(Db& db, std::string_view key) {
  auto q = db.query(kSelectValue);
  q.bind_all(key);
  if (!q.step()) return std::nullopt;
  return q.opt_text(0);
}

void write_metadata(Db& db, std::string_view key, std::string_view value) {
  db.query(kReplaceValue).bind_all(key, value).run();
}

std::span<const CommandRow> metadata_commands() { return kMetadataCommands; }

}  // namespace orven::db
