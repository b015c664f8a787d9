// The triggers, views and indexes a backup may carry: only those the
// program's own schema steps make at the backup's version, or those its
// start-up makes beside the steps. Anything else in a file from outside would
// run (a trigger on every sale) or fail (an index on a function this program
// lacks) inside the shop's database once restored.

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "db/backup/parts.h"
#include "db/migrations.h"

namespace orven::db {
namespace {

constexpr const char* kForeignObject = "Bukan backup ORVEN POS ({} '{}' tidak dibuat oleh aplikasi ini)";

// Autoindexes of UNIQUE and PRIMARY KEY constraints have no text: they belong
// to their table.
constexpr std::string_view kSchemaObjects =
    "SELECT type, name, sql FROM sqlite_master WHERE type IN ('trigger', 'view', 'index') AND sql IS NOT NULL "
    "ORDER BY rowid";

struct SchemaObject {
  std::string type;
  std::string name;
  std::string sql;
  bool operator==(const SchemaObject&) const = default;
};

std::vector<SchemaObject> schema_objects(Db& db) {
  std::vector<SchemaObject> objects;
  auto q = db.query_uncached(kSchemaObjects);
  while (q.step()) objects.push_back({q.text(0), q.text(1), q.text(2)});
  return objects;
}

const SchemaObject* find_named(const std::vector<SchemaObject>& objects, const SchemaObject& wanted) {
  auto it = std::find_if(objects.begin(), objects.end(),
                         [&](const SchemaObject& o) { return o.type == wanted.type && o.name == wanted.name; });
  return it == objects.end() ? nullptr : &*it;
}

// What a fresh file holds after the schema steps up to `version`.
std::vector<SchemaObject> step_objects(std::int64_t version) {
  Db fresh = Db::open(":memory:");
  apply_schema_steps(fresh, version);
  return schema_objects(fresh);
}

// What the start-up adds beside the steps, on a fresh file at the newest
// version.
std::vector<SchemaObject> startup_objects() {
  Db fresh = Db::open(":memory:");
  apply_schema_steps(fresh, LATEST_SCHEMA_VERSION);
  std::vector<SchemaObject> steps = schema_objects(fresh);
  ensure_unversioned_tables(fresh);
  std::vector<SchemaObject> added;
  for (SchemaObject& object : schema_objects(fresh)) {
    if (!find_named(steps, object)) added.push_back(std::move(object));
  }
  return added;
}

std::string_view kind_text(std::string_view type) {
  if (type == "index") return "indeks";
  return type;  // "trigger", "view"
}

std::string_view drop_keyword(std::string_view type) {
  if (type == "index") return "INDEX";
  if (type == "view") return "VIEW";
  return "TRIGGER";
}

// The lists are the program's own, fixed when it was built: each is made on
// a fresh file once per process (some 50 ms), then kept.
struct OwnObjects {
  std::vector<SchemaObject> steps;
  std::vector<SchemaObject> startup;
};
OwnObjects own_objects(std::int64_t version) {
  static std::mutex mutex;
  static std::map<std::int64_t, std::vector<SchemaObject>> steps_at;
  static std::optional<std::vector<SchemaObject>> startup;
  std::lock_guard lock(mutex);
  auto it = steps_at.find(version);
  if (it == steps_at.end()) it = steps_at.emplace(version, step_objects(version)).first;
  if (!startup) startup = startup_objects();
  return {it->second, *startup};
}

}  // namespace

Status refuse_foreign_objects(Db& db, std::int64_t version) {
  // Versions below the first step hold no object of the steps.
  const auto [steps, startup] = own_objects(std::clamp<std::int64_t>(version, 0, LATEST_SCHEMA_VERSION));
  for (const SchemaObject& object : schema_objects(db)) {
    if (std::find(steps.begin(), steps.end(), object) != steps.end()) continue;
    if (find_named(startup, object)) continue;
    return fail(fmt::format(kForeignObject, kind_text(object.type), object.name));
  }
  return ok();
}

void drop_changed_startup_objects(Db& db) {
  const std::vector<SchemaObject> held = schema_objects(db);
  for (const SchemaObject& own : own_objects(LATEST_SCHEMA_VERSION).startup) {
    const SchemaObject* found = find_named(held, own);
    if (!found || found->sql == own.sql) continue;
    // The name is the program's own, never the file's text.
    db.exec(fmt::format("DROP {} \"{}\"", drop_keyword(own.type), own.name));
  }
}

}  // namespace orven::db
