#pragma once
// Where the data lives, and the connection every command opens for itself.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "base/app_handle.h"
#include "base/result.h"
#include "db/store/database.h"
#include "platform/own_path.h"

namespace orven::db {

inline constexpr const char* kAppIdentifier = "com.orven.pos.offline";

// The application handle as the database modules see it.
using AppHandle = orven::AppHandle;

// Thrown when the per-user data folder cannot be determined; it ends the
// current work (and the process at start-up).
class FatalPathError : public std::runtime_error {
 public:
  FatalPathError() : std::runtime_error("Failed to get app data dir") {}
};

// The data folder and the log folder: the roots of every path of the
// program's own files (platform/own_path.h).
platform::OwnPath get_data_dir(const AppHandle& app);
platform::OwnPath get_db_path(const AppHandle& app);
platform::OwnPath get_backup_dir(const AppHandle& app);
std::filesystem::path get_media_dir(const AppHandle& app);
// The data folder's "webview", where the window's web engine keeps the page's
// storage and cookies.
platform::OwnPath get_web_data_dir(const AppHandle& app);
// The data folder's "tmp" for the program's temporary files (print jobs and
// the like), created private (0700) when missing; answers its path or the
// operating system's error text.
Result<platform::OwnPath> get_tmp_dir(const AppHandle& app);
// Where that folder is, made or not.
platform::OwnPath tmp_dir_path(const AppHandle& app);
platform::OwnPath get_logs_dir(const AppHandle& app);

// An open connection to pos.db with the program's settings; it holds the
// database gate (db/store/connection_gate.h) shared while in use, so a restore
// never swaps the file under it. Throws DbError.
Db open_db_connection(const AppHandle& app);

// The connection of every command that moves money, points or stock (sale,
// its edit and void, returns and their cancellation, purchases, payments,
// expenses, stock counts and adjustments, opening stock, points and reward
// exchanges, cost-layer rebuilds, imports and the reset): as
// open_db_connection, with synchronous=FULL, so an acknowledged posting
// survives a power cut. It waits for its turn behind the postings that asked
// before it (db/store/posting_turn.h). Throws DbError.
Db open_posting_connection(const AppHandle& app);

// Gives the connection back now, its share of the database gate with it,
// leaving `db` empty: for a command whose next steps need no database (a
// copy into a slow folder), so that no restore or sale waits on them.
void give_back(Db& db);

}  // namespace orven::db
