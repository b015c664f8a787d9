#include "db/store/connection.h"

#include <fmt/format.h>

#include "db/store/connection_pool.h"
#include "platform/known_folders.h"
#include "platform/open_folder.h"
#include "platform/private_files.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;

}  // namespace

fs::path get_data_dir(const AppHandle& app) {
  if (app.data_dir_override) return fs::absolute(*app.data_dir_override).lexically_normal();
  auto base = platform::user_data_dir();
  if (!base) throw FatalPathError();
  return *base / kAppIdentifier;
}

fs::path get_db_path(const AppHandle& app) { return get_data_dir(app) / "pos.db"; }
fs::path get_backup_dir(const AppHandle& app) { return get_data_dir(app) / "backups"; }
fs::path get_media_dir(const AppHandle& app) { return get_data_dir(app) / "media"; }

Result<fs::path> get_tmp_dir(const AppHandle& app) {
  fs::path dir = get_data_dir(app) / "tmp";
  if (auto ec = platform::create_private_dirs(dir)) return fail(ec.message());
  return dir;
}

fs::path get_logs_dir(const AppHandle& app) {
  if (!app.data_dir_override) {
    if (auto state = platform::user_state_dir()) return *state / kAppIdentifier / "logs";
  }
  return get_data_dir(app) / "logs";
}

Db open_db_connection(const AppHandle& app) { return lease_connection(get_db_path(app), ConnectionKind::Normal); }

Db open_posting_connection(const AppHandle& app) { return lease_connection(get_db_path(app), ConnectionKind::Posting); }

void give_back(Db& db) { Db ending = std::move(db); }

}  // namespace orven::db

// ---- commands ----

namespace orven::db {
namespace {

Result<Json> db_get_data_paths(const Args& /*args*/, const CommandContext& ctx) {
  return Json{{"db_path", path_text(get_db_path(ctx.app))},
              {"backup_dir", path_text(get_backup_dir(ctx.app))},
              {"media_dir", path_text(get_media_dir(ctx.app))},
              {"logs_dir", path_text(get_logs_dir(ctx.app))}};
}

// The folders the backup screen can show, by the names the page sends.
std::optional<fs::path> data_folder(std::string_view which, const AppHandle& app) {
  if (which == "data") return get_db_path(app).parent_path();
  if (which == "logs") return get_logs_dir(app);
  if (which == "media") return get_media_dir(app);
  if (which == "backup") return get_backup_dir(app);
  return std::nullopt;
}

Result<Json> open_data_folder(const Args& args, const CommandContext& ctx) {
  std::string which = args.text("which");
  auto folder = data_folder(which, ctx.app);
  if (!folder) return fail("Folder tidak dikenal");
  platform::create_private_dirs(*folder);  // a folder that cannot be made is still handed to the file manager
  if (auto opened = platform::folder_opener().open(*folder); !opened) {
    return fail(fmt::format("Gagal membuka folder {}: {}", path_text(*folder), opened.error()));
  }
  return Json();
}

constexpr CommandRow kConnectionCommands[] = {
    {"db_get_data_paths", db_get_data_paths},
    // The folder holding pos.db is the administrator's business.
    {"open_data_folder", open_data_folder, Access::Admin},
};

}  // namespace

std::span<const CommandRow> connection_commands() { return kConnectionCommands; }

}  // namespace orven::db
