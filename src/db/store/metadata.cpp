#include "db/store/metadata.h"

namespace orven::db {
namespace {

constexpr const char* kSelectValue = "SELECT value FROM sync_metadata WHERE key = ?1";
// A write replaces the whole row, so the entry gets a new id every time.
constexpr const char* kReplaceValue =
    "INSERT OR REPLACE INTO sync_metadata (key, value, updated_at)\n"
    "         VALUES (?1, ?2, datetime('now','localtime'))";

}  // namespace

std::optional<std::string> read_metadata(Db& db, std::string_view key) {
  auto q = db.query(kSelectValue);
  q.bind_all(key);
  if (!q.step()) return std::nullopt;
  return q.opt_text(0);
}

std::optional<std::string> read_metadata_text(Db& db, std::string_view key) {
  auto q = db.query(kSelectValue);
  q.bind_all(key);
  if (!q.step()) return std::nullopt;
  return q.text(0);
}

void write_metadata(Db& db, std::string_view key, std::string_view value) {
  db.query(kReplaceValue).bind_all(key, value).run();
}

}  // namespace orven::db
