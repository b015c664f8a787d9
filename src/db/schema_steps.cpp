#include "db/schema_steps.h"

#include <fmt/format.h>

#include <algorithm>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/log.h"
#include "db/backup_format.h"
#include "db/codec/unicode_text.h"
#include "db/derived/derived_data.h"
#include "db/fifo.h"
#include "db/snapshot.h"
#include "db/store/connection_gate.h"
#include "db/user.h"
#include "platform/private_files.h"

namespace orven::db {
namespace {

constexpr std::string_view kMigrationsLog = "pos_desktop_lib::db::migrations";

// v9 brings the FIFO batches: they are rebuilt from the stock history.
Status rebuild_fifo_step(Db& db) {
  auto rebuilt = rebuild_fifo(db);
  if (!rebuilt) return rebuilt.failure();
  return ok();
}

constexpr DataStep kDataSteps[] = {
    {9, rebuild_fifo_step},
};

// The copy is written under a temporary name and linked to its final name
// only once complete and on disk: a start killed meanwhile never leaves a
// file under a backup's name that would open as an empty shop.
Status write_safety_copy(Db& db, const platform::OwnPath& backup_dir, std::int64_t from_version) {
  if (auto ec = platform::create_private_dirs(backup_dir))
    return fail(fmt::format("Gagal membuat folder backup {}: {}", path_text(backup_dir), ec.message()));
  // One name only, refused when taken: the run stops rather than count on.
  BackupName name =
      BackupName::take_first_form(backup_dir, fmt::format("{}v{}-", kPreMigratePrefix, from_version), kPlainSuffix);
  std::string target_text = path_text(name.path());
  auto failed = [&](std::string_view why) {
    return fail(fmt::format("Gagal membuat cadangan sebelum migrasi ({}): {}. Migrasi dibatalkan agar data aman.",
                            target_text, why));
  };
  if (auto why = write_snapshot(db, backup_dir, name)) return failed(*why);
  log::info(kMigrationsLog, "Cadangan pre-migrate dibuat: {}", target_text);
  return ok();
}

constexpr SchemaHooks kSchemaHooks = {kDataSteps, write_safety_copy, ensure_unversioned_tables};

// The derived data's objects as this build makes them on a fresh file.
const std::vector<SchemaObject>& made_derived_objects() { return fresh_schema().derived; }

// A derived table or index an earlier build made with another definition
// (CREATE ... IF NOT EXISTS keeps it as it was) is dropped, so that its
// piece makes it as this build does and counts it afresh: a live file then
// ends as a restored backup of it does. A virtual table's own tables go with
// it; triggers are each piece's to replace.
void drop_redefined_derived_objects(Db& db) {
  const std::vector<SchemaObject>& made = made_derived_objects();
  std::vector<std::string> virtual_tables;
  for (const SchemaObject& object : made) {
    if (object.sql.starts_with("CREATE VIRTUAL TABLE")) virtual_tables.push_back(object.name + "_");
  }
  std::set<std::string> redefined;
  for (const SchemaObject& held : schema_objects(db)) {
    auto it = std::find_if(made.begin(), made.end(), [&](const SchemaObject& o) { return o.name == held.name; });
    if (it == made.end() || it->type == "trigger" || it->type == "view") continue;
    bool shadow = std::any_of(virtual_tables.begin(), virtual_tables.end(),
                              [&](const std::string& prefix) { return it->name.starts_with(prefix); });
    if (!shadow && (held.type != it->type || held.sql != it->sql)) redefined.insert(it->name);
  }
  drop_named_objects(db, redefined);
}

}  // namespace

void ensure_unversioned_tables(Db& db) {
  ensure_ticket_nonce_table(db);
  // Derived data never stops the start: a piece left as it was is still read.
  try {
    Transaction txn(db, Transaction::Mode::Immediate);
    drop_redefined_derived_objects(db);
    txn.commit();
  } catch (const DbError& e) {
    log::warn(kMigrationsLog, "Data turunan lama tidak dapat dibuang: {}", e.what());
  }
  ensure_derived_data(db);
}

Result<MigrationOutcome> run_migrations(Db& db, const std::optional<platform::OwnPath>& backup_dir) {
  return run_migration_steps(db, backup_dir, kSchemaHooks);
}

void apply_schema_steps(Db& db, std::int64_t target) { apply_migration_steps(db, target, kSchemaHooks); }

std::vector<SchemaObject> schema_objects(Db& db) {
  std::vector<SchemaObject> objects;
  auto q = db.query_uncached("SELECT type, name, sql FROM main.sqlite_master WHERE sql IS NOT NULL ORDER BY rowid");
  while (q.step()) objects.push_back({q.text(0), q.text(1), q.text(2)});
  return objects;
}

const FreshSchema& fresh_schema() {
  static const FreshSchema fresh = [] {
    Db db = Db::open_memory();
    apply_schema_steps(db, LATEST_SCHEMA_VERSION);
    FreshSchema made;
    made.steps = schema_objects(db);
    // Each part is what the file holds after it that it did not before.
    auto added = [&db](const std::vector<SchemaObject>& before) {
      std::vector<SchemaObject> after;
      for (SchemaObject& object : schema_objects(db)) {
        bool had =
            std::any_of(before.begin(), before.end(), [&](const SchemaObject& o) { return o.name == object.name; });
        if (!had && !object.name.starts_with("sqlite_")) after.push_back(std::move(object));
      }
      return after;
    };
    ensure_ticket_nonce_table(db);
    made.kept = added(made.steps);
    std::vector<SchemaObject> before_derived = schema_objects(db);
    ensure_derived_data(db);
    made.derived = added(before_derived);
    return made;
  }();
  return fresh;
}

void migrate_to(Db& db, std::int64_t target) {
  apply_schema_steps(db, target);
  if (target >= LATEST_SCHEMA_VERSION) ensure_unversioned_tables(db);
}

}  // namespace orven::db
