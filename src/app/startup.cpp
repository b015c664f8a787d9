/*
 * Holds the steps that bring the process up: reading the options, setting up the logs, locking the
 * data folder, and preparing the database with its backup timer. All but the first work from an
 * AppHandle, which decides the folders they use. setup_app does not take the folder lock itself,
 * so the caller should hold the one from lock_data_folder before calling it.
 */
#include "app/startup.h"

#include <cstdlib>
#include <cstring>

#include "app/backup_timer.h"
#include "base/log.h"
#include "db/backup.h"
#include "db/schema.h"
#include "db/store/own_files.h"
#include "platform/private_files.h"

namespace orven::app {
namespace {

constexpr std::string_view kStartupLog = log::kAppTarget;

// Lives as long as the process; nothing waits for it at the end.
BackupTimer* g_backup_timer = nullptr;

}  // namespace

Result<Options> parse_options(int argc, char** argv) {
  Options options;
  // Read before the arguments, so a later --data-dir replaces it. An empty variable counts as
  // unset, while an empty --data-dir is refused.
  if (const char* env = std::getenv("ORVEN_DATA_DIR"); env && *env) options.data_dir = std::filesystem::path(env);
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Steps i past the value, so the loop does not read it again as an option; answers null when
    // the option came last.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--serve") {
      options.serve = true;
    } else if (arg == "--has-window") {
      options.has_window = true;
    } else if (arg == "--port") {
      const char* v = value();
      char* end = nullptr;
      long port = v ? std::strtol(v, &end, 10) : 0;
      // A null v must be tested first, since end is then null too. "8080x" stops at the x and is
      // refused; an empty value parses as 0 and fails the range.
      if (!v || *end != '\0' || port < 1 || port > 65535) return fail("--port membutuhkan nomor port 1..65535");
      options.port = static_cast<int>(port);
    } else if (arg == "--data-dir") {
      const char* v = value();
      if (!v || !*v) return fail("--data-dir membutuhkan sebuah folder");
      options.data_dir = std::filesystem::path(v);
    } else {
      return fail("Argumen tidak dikenal: " + std::string(arg));
    }
  }
  return options;
}

void init_logging(const db::AppHandle& app) {
  log::Config config;
  config.dir = db::get_logs_dir(app);
  // The logs name the shop's folders and users: the owner's alone. A folder
  // that cannot be made is left to the log facility, which then writes to
  // standard output only.
  platform::create_private_dirs(config.dir);
  log::init(config);
}

Result<platform::HeldLock> lock_data_folder(const db::AppHandle& app) {
  std::filesystem::path data_dir = db::get_data_dir(app);
  std::string folder = db::path_text(data_dir);
  // The folder has to exist before the lock file can be made inside it.
  if (auto ec = platform::create_private_dirs(data_dir))
    return fail(fmt::format("Gagal membuat folder data aplikasi {}: {}", folder, ec.message()));
  auto locked = platform::try_lock_file(data_dir / db::kDataFolderLockFile);
  // Moves the lock out of the local variant, so it passes to the caller instead of being released
  // on return.
  if (auto* held = std::get_if<platform::HeldLock>(&locked)) return std::move(*held);
  if (std::holds_alternative<platform::LockTaken>(locked))
    return fail(fmt::format("Folder data {} sedang dipakai oleh ORVEN POS lain", folder));
  // The lock and the taken case are handled above, so the variant holds the error code here.
  return fail(fmt::format("Gagal mengunci folder data {}: {}", folder, std::get<std::error_code>(locked).message()));
}

Status setup_app(const db::AppHandle& app) {
  log::info(kStartupLog, "Memulai ORVEN POS Offline v{}", ORVEN_VERSION);
  auto db_path = db::init_database(app);
  // Returning here keeps the backup timer from starting on a database that could not be prepared.
  if (!db_path) {
    log::error(kStartupLog, "Gagal menginisialisasi database: {}", db_path.error());
    return db_path.failure();
  }
  log::info(kStartupLog, "Database siap: {}", db::path_text(*db_path));
  // The null test keeps a repeated call from starting a second timer. The job copies the handle
  // because it may run long after the caller's own is gone; the first backup comes 1800 seconds
  // from here.
  if (!g_backup_timer) g_backup_timer = new BackupTimer(kBackupTimerPeriod, [app] { db::run_auto_backup(app); });
  log::info(kStartupLog, "Setup aplikasi selesai");
  return ok();
}

}  // namespace orven::app
