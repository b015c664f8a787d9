#include "db/schema.h"

#include <fmt/format.h>

#include <string>
#include <thread>

#include "base/log.h"
#include "db/backup.h"
#include "db/codec/unicode_text.h"
#include "db/store/connection_gate.h"
#include "platform/private_files.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;
constexpr std::string_view kStartLog = "pos_desktop_lib::db::connection";

}  // namespace

Result<fs::path> init_database(const AppHandle& app) {
  // The folders and pos.db are the owner's alone: pos.db holds the password
  // and recovery-key hashes.
  fs::path data_dir = get_data_dir(app);
  if (auto ec = platform::create_private_dirs(data_dir))
    return fail(fmt::format("Gagal membuat folder data aplikasi {}: {}", path_text(data_dir), ec.message()));
  for (const fs::path& dir : {get_backup_dir(app).path(), get_media_dir(app)}) {
    if (auto ec = platform::create_private_dirs(dir))
      log::warn(kStartLog, "Gagal membuat folder {}: {}", path_text(dir), ec.message());
  }

  platform::OwnPath db_path = get_db_path(app);
  log::info(kStartLog, "Database path: {}", path_text(db_path));
  // SQLite gives the -wal and -shm files the mode of the database file.
  if (auto ec = platform::create_private_file(db_path)) {
    log::warn(kStartLog, "Gagal membatasi akses {}: {}", path_text(db_path), ec.message());
  }
  for (const char* suffix : {"-wal", "-shm"}) platform::make_private(db_path.string() + suffix);
  // A restore killed before its rename left its copy beside pos.db.
  std::error_code ec;
  fs::remove(db_path.string() + std::string(kRestoreTempSuffix), ec);
  return db_errors_as_failure([&]() -> Result<fs::path> {
    {
      // Start-up's own connection is one of pos.db's like any other; it ends
      // before the automatic backup's thread opens its own.
      GateShare share = share_database_gate();
      Db db = Db::open(db_path);
      std::string mode = db.query("PRAGMA journal_mode = WAL").first_text().value_or("");
      if (!equals_ignoring_ascii_case(mode, "wal")) {
        log::warn(kStartLog, "journal_mode tidak bisa WAL (hasil: {}); lanjut dengan mode tersebut", mode);
      }
      ORVEN_TRY(MigrationOutcome outcome, run_migrations(db, get_backup_dir(app)));
      if (outcome.applied_count == 0) {
        log::info(kStartLog, "Skema database sudah terbaru (v{})", outcome.to_version);
      } else {
        log::info(kStartLog, "Skema database: v{} → v{} ({} migrasi)", outcome.from_version, outcome.to_version,
                  outcome.applied_count);
      }
      settle_backup_files(app, db);
    }
    // On a thread of its own, waited for: the start-up thread serves no
    // command, so it keeps no connection of the run open behind it.
    std::thread([&app] { run_auto_backup(app); }).join();
    return db_path.path();
  });
}

}  // namespace orven::db
