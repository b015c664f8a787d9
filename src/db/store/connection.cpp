/*
 * Derives the program's folders from one data folder and leases connections to the pos.db inside
 * it. An override in the handle moves all of these paths together, the logs included.
 */
#include "db/store/connection.h"

#include "db/store/connection_pool.h"
#include "platform/known_folders.h"
#include "platform/private_files.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;

}  // namespace

platform::OwnPath get_data_dir(const AppHandle& app) {
  // Made absolute so that a later change of working directory cannot move the data; the
  // normalizing is purely textual and resolves no symbolic links.
  if (app.data_dir_override) return platform::OwnPath(fs::absolute(*app.data_dir_override).lexically_normal());
  auto base = platform::user_data_dir();
  if (!base) throw FatalPathError();
  return platform::OwnPath(*base / kAppIdentifier);
}

platform::OwnPath get_db_path(const AppHandle& app) { return get_data_dir(app) / "pos.db"; }
platform::OwnPath get_backup_dir(const AppHandle& app) { return get_data_dir(app) / "backups"; }
fs::path get_media_dir(const AppHandle& app) { return get_data_dir(app) / "media"; }
platform::OwnPath get_web_data_dir(const AppHandle& app) { return get_data_dir(app) / "webview"; }

platform::OwnPath tmp_dir_path(const AppHandle& app) { return get_data_dir(app) / "tmp"; }

Result<platform::OwnPath> get_tmp_dir(const AppHandle& app) {
  platform::OwnPath dir = tmp_dir_path(app);
  if (auto ec = platform::create_private_dirs(dir)) return fail(ec.message());
  return dir;
}

platform::OwnPath get_logs_dir(const AppHandle& app) {
  // The per-user state folder is used only without an override; when there is none, the logs fall
  // back to the data folder.
  if (!app.data_dir_override) {
    if (auto state = platform::user_state_dir()) return platform::OwnPath(*state / kAppIdentifier / "logs");
  }
  return get_data_dir(app) / "logs";
}

Db open_db_connection(const AppHandle& app) { return lease_connection(get_db_path(app), ConnectionKind::Normal); }

Db open_posting_connection(const AppHandle& app) { return lease_connection(get_db_path(app), ConnectionKind::Posting); }

// The local takes the connection over and ends at the closing brace, where its destructor offers
// it to the pool.
void give_back(Db& db) { Db ending = std::move(db); }

}  // namespace orven::db
