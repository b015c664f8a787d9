#pragma once
// Backups of pos.db: the backup settings and the saved password, snapshots
// and safety copies, plain backups and the backup folder, the records of
// backup files, the second copy in another folder, and the factory reset.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/command.h"
#include "base/json.h"
#include "base/result.h"
#include "db/backup_format.h"
#include "db/snapshot.h"
#include "db/store/connection.h"
#include "db/store/front_door.h"

namespace orven::db {

class OwnFiles;

// The automatic backup job: one package when a day has passed since the last
// backup and an account exists, then the rotation of the backup folder and
// the second copy. Never fails to its caller; reports in the log. A call
// while another runs returns at once.
void run_auto_backup(const AppHandle& app);
// Set while a run of the automatic backup is active.
std::atomic<bool>& auto_backup_running();

// Start-up housekeeping after the migrations: clears what killed runs left in
// the private temporary folder and moves a backup password that an older
// version kept in pos.db into its file. Never fails; reports in the log.
void settle_backup_files(const AppHandle& app, Db& db);

// ---- Settings --------------------------------------------------------------

inline constexpr std::string_view kLastBackupAtKey = "cfg.last_backup_at";
inline constexpr std::string_view kRetentionKey = "cfg.backup_retensi";
inline constexpr std::string_view kKdfIterationsKey = "cfg.backup_kdf_iter";
inline constexpr std::string_view kSecondaryDirKey = "cfg.backup_salinan_dir";
inline constexpr std::string_view kSecondaryLastKey = "cfg.backup_salinan_last";

// The stored value, or none for no row, a NULL value or any database failure.
std::optional<std::string> read_sync_metadata(Db& db, std::string_view key);
// Stores the pair; the database error text on failure.
Status write_sync_metadata(Db& db, std::string_view key, std::string_view value);

// How many backups of one kind to keep: 3 to 365, 14 when unset or unreadable.
std::uint64_t backup_retention(Db& db);
// Key-derivation iterations for new encrypted backups: 1000 to 5000000,
// 600000 when unset or unreadable.
std::uint32_t backup_kdf_iterations(Db& db);
// The second-copy folder, trimmed; none when unset or blank.
std::optional<std::filesystem::path> secondary_backup_dir(Db& db);

// The saved backup password: none when its file is missing or empty, or
// "Gagal membaca {path}: {text}".
Result<std::optional<std::string>> read_backup_password(const AppHandle& app);
// Checks the acting user and the password, then saves it in its file.
Status set_backup_password(const AppHandle& app, Db& db, std::int64_t actor_id, std::string_view password,
                           std::string_view confirm);

// ---- Backup file records -----------------------------------------------------

struct BackupInfo {
  std::string name;
  std::string path;
  std::uint64_t size_bytes = 0;
  std::string modified;  // local "%Y-%m-%d %H:%M:%S"; empty without a time
  std::string kind;
  std::optional<std::string> salinan_kedua;
  bool encrypted = false;
};
void to_json(Json& j, const BackupInfo& info);

// The record of one file, read through the front door (a link, a pipe or
// one of the program's own files other than a backup is no backup), or
// "Gagal membaca {path}: {text}".
Result<BackupInfo> backup_info_from_path(const std::filesystem::path& path, const OwnFiles& own);
// The kind that the file name gives ("manual", "otomatis", ... "lainnya").
std::string_view backup_kind(std::string_view name);
// Whether the path's extension is "orvenbak" in any letter case.
bool has_package_extension(const std::filesystem::path& path);
// Whether the file open as `fd` begins with the encrypted container's magic.
bool is_encrypted_backup(int fd);

// ---- Plain backups and the backup folder -------------------------------------

// One plain backup "orven-backup-{stamp}.db" in a folder, in two steps,
// under `name`, taken for that folder ("orven-backup-", ".db"). copy() takes
// its pages while the caller holds a connection: straight into the
// program's own backup folder, which start-up clears of partial files, or
// for a folder the user chose into `staging_dir` (StagedCopy), since SQLite
// writes only into the program's own folders. place() then puts it in that
// folder, holding no connection, and answers its record, read through the
// front door against the program's own files as they are once it is placed.
// The caller records the time of the backup once it is placed. The backup
// is being made, and no rotation removes it, for as long as this lives.
class PlainBackup {
 public:
  static Result<PlainBackup> copy(Db& db, const platform::OwnPath& backup_dir, BackupName name);
  static Result<PlainBackup> copy(Db& db, BackupName name, const platform::OwnPath& staging_dir);
  Result<BackupInfo> place(const AppHandle& app);
  const BackupName& name() const { return name_; }

 private:
  PlainBackup(BackupName name, std::optional<StagedCopy> staged) : name_(std::move(name)), staged_(std::move(staged)) {}
  BackupName name_;
  std::optional<StagedCopy> staged_;  // none: already in the backup folder
};
// Deletes the plain backups of the folder beyond the `keep` newest, as
// rotate_named_backups (db/backup/parts.h) orders and removes them, for the
// call holding `call`: only backups made before it began go, and its own
// never. Answers how many files went.
std::size_t rotate_plain_backups(const std::filesystem::path& folder, std::uint64_t keep, const BackupName& call);
// The records of the folder's ".db" and ".orvenbak" files, in listing order,
// each read through the front door; one it turns away is left out.
std::vector<BackupInfo> list_backup_files(const std::filesystem::path& folder, const OwnFiles& own);

// ---- Inspection --------------------------------------------------------------

struct BackupInspection {
  std::int64_t schema_version = 0;
  std::vector<std::pair<std::string, std::int64_t>> counts;  // table (or "foto_produk") and rows
};
void to_json(Json& j, const BackupInspection& inspection);

// Whether the file's first 16 bytes could be read: none when not, else
// whether they are the SQLite header. Never waits on a pipe.
std::optional<bool> starts_with_sqlite_header(const platform::OwnPath& path);
// A read-only connection to a foreign database file, the program's own copy
// of it (the front door's): by plain path (a name never selects URI
// options), defensive, and trusting nothing its schema names. On failure
// `cannot_open` with "{}" replaced by the engine's text.
Result<Db> open_foreign_read_only(const platform::OwnPath& path, std::string_view cannot_open);

// Whether the file is a sound database of this program at a schema it knows,
// every table, trigger, view and index as the program's own steps make them
// at its version (refuse_foreign_objects): its version and row counts, or
// the message of the first test that fails. The file, its "-wal" and its
// "-journal" are read once through the front door (copy_outside_database,
// checked against `own`) into a copy in `tmp_dir` (the private temporary
// folder); the tests run on that copy, which is gone when it returns.
Result<BackupInspection> inspect_backup_file(const std::filesystem::path& path, const platform::OwnPath& tmp_dir,
                                             const OwnFiles& own);

struct InspectedCopy {
  platform::OwnPath path;  // in the private temporary folder; the caller removes it
  BackupInspection inspection;
};
// As inspect_backup_file, keeping the copy that passed for the caller, so
// that what replaces pos.db is what was inspected; nothing is left on failure.
Result<InspectedCopy> copy_and_inspect(Road road, const std::filesystem::path& source, const platform::OwnPath& tmp_dir,
                                       const OwnFiles& own);
// The tests of inspect_backup_file on a file the program itself wrote into
// its private temporary folder (a package's unpacked database), where it lies.
Result<BackupInspection> inspect_private_copy(const platform::OwnPath& copy);
// The same for a backup package, read through the front door and unpacked
// into a fresh folder of `tmp_dir` that is gone when it returns; the counts
// end with the package's photos.
Result<BackupInspection> inspect_backup_package(const std::filesystem::path& path,
                                                const std::optional<std::string>& password,
                                                const platform::OwnPath& tmp_dir, const OwnFiles& own);

// ---- Second copy -------------------------------------------------------------

inline constexpr const char* kSecondarySameAsBackup = "Folder salinan kedua tidak boleh sama dengan folder backup";

// Copies a finished backup into the second-copy folder when one is set, under
// its own name and never over another file, prunes that folder of the
// backups made before the call holding `made` (the backup's name) began,
// stores the outcome and writes it into `info.salinan_kedua`. Never fails
// its caller. It takes a connection of its own only to read the setting and
// to store the outcome: the caller holds none, so that a slow folder (a USB
// stick, a network share) holds up no restore, reset or sale.
void copy_to_secondary(const AppHandle& app, BackupInfo& info, const BackupName& made);
// Sets (after proving it writable) or, for none or blank, switches off the
// second-copy folder.
Status set_secondary_backup_dir(const AppHandle& app, Db& db, std::int64_t actor_id,
                                const std::optional<std::string>& dir);

// ---- Factory reset -------------------------------------------------------------

// Empties the business data inside the transaction the caller has begun: the
// 30 business tables, every unit but id 1, the recovery hash, the "cfg." keys
// but the five backup keys, and the counters of those tables. It never
// begins, commits or rolls back; foreign keys are checked at the caller's
// commit, and on a message the caller rolls back. Answers the first failure.
Status wipe_business_data(Db& db);
// Checks the acting user and the typed "RESET" on `db` (taken over and given
// back first), writes a "pre-reset" safety copy into the backup folder, then
// wipes in one transaction on a money-posting connection of its own, holding
// the database gate alone from the copy to the commit (kDatabaseBusy when work
// under way does not end in time); answers the safety copy's path or one
// message, with the database unchanged on a message.
Result<std::filesystem::path> factory_reset(Db db, const AppHandle& app, std::int64_t actor_id,
                                            std::string_view confirm_text);

// ---- Restore -----------------------------------------------------------------

inline constexpr const char* kDatabaseBusy =
    "Database sedang dipakai proses lain (backup atau impor). Coba lagi sebentar lagi.";
// The backup copied beside pos.db before it takes the database's name.
inline constexpr std::string_view kRestoreTempSuffix = ".restore-tmp";

// The boundaries between the steps of a restore, where a test may stop the
// process: the copy that takes pos.db's place is inspected and ready (the
// source is not read again), then the side files go and the copy is renamed.
enum class RestoreStep { TempCopied, WalDeleted, ShmDeleted, Renamed };

// How long a restore or a reset waits for work under way on pos.db before
// it answers kDatabaseBusy.
inline constexpr std::chrono::milliseconds kDatabaseGateWait = std::chrono::seconds(60);

struct RestoreOptions {
  std::chrono::milliseconds gate_wait = kDatabaseGateWait;
  std::function<void(RestoreStep)> after_step;
};

// Where a restore works: pos.db, the backup folder for the safety copy and
// the private temporary folder for the copy of the backup.
struct RestoreFolders {
  platform::OwnPath db_path;
  platform::OwnPath backup_dir;
  platform::OwnPath tmp_dir;
};

// Replaces the database by the file `source` after checking the acting user
// and the file, writing a "pre-restore" safety copy into the backup folder;
// takes over `db` and closes it. The source is read once, into a copy in the
// temporary folder (checked against `own`); that copy is inspected, brought up
// to date by the start-up's schema and derived-data steps, and put in place.
// Answers the safety copy's path, or one message with the live database
// unchanged.
Result<std::filesystem::path> restore_database(Db db, const RestoreFolders& folders, const OwnFiles& own,
                                               const std::filesystem::path& source, std::int64_t actor_id,
                                               const RestoreOptions& options = {});

struct PackageRestoreFolders {
  platform::OwnPath db_path;
  platform::OwnPath backup_dir;
  std::filesystem::path photo_dir;  // the media folder's "produk"
  platform::OwnPath tmp_dir;        // the data folder's private "tmp", where the package is unpacked
};

struct PackageRestore {
  std::filesystem::path safety_copy;
  std::uint64_t photos = 0;  // photos copied into the photo folder
};

// Restores a backup package: its database through restore_database, then its
// photos (a photo of the same name replaced, others kept). The unpacked
// package is removed on every path.
Result<PackageRestore> restore_backup_package(Db db, const PackageRestoreFolders& folders, const OwnFiles& own,
                                              const std::filesystem::path& package, std::int64_t actor_id,
                                              const std::optional<std::string>& password,
                                              const RestoreOptions& options = {});

// ---- Commands ----------------------------------------------------------------

std::span<const CommandRow> backup_commands();
// db_integrity_check.
std::span<const CommandRow> integrity_check_commands();

}  // namespace orven::db
