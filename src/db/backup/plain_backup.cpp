// The plain backup the administrator makes on demand.

#include "db/audit_log.h"
#include "db/backup/parts.h"
#include "db/backup_format.h"
#include "db/codec/unicode_text.h"
#include "db/store/own_files.h"
#include "db/store/task.h"
#include "db/user.h"
#include "platform/private_files.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;

Status create_folder(const fs::path& folder) {
  if (auto ec = platform::create_missing_private_dirs(folder)) {
    return fail(fmt::format("Gagal membuat folder {}: {}", path_text(folder), ec.message()));
  }
  return ok();
}

}  // namespace

Result<PlainBackup> PlainBackup::copy(Db& db, const platform::OwnPath& backup_dir, BackupName name) {
  ORVEN_CHECK(create_folder(backup_dir));
  ORVEN_CHECK(copy_database_to_new_name(db, backup_dir, name));
  return PlainBackup(std::move(name), std::nullopt);
}

Result<PlainBackup> PlainBackup::copy(Db& db, BackupName name, const platform::OwnPath& staging_dir) {
  ORVEN_CHECK(create_folder(name.folder()));
  ORVEN_TRY(StagedCopy staged, StagedCopy::make(db, name, staging_dir));
  return PlainBackup(std::move(name), std::move(staged));
}

Result<BackupInfo> PlainBackup::place(const AppHandle& app) {
  if (staged_) {
    Result<fs::path> placed = staged_->place(name_);
    staged_.reset();
    if (!placed) return placed.failure();
  }
  // The own files are taken only now: a list taken before the copy could
  // hold a staged file of a backup made at the same time, deleted since,
  // whose number the file system gives this copy.
  return backup_info_from_path(name_.path(), OwnFiles(app));
}

// The pages are copied under the command's connection; it is given back
// before the copy goes into a folder the user chose or the second folder,
// and a connection of its own stores the outcome afterwards.
Result<Json> db_backup_now(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::optional<fs::path> dest_dir = chosen_folder(args["destDir"]);
  return run_task(ctx, {}, [&](Db& db) -> Result<BackupInfo> {
    ORVEN_CHECK(require_admin(db, actor_id));
    std::string_view chosen = dest_dir ? trim_white_space(dest_dir->native()) : std::string_view();
    bool default_backup = chosen.empty();
    fs::path folder = default_backup ? get_backup_dir(ctx.app) : fs::path(std::string(chosen));
    // Only the program's own writer puts backups into its folders; a folder
    // the caller names never lies there (the backup folder included).
    if (!default_backup && lies_in_own_folder(folder, get_own_folders(ctx.app))) {
      return fail(fmt::format("Gagal membuat backup ke {}: {}", path_text(folder),
                              make_error_code(WriteTargetError::OwnFolder).message()));
    }
    std::optional<platform::OwnPath> staging_dir;
    if (!default_backup) {
      ORVEN_TRY(staging_dir, get_tmp_dir(ctx.app));
    }
    std::uint64_t keep = backup_retention(db);
    BackupName name = take_backup_name(ctx.app, db, folder, kManualPrefix, kPlainSuffix,
                                       default_backup ? SecondCopy::Yes : SecondCopy::No);
    ORVEN_TRY(PlainBackup copy, staging_dir ? PlainBackup::copy(db, std::move(name), *staging_dir)
                                            : PlainBackup::copy(db, get_backup_dir(ctx.app), std::move(name)));
    give_back(db);
    ORVEN_TRY(BackupInfo info, copy.place(ctx.app));
    if (default_backup) rotate_plain_backups(folder, keep, copy.name());
    // The time of the last backup is stored only for a backup that is there.
    ORVEN_CHECK(backup_still_there(info));
    if (default_backup) copy_to_secondary(ctx.app, info, copy.name());
    db = open_db_connection(ctx.app);
    ORVEN_CHECK(write_sync_metadata(db, kLastBackupAtKey, local_now_text()));
    write_audit_log(db, actor_id, "backup.create", "backup", 0, Json{{"file", info.name}});
    return info;
  });
}

}  // namespace orven::db
