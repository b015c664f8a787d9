#pragma once
// The schema version of pos.db and the steps that bring a file up to date.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "base/result.h"
#include "db/store/database.h"

namespace orven::db {

inline constexpr std::int64_t LATEST_SCHEMA_VERSION = 10;

struct MigrationOutcome {
  std::int64_t from_version = 0;
  std::int64_t to_version = 0;
  std::int64_t applied_count = 0;
};

struct MigrationStep {
  std::int64_t version;
  std::string_view name;
  std::string_view script;  // file name under migrations/
};

std::span<const MigrationStep> migration_steps();

// PRAGMA user_version of the connection's main database. Throws DbError.
std::int64_t read_schema_version(Db& db);

// Data work of a numbered step, run after its script in the step's
// transaction; answers its own failure, or throws DbError.
struct DataStep {
  std::int64_t version;
  Status (*run)(Db& db);
};

// What the business areas add to the numbered steps, which the storage floor
// does not know itself: the one set is db/schema.cpp's, which every caller
// reaches through db/schema.h.
struct SchemaHooks {
  std::span<const DataStep> data_steps;
  // The copy of a file that holds data, into the program's own backup_dir
  // before any pending step; its failure stops the migration.
  Status (*safety_copy)(Db& db, const platform::OwnPath& backup_dir, std::int64_t from_version);
  // What every start makes beside the numbered steps. Throws DbError.
  void (*unversioned)(Db& db);
};

// Brings the file to LATEST_SCHEMA_VERSION, one transaction per step, after
// hooks.safety_copy into backup_dir when the file already holds data, then
// runs hooks.unversioned. Answers the runner's message or the database
// error's text on failure.
Result<MigrationOutcome> run_migration_steps(Db& db, const std::optional<platform::OwnPath>& backup_dir,
                                             const SchemaHooks& hooks);

// Runs the numbered steps 1..target (with their data steps) on a connection
// with no transaction open. Logs nothing. Throws DbError.
void apply_migration_steps(Db& db, std::int64_t target, const SchemaHooks& hooks);

}  // namespace orven::db
