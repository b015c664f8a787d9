#pragma once
// The shop's database brought up to date: the storage floor's numbered steps
// (db/store/migrations.h) with what the business areas add to them (the
// safety copy before a migration, the FIFO rebuild of v9, the tables kept
// beside the steps). Every caller migrates through here, so no road runs the
// steps without the areas' part. It stands above the FIFO and the users,
// whose data steps it runs, and below the backups, the intake and the CSV
// import, which migrate their copies through it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "db/store/connection.h"
#include "db/store/migrations.h"

namespace orven::db {

// Brings the file to LATEST_SCHEMA_VERSION, one transaction per step, after a
// safety copy into the program's own backup_dir when the file already holds
// data, and makes the tables kept beside the numbered steps when missing.
// Answers the runner's message or the database error's text on failure.
Result<MigrationOutcome> run_migrations(Db& db, const std::optional<platform::OwnPath>& backup_dir);

// Runs steps 1..target on a connection with no transaction open (at the
// latest version also what run_migrations adds beside the steps): for
// building files at older versions in tests and tools, and for trying the
// start-up's steps on a copy of a backup. Logs nothing. Throws DbError.
void migrate_to(Db& db, std::int64_t target);
// Runs the numbered steps 1..target alone, as migrate_to does. Throws DbError.
void apply_schema_steps(Db& db, std::int64_t target);
// What every start makes beside the numbered steps: the tables and indexes
// of derived data and the like, where missing. Throws DbError.
void ensure_unversioned_tables(Db& db);

// One object of a file's schema, as sqlite_master holds it.
struct SchemaObject {
  std::string type;
  std::string name;
  std::string sql;
  bool operator==(const SchemaObject&) const = default;
};

// The objects of `db`'s main schema that have a text, in the file's order.
std::vector<SchemaObject> schema_objects(Db& db);

// What a fresh file holds at LATEST_SCHEMA_VERSION, in three parts: what the
// numbered steps make, what the start-up keeps beside them (the ticket
// table), and the derived data's objects (none of SQLite's own). Made on an
// in-memory file once per process, then kept: the start, the restore's schema
// check and the intake read the one build of it.
struct FreshSchema {
  std::vector<SchemaObject> steps;
  std::vector<SchemaObject> kept;
  std::vector<SchemaObject> derived;
};
const FreshSchema& fresh_schema();

}  // namespace orven::db
