#include "db/schema.h"

#include <fmt/format.h>

#include <string>
#include <thread>

#include "base/log.h"
#include "db/backup.h"
#include "db/backup_format.h"
#include "db/codec/unicode_text.h"
#include "db/derived/derived_data.h"
#include "db/fifo.h"
#include "db/store/connection_gate.h"
#include "db/user.h"
#include "platform/private_files.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;
constexpr std::string_view kConnectionLog = "pos_desktop_lib::db::connection";
constexpr std::string_view kMigrationsLog = "pos_desktop_lib::db::migrations";

// v9 brings the FIFO batches: they are rebuilt from the stock history.
Status rebuild_fifo_step(Db& db) {
  auto rebuilt = rebuild_fifo(db);
  if (!rebuilt) return rebuilt.failure();
  return ok();
}

constexpr DataStep kDataSteps[] = {
    {9, rebuild_fifo_step},
};

// The copy is written under a temporary name and linked to its final name
// only once complete and on disk: a start killed meanwhile never leaves a
// file under a backup's name that would open as an empty shop.
Status write_safety_copy(Db& db, const fs::path& backup_dir, std::int64_t from_version) {
  if (auto ec = platform::create_private_dirs(backup_dir))
    return fail(fmt::format("Gagal membuat folder backup {}: {}", path_text(backup_dir), ec.message()));
  fs::path target = backup_dir / fmt::format("{}v{}-{}.db", kPreMigratePrefix, from_version, local_stamp_text());
  std::string target_text = path_text(target);
  auto failed = [&](std::string_view why) {
    return fail(fmt::format("Gagal membuat cadangan sebelum migrasi ({}): {}. Migrasi dibatalkan agar data aman.",
                            target_text, why));
  };
  if (auto why = write_snapshot(db, target)) return failed(*why);
  log::info(kMigrationsLog, "Cadangan pre-migrate dibuat: {}", target_text);
  return ok();
}

constexpr SchemaHooks kSchemaHooks = {kDataSteps, write_safety_copy, ensure_unversioned_tables};

}  // namespace

void ensure_unversioned_tables(Db& db) {
  ensure_ticket_nonce_table(db);
  ensure_derived_data(db);
}

Result<MigrationOutcome> run_migrations(Db& db, const std::optional<fs::path>& backup_dir) {
  return run_migration_steps(db, backup_dir, kSchemaHooks);
}

void apply_schema_steps(Db& db, std::int64_t target) { apply_migration_steps(db, target, kSchemaHooks); }

void migrate_to(Db& db, std::int64_t target) {
  apply_schema_steps(db, target);
  if (target >= LATEST_SCHEMA_VERSION) ensure_unversioned_tables(db);
}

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
  return db_errors_as_failure([&]() -> Result<fs::path> {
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
    return db_path;
  });
}

}  // namespace orven::db
