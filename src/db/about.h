#pragma once
// Which program, version and database the user runs, where its data lives,
// the diagnostics archive the shop owner sends to the developers, and the
// small generic commands with no screen of their own (the key-value store
// sync_metadata, the product count).

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "base/app_handle.h"
#include "base/command.h"
#include "base/result.h"
#include "db/store/database.h"

namespace orven::db {

inline constexpr const char* kProductName = "ORVEN POS Offline";
inline constexpr const char* kAppVersion = ORVEN_VERSION;

// "info.txt" of the diagnostics archive; `created` is the local time text.
std::string diagnostics_info_text(std::string_view version, std::int64_t schema_version, std::string_view created);

// Writes the diagnostics archive of the log files in the app's log folder to
// `target` for an active Admin, as a file put in place when complete; a
// target that check_write_target refuses (the program's own folders) is
// answered "Gagal membuat {target}: {text}" before anything is written.
// Answers the number of log files taken, or the refusal, the database error's
// text or the file error.
Result<std::int64_t> export_diagnostics(Db& db, std::int64_t actor_id, std::string_view version, const AppHandle& app,
                                        const std::string& target);

// db_get_app_info, db_open_logs_dir, db_export_diagnostics, db_get_data_paths,
// open_data_folder, db_get_metadata, db_set_metadata, db_count_products.
std::span<const CommandRow> about_commands();

}  // namespace orven::db
