// The daily backup nobody has to ask for: at start-up and from the timer,
// one package when a day has passed, then the tidying of the backup folder.

#include <sys/stat.h>

#include <fmt/format.h>

#include <atomic>
#include <ctime>

#include "base/log.h"
#include "db/about.h"
#include "db/backup/parts.h"
#include "db/backup_crypto.h"
#include "db/backup_format.h"
#include "platform/file_entries.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;

std::atomic<bool> g_auto_backup_running{false};

// Clears the running flag on every way out of a run.
class RunningFlagClear {
 public:
  RunningFlagClear() = default;
  RunningFlagClear(const RunningFlagClear&) = delete;
  RunningFlagClear& operator=(const RunningFlagClear&) = delete;
  ~RunningFlagClear() { g_auto_backup_running.store(false, std::memory_order_seq_cst); }
};

// What a run logs: nothing, a failure, or the summary of a written package.
struct RunOutcome {
  enum class Kind { Silent, Failed, Made };
  Kind kind = Kind::Silent;
  std::string text;
};

RunOutcome silent() { return {}; }
RunOutcome failed(std::string text) { return {RunOutcome::Kind::Failed, std::move(text)}; }

// Whether the last backup is old enough. A stored time up to a day ahead
// (a clock set back) waits; one further ahead came from a clock once set
// wrong and would silence the backup for as long, so it counts as due.
bool backup_due(Db& db) {
  std::optional<std::string> stored = read_sync_metadata(db, kLastBackupAtKey);
  if (!stored) return true;
  std::optional<std::int64_t> last = parse_local_time(*stored);
  if (!last) return true;
  std::int64_t age = wall_now() - *last;
  return age >= kAutoBackupMinAgeSeconds || age < -kAutoBackupMinAgeSeconds;
}

// Photos go in while the photo folder's own files (not its sub-folders, not
// links) add up to the limit; a folder that cannot be listed leaves them in.
bool photos_fit(const fs::path& photo_dir) {
  std::error_code ec;
  fs::directory_iterator it(photo_dir, ec);
  if (ec) return true;
  std::uint64_t total = 0;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    struct stat st {};
    if (platform::look_at_entry(it->path(), st) || !S_ISREG(st.st_mode)) continue;
    total += static_cast<std::uint64_t>(st.st_size);
    if (total > kAutoBackupMaxPhotoBytes) return false;
  }
  return true;
}

std::string summary(const BackupInfo& info, bool encrypted, bool with_media, std::size_t rotated) {
  std::string rotated_part = rotated > 0 ? fmt::format("; {} file lama dirotasi", rotated) : "";
  std::string second_part = info.salinan_kedua ? fmt::format("; salinan kedua: {}", *info.salinan_kedua) : "";
  return fmt::format("{} ({}, {}){}{}", info.name, encrypted ? "terenkripsi" : "tanpa enkripsi",
                     with_media ? "dengan foto" : "tanpa foto: terlalu besar", rotated_part, second_part);
}

// One run after the busy check, taking over its own connection.
RunOutcome auto_backup_with(const AppHandle& app, Db db) {
  fs::path backup_dir = get_backup_dir(app);
  fs::path photo_dir = get_media_dir(app) / "produk";
  try {
    if (db.query("SELECT COUNT(*) FROM users").single_int64() == 0) return silent();
  } catch (const DbError&) {
    return silent();
  }
  if (!backup_due(db)) return silent();

  auto password = read_backup_password(app);
  if (!password) return failed(password.error());
  bool with_media = photos_fit(photo_dir);
  PackOptions options{*password, backup_kdf_iterations(db), with_media};
  auto services = package_services(app, Road::AutoPackagePhotos);
  if (!services) return failed(services.error());
  std::uint64_t keep = backup_retention(db);
  // The run's name: every rotation below removes only what was made before it.
  BackupName name = take_backup_name(app, db, backup_dir, kAutoPrefix, kPackageSuffix, SecondCopy::Yes);
  // The connection goes back once the database is copied into the private
  // tmp folder: the package and the second copy are written without it.
  auto written = write_backup_package(std::move(db), photo_dir, name, kAppVersion, options, *services);
  if (!written) return failed(written.error());
  auto info = backup_info_from_path(*written, OwnFiles(app));
  if (!info) return failed(info.error());

  std::size_t rotated = rotate_named_backups(backup_dir, kAutoPrefix, kPackageSuffix, keep, name);
  rotated += rotate_plain_backups(backup_dir, keep, name);
  for (std::string_view prefix : kSafetySnapshotPrefixes) {
    rotated += rotate_named_backups(backup_dir, prefix, kPlainSuffix, kSafetySnapshotsKept, name);
  }
  // A package taken away meanwhile (deleted by hand) is no backup made.
  if (Status there = backup_still_there(*info); !there) return failed(there.error());
  copy_to_secondary(app, *info, name);
  return {RunOutcome::Kind::Made, summary(*info, options.password.has_value(), with_media, rotated)};
}

// Its connection is gone when it returns.
RunOutcome auto_backup_run(const AppHandle& app) {
  std::optional<Db> db;
  try {
    db.emplace(open_db_connection(app));
  } catch (const DbError& e) {
    return failed(e.what());
  }
  return auto_backup_with(app, std::move(*db));
}

}  // namespace

std::atomic<bool>& auto_backup_running() { return g_auto_backup_running; }

void run_auto_backup(const AppHandle& app) {
  if (g_auto_backup_running.exchange(true, std::memory_order_seq_cst)) return;
  RunOutcome outcome;
  {
    RunningFlagClear clear;
    try {
      outcome = auto_backup_run(app);
    } catch (const std::exception& e) {
      outcome = failed(e.what());
    }
  }
  if (outcome.kind == RunOutcome::Kind::Failed) log::warn(kBackupLog, "Auto-backup gagal: {}", outcome.text);
  if (outcome.kind == RunOutcome::Kind::Made) log::info(kBackupLog, "Auto-backup dibuat: {}", outcome.text);
}

}  // namespace orven::db
