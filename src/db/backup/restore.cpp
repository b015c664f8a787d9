// Restore: the live pos.db replaced by a backup, a plain database file or a
// package with its product photos, after a "pre-restore" safety copy.
//
// The swap runs with the database gate held alone and every kept connection
// closed: on Linux a file can be unlinked and renamed while open, so a write
// committed on a connection between the safety copy and the rename would land
// in the replaced file and be lost from both.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/log.h"
#include "db/backup/parts.h"
#include "db/backup_crypto.h"
#include "db/backup_format.h"
#include "db/produk.h"
#include "db/schema_steps.h"
#include "db/store/connection_gate.h"
#include "db/store/connection_pool.h"
#include "db/store/own_files.h"
#include "db/store/task.h"
#include "db/user.h"
#include "platform/file_entries.h"
#include "platform/os_error.h"
#include "platform/private_files.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;
using platform::os_error_text;

constexpr std::string_view kCheckpointTruncate = "PRAGMA wal_checkpoint(TRUNCATE)";
constexpr std::string_view kPhotoFolder = "produk";
constexpr const char* kCannotPrepare = "Backup ini tidak bisa dibuka oleh aplikasi ini: {}";

// The copy made current before it takes pos.db's place, so the program works
// on it from the first command after the swap: its derived data dropped, the
// start-up's schema and derived-data steps run (every derived piece counted
// afresh from the records in it), its products without a category put into
// 'Umum' as the import puts them, and in the start-up's WAL mode, its -wal
// folded in and removed when the connection closes, so the file stands alone.
// A file they cannot bring up to date would stop the next start with no way
// back.
Status prepare_copy(const platform::OwnPath& copy) {
  try {
    Db db = Db::open(copy);
    drop_derived_objects(db);
    migrate_to(db, LATEST_SCHEMA_VERSION);
    place_products_without_category(db);
    db.exec("PRAGMA journal_mode = WAL");
  } catch (const DbError& e) {
    return fail(fmt::format(kCannotPrepare, e.what()));
  }
  return ok();
}

// Moves everything the WAL holds into the database file, so that the file is
// the whole database once the side files go.
Status checkpoint_fully(Db& db) {
  auto q = db.query(kCheckpointTruncate);
  if (q.step() && q.int64(0) != 0)
    return fail(fmt::format("Gagal checkpoint database: {}", sqlite3_errstr(SQLITE_BUSY)));
  return ok();
}

// The safety copy and the swap of the prepared copy; the caller holds the
// gate alone and the pool.
Result<fs::path> swap_database(const platform::OwnPath& db_path, const platform::OwnPath& backup_dir,
                               const fs::path& copy, const RestoreOptions& options) {
  auto step_done = [&](RestoreStep step) {
    if (options.after_step) options.after_step(step);
  };
  if (auto ec = platform::create_private_dirs(backup_dir))
    return fail(fmt::format("Gagal membuat folder {}: {}", path_text(backup_dir), ec.message()));
  fs::path safety;
  ORVEN_CHECK(db_errors_as_failure([&]() -> Status {
    // Under the hold this is a plain open, closed at the end of the scope.
    Db live = lease_connection(db_path, ConnectionKind::Normal);
    ORVEN_TRY(safety, write_safety_snapshot(live, backup_dir, kOccasionPreRestore));
    return db_errors_as_failure([&] { return checkpoint_fully(live); });
  }));

  for (auto [suffix, step] : {std::pair{"-wal", RestoreStep::WalDeleted}, std::pair{"-shm", RestoreStep::ShmDeleted}}) {
    fs::path side = db_path;
    side += suffix;
    std::error_code ec = platform::remove_entry(side);
    if (ec && ec != std::errc::no_such_file_or_directory) {
      return fail(fmt::format("Gagal membersihkan {}: {}", path_text(side), ec.message()));
    }
    step_done(step);
  }
  if (std::error_code ec = platform::rename_entry(copy, db_path.path())) {
    return fail(
        fmt::format("Gagal mengganti database: {}. Data lama aman (salinan: {}).", ec.message(), path_text(safety)));
  }
  platform::sync_folder(db_path.path().parent_path());
  step_done(RestoreStep::Renamed);
  return safety;
}

// Puts the copy, inspected and lying in the private temporary folder, in
// place of pos.db; the copy is gone afterwards whatever the outcome.
Result<fs::path> restore_copy(const RestoreFolders& folders, const platform::OwnPath& copy,
                              const RestoreOptions& options) {
  RemoveAtEnd copy_left(copy);
  ORVEN_CHECK(prepare_copy(copy));
  if (options.after_step) options.after_step(RestoreStep::TempCopied);
  auto gate = take_database_gate(options.gate_wait);
  if (!gate) return fail(kDatabaseBusy);
  ConnectionHold hold = hold_connections();
  return swap_database(folders.db_path, folders.backup_dir, copy, options);
}

// Who may restore; on the caller's connection, given back before anything is
// held alone.
Status check_actor(Db db, std::int64_t actor_id) {
  return db_errors_as_failure([&] { return require_admin(db, actor_id); });
}

// Copies the package's photos into the photo folder, replacing photos of the
// same name; answers how many were copied.
std::uint64_t restore_photos(const std::vector<PackPhoto>& photos, const fs::path& photo_dir) {
  if (photos.empty()) return 0;
  if (auto ec = platform::create_private_dirs(photo_dir)) {
    log::warn(kBackupPackLog, "Gagal membuat folder foto {}: {}", path_text(photo_dir), ec.message());
    return 0;
  }
  std::uint64_t copied = 0;
  for (const PackPhoto& photo : photos) {
    if (auto ec = platform::copy_file_replacing(photo.path, photo_dir / photo.name)) {
      log::warn(kBackupPackLog, "Gagal memulihkan foto {}: {}", photo.name, ec.message());
      continue;
    }
    ++copied;
  }
  return copied;
}

}  // namespace

Result<fs::path> restore_database(Db db, const RestoreFolders& folders, const OwnFiles& own, const fs::path& source,
                                  std::int64_t actor_id, const RestoreOptions& options) {
  ORVEN_CHECK(check_actor(std::move(db), actor_id));
  ORVEN_TRY(InspectedCopy inspected, copy_and_inspect(Road::RestoreBackup, source, folders.tmp_dir, own));
  return restore_copy(folders, inspected.path, options);
}

Result<PackageRestore> restore_backup_package(Db db, const PackageRestoreFolders& folders, const OwnFiles& own,
                                              const fs::path& package, std::int64_t actor_id,
                                              const std::optional<std::string>& password,
                                              const RestoreOptions& options) {
  // Before the package is opened: a Kasir never gets as far as decrypting it.
  ORVEN_CHECK(check_actor(std::move(db), actor_id));
  ORVEN_TRY(OpenedPackage opened,
            open_backup_package(Road::RestorePackage, own, package, true, password, folders.tmp_dir));
  RemoveAtEnd unpacked(opened.temp_dir, RemoveAtEnd::What::Tree);
  // The unpacked database is the program's own copy, read from the package
  // once: it is inspected and put in place where it lies.
  ORVEN_TRY(BackupInspection inspection, inspect_private_copy(opened.package.db_path));
  (void)inspection;
  ORVEN_TRY(fs::path safety, restore_copy(RestoreFolders{folders.db_path, folders.backup_dir, folders.tmp_dir},
                                          opened.package.db_path, options));
  return PackageRestore{safety, restore_photos(opened.package.photos, folders.photo_dir)};
}

Result<Json> db_restore_backup(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  fs::path path = args.path("path");
  std::optional<std::string> password = args.opt_text("password");
  if (password && password->empty()) password.reset();
  return run_task(ctx, {}, [&](Db& db) -> Result<std::string> {
    platform::OwnPath db_path = get_db_path(ctx.app);
    platform::OwnPath backup_dir = get_backup_dir(ctx.app);
    ORVEN_TRY(platform::OwnPath tmp_dir, get_tmp_dir(ctx.app));
    fs::path safety;
    if (has_package_extension(path)) {
      PackageRestoreFolders folders{db_path, backup_dir, get_media_dir(ctx.app) / kPhotoFolder, tmp_dir};
      ORVEN_TRY(PackageRestore restored,
                restore_backup_package(std::move(db), folders, OwnFiles(ctx.app), path, actor_id, password));
      log::info(kBackupLog, "Restore paket: {} foto produk dipulihkan", restored.photos);
      safety = std::move(restored.safety_copy);
    } else {
      ORVEN_TRY(safety, restore_database(std::move(db), RestoreFolders{db_path, backup_dir, tmp_dir}, OwnFiles(ctx.app),
                                         path, actor_id));
    }
    log::info(kBackupLog, "Restore dari {} selesai; salinan lama: {}", path_text(path), path_text(safety));
    return path_text(safety);
  });
}

}  // namespace orven::db
