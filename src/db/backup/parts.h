#pragma once
// What the files of the backup module share among themselves: the command
// functions the module's table lists, and start-up steps.

#include <filesystem>

#include "app/command.h"
#include "app/write_target.h"
#include "db/backup.h"

namespace orven::db {

inline constexpr std::string_view kBackupLog = "pos_desktop_lib::db::backup";

// Whether a folder the user named (it may not exist yet) lies in the
// program's own folders, by the real path of its nearest existing part.
bool lies_in_own_folder(const std::filesystem::path& folder, const OwnFolders& own);
// Whether two folders (either may not exist yet) are the same one.
bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b);

// Moves a password that an older version kept in app_secret into its file.
void move_legacy_password(const AppHandle& app, Db& db);

Result<Json> db_backup_set_password(const Args& args, const CommandContext& ctx);
Result<Json> db_backup_clear_password(const Args& args, const CommandContext& ctx);
Result<Json> db_backup_now(const Args& args, const CommandContext& ctx);
Result<Json> db_list_backups(const Args& args, const CommandContext& ctx);
Result<Json> db_delete_backup(const Args& args, const CommandContext& ctx);
Result<Json> db_backup_status(const Args& args, const CommandContext& ctx);
Result<Json> db_backup_set_secondary(const Args& args, const CommandContext& ctx);
Result<Json> db_backup_security(const Args& args, const CommandContext& ctx);
Result<Json> db_inspect_backup(const Args& args, const CommandContext& ctx);
Result<Json> db_restore_backup(const Args& args, const CommandContext& ctx);

}  // namespace orven::db
