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

// Brings the file to LATEST_SCHEMA_VERSION, one transaction per step, after a
// safety copy into backup_dir when the file already holds data, and makes the
// tables kept beside the numbered steps when missing. Answers the runner's
// message or the database error's text on failure.
Result<MigrationOutcome> run_migrations(Db& db, const std::optional<std::filesystem::path>& backup_dir);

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

}  // namespace orven::db
