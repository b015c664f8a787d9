#pragma once
// Backups of pos.db.

#include <span>

#include "app/command.h"
#include "db/connection.h"

namespace orven::db {

// The automatic backup job. Never fails to its caller; reports in the log.
// Until backup packages exist it has nothing to write and returns at once.
void run_auto_backup(const AppHandle& app);

// db_integrity_check.
std::span<const CommandRow> integrity_check_commands();

}  // namespace orven::db
