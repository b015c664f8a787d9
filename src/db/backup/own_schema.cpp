// The schema a backup may carry: every table, trigger, view and index exactly
// as the program's own schema steps make it at the backup's version, or as
// its start-up makes it beside the steps; the derived data's objects are
// dropped and made afresh, whatever the file holds of them. Anything else in
// a file from outside would run (a trigger on every sale), fail (an index on a
// function this program lacks) or change what a write does (a conflict
// clause, a default, a column's type) inside the shop's database once
// restored.

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "db/backup/parts.h"
#include "db/derived_data.h"
#include "db/migrations.h"
#include "db/user.h"

namespace orven::db {
namespace {

constexpr const char* kForeignObject = "Bukan backup ORVEN POS ({} '{}' tidak dibuat oleh aplikasi ini)";
constexpr const char* kMissingObject = "Bukan backup ORVEN POS ({} '{}' tidak ada)";

// Autoindexes of UNIQUE and PRIMARY KEY constraints have no text: they belong
// to their table, whose text is compared.
constexpr std::string_view kSchemaObjects =
    "SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY rowid";

// The tables SQLite makes itself (AUTOINCREMENT's counters, the planner's
// figures), with the text it gives them.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kEngineTables = {{
    {"sqlite_sequence", "CREATE TABLE sqlite_sequence(name,seq)"},
    {"sqlite_stat1", "CREATE TABLE sqlite_stat1(tbl,idx,stat)"},
    {"sqlite_stat4", "CREATE TABLE sqlite_stat4(tbl,idx,neq,nlt,ndlt,sample)"},
}};

// A derived table of an earlier build that the search lists' start-up step
// still converts.
constexpr std::string_view kEarlierDerivedTables[] = {"cari_produk_gram"};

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

bool is_engine_table(const SchemaObject& object) {
  return std::any_of(kEngineTables.begin(), kEngineTables.end(),
                     [&](const auto& table) { return object.name == table.first && object.sql == table.second; });
}

bool is_engine_name(std::string_view name) {
  return std::any_of(kEngineTables.begin(), kEngineTables.end(),
                     [&](const auto& table) { return name == table.first; });
}

// What a fresh file holds after the schema steps up to `version`.
std::vector<SchemaObject> step_objects(std::int64_t version) {
  Db fresh = Db::open(":memory:");
  apply_schema_steps(fresh, version);
  return schema_objects(fresh);
}

// The objects of `after` that `before` lacks.
std::vector<SchemaObject> added_objects(const std::vector<SchemaObject>& before, std::vector<SchemaObject> after) {
  std::vector<SchemaObject> added;
  for (SchemaObject& object : after) {
    if (!find_named(before, object)) added.push_back(std::move(object));
  }
  return added;
}

struct StartupObjects {
  std::vector<SchemaObject> kept;  // compared as the start-up makes them (the ticket table)
  std::set<std::string> derived;   // the derived data's names, of any kind
};

// What the start-up adds beside the steps, on a fresh file at the newest
// version.
StartupObjects startup_objects() {
  Db fresh = Db::open(":memory:");
  apply_schema_steps(fresh, LATEST_SCHEMA_VERSION);
  std::vector<SchemaObject> steps = schema_objects(fresh);
  ensure_ticket_nonce_table(fresh);
  StartupObjects startup;
  startup.kept = added_objects(steps, schema_objects(fresh));
  std::vector<SchemaObject> before_derived = schema_objects(fresh);
  ensure_derived_data(fresh);
  for (const SchemaObject& object : added_objects(before_derived, schema_objects(fresh))) {
    if (!is_engine_name(object.name)) startup.derived.insert(object.name);
  }
  for (std::string_view name : kEarlierDerivedTables) startup.derived.emplace(name);
  return startup;
}

std::string_view kind_text(std::string_view type) {
  if (type == "index") return "indeks";
  if (type == "table") return "tabel";
  return type;  // "trigger", "view"
}

// The lists are the program's own, fixed when it was built: each is made on
// a fresh file once per process (some 50 ms), then kept.
struct OwnObjects {
  const std::vector<SchemaObject>& steps;
  const StartupObjects& startup;
};
OwnObjects own_objects(std::int64_t version) {
  static std::mutex mutex;
  static std::map<std::int64_t, std::vector<SchemaObject>> steps_at;
  static std::optional<StartupObjects> startup;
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
  const std::vector<SchemaObject> held = schema_objects(db);
  for (const SchemaObject& object : held) {
    if (startup.derived.contains(object.name) || is_engine_table(object)) continue;
    const SchemaObject* own = find_named(steps, object);
    if (!own) own = find_named(startup.kept, object);
    if (!own || own->sql != object.sql) return fail(fmt::format(kForeignObject, kind_text(object.type), object.name));
  }
  // A file that lacks what its version's steps make is of another version
  // than it says, or no backup of this program.
  for (const SchemaObject& own : steps) {
    if (is_engine_name(own.name) || find_named(held, own)) continue;
    return fail(fmt::format(kMissingObject, kind_text(own.type), own.name));
  }
  return ok();
}

void drop_derived_objects(Db& db) {
  const std::set<std::string>& derived = own_objects(LATEST_SCHEMA_VERSION).startup.derived;
  std::vector<SchemaObject> held = schema_objects(db);
  std::erase_if(held, [&](const SchemaObject& o) { return !derived.contains(o.name); });
  // Triggers and indexes before their tables, a virtual table before the
  // tables it keeps its data in (they go with it).
  auto order = [](const SchemaObject& o) {
    if (o.type == "trigger") return 0;
    if (o.type == "view") return 1;
    if (o.type == "index") return 2;
    return o.sql.starts_with("CREATE VIRTUAL TABLE") ? 3 : 4;
  };
  std::stable_sort(held.begin(), held.end(),
                   [&](const SchemaObject& a, const SchemaObject& b) { return order(a) < order(b); });
  for (const SchemaObject& object : held) {
    std::string_view keyword = object.type == "trigger" ? "TRIGGER"
                               : object.type == "view"  ? "VIEW"
                               : object.type == "index" ? "INDEX"
                                                        : "TABLE";
    // The name is one of the program's own derived names, never other text.
    db.exec(fmt::format("DROP {} IF EXISTS \"{}\"", keyword, object.name));
  }
}

}  // namespace orven::db
