#include "db/store/connection.h"

#include <thread>

#include "base/log.h"
#include "db/backup.h"
#include "db/codec/unicode_text.h"
#include "db/store/connection_gate.h"
#include "db/store/connection_pool.h"
#include "db/store/migrations.h"
#include "platform/known_folders.h"
#include "platform/open_folder.h"
#include "platform/private_files.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;
constexpr std::string_view kConnectionLog = "pos_desktop_lib::db::connection";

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

Result<fs::path> init_database(const AppHandle& app) {
  // The folders and pos.db are the owner's alone: pos.db holds the password
  // and recovery-key hashes.
  fs::path data_dir = get_data_dir(app);
  if (auto ec = platform::create_private_dirs(data_dir))
    return fail(fmt::format("Gagal membuat folder data aplikasi {}: {}", path_text(data_dir), ec.message()));
  for (const fs::path& dir : {get_backup_dir(app), get_media_dir(app)}) {
    if (auto ec = platform::create_private_dirs(dir))
      log::warn(kConnectionLog, "Gagal membuat folder {}: {}", path_text(dir), ec.message());
  }

  fs::path db_path = get_db_path(app);
  log::info(kConnectionLog, "Database path: {}", path_text(db_path));
  // SQLite gives the -wal and -shm files the mode of the database file.
  if (auto ec = platform::create_private_file(db_path)) {
    log::warn(kConnectionLog, "Gagal membatasi akses {}: {}", path_text(db_path), ec.message());
  }
  for (const char* suffix : {"-wal", "-shm"}) platform::make_private(db_path.string() + suffix);
  // A restore killed before its rename left its copy beside pos.db.
  std::error_code ec;
  fs::remove(db_path.string() + std::string(kRestoreTempSuffix), ec);
  try {
    {
      // Start-up's own connection is one of pos.db's like any other; it ends
      // before the automatic backup's thread opens its own.
      GateShare share = share_database_gate();
      Db db = Db::open(db_path);
      std::string mode = db.query("PRAGMA journal_mode = WAL").first_text().value_or("");
      if (!equals_ignoring_ascii_case(mode, "wal")) {
        log::warn(kConnectionLog, "journal_mode tidak bisa WAL (hasil: {}); lanjut dengan mode tersebut", mode);
      }
      ORVEN_TRY(MigrationOutcome outcome, run_migrations(db, get_backup_dir(app)));
      if (outcome.applied_count == 0) {
        log::info(kConnectionLog, "Skema database sudah terbaru (v{})", outcome.to_version);
      } else {
        log::info(kConnectionLog, "Skema database: v{} → v{} ({} migrasi)", outcome.from_version, outcome.to_version,
                  outcome.applied_count);
      }
      settle_backup_files(app, db);
    }
    // On a thread of its own, waited for: the start-up thread serves no
    // command, so it keeps no connection of the run open behind it.
    std::thread([&app] { run_auto_backup(app); }).join();
  } catch (const DbError& e) {
    return fail(e.what());
  }
  return db_path;
}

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
