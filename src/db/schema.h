#pragma once
// The opening of pos.db at start: the folders, WAL, the schema steps
// (db/schema_steps.h) and the automatic backup. It stands above the backups
// it runs; the steps stand below them.
#include <cstdint>
#include <filesystem>
#include <optional>

#include "base/result.h"
#include "db/schema_steps.h"
#include "db/store/connection.h"
#include "db/store/migrations.h"

namespace orven::db {

// Prepares the folders and pos.db once per start: WAL, migrations, the
// automatic backup. Answers the database path or the error text.
Result<std::filesystem::path> init_database(const AppHandle& app);

}  // namespace orven::db
