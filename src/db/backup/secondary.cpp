// The second copy of each backup in a folder the administrator chose away
// from this disk, and the setting of that folder.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/log.h"
#include "db/audit_log.h"
#include "db/backup/parts.h"
#include "db/backup_format.h"
#include "db/codec/unicode_text.h"
#include "db/store/front_door.h"
#include "db/store/own_files.h"
#include "db/store/task.h"
#include "db/user.h"
#include "platform/fd.h"
#include "platform/file_entries.h"
#include "platform/os_error.h"
#include "platform/private_files.h"
#include "platform/random_uuid.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;

constexpr DoorTexts kSecondCopyTexts = {"{0}", "{0}", "File terlalu besar (maksimal {} MB)", "{0}"};

constexpr std::string_view kDeleteSecondaryKeys = "DELETE FROM sync_metadata WHERE key IN (?1, ?2)";

std::uint64_t size_or(const fs::path& path, std::uint64_t fallback) {
  std::error_code ec;
  std::uintmax_t size = fs::file_size(path, ec);
  return ec ? fallback : static_cast<std::uint64_t>(size);
}

bool is_own_backup_name(std::string_view name) {
  return name.starts_with(kOwnFilePrefix) && (name.ends_with(kPlainSuffix) || name.ends_with(kPackageSuffix));
}

// Leaves the `keep` most recently modified backups of the folder, of those
// equally recent the ones of later names; files of other names, and
// folders, are never removed, nor a backup the call holding `call` may not
// remove (one being made beside it, or made since it began).
void prune_second_folder(const fs::path& folder, std::uint64_t keep, const BackupName& call) {
  struct Candidate {
    fs::path path;
    fs::file_time_type modified;
  };
  std::vector<Candidate> found;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code entry_ec;
    std::string name = it->path().filename().native();
    if (!it->is_regular_file(entry_ec) || path_text(name) != name || !is_own_backup_name(name)) continue;
    fs::file_time_type modified = it->last_write_time(entry_ec);
    if (entry_ec) continue;
    found.push_back({it->path(), modified});
  }
  // One order for every call, whatever order each listing gives.
  std::sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
    if (a.modified != b.modified) return a.modified > b.modified;
    return a.path.filename() > b.path.filename();
  });
  for (std::size_t i = std::min<std::uint64_t>(keep, found.size()); i < found.size(); ++i) {
    if (call.may_remove(found[i].path.filename().native())) platform::remove_entry(found[i].path);
  }
}

// The copy itself; answers the final copy's path or the failure message.
Result<fs::path> place_second_copy(const AppHandle& app, const fs::path& folder, const BackupInfo& info) {
  std::string folder_text = path_text(folder);
  if (same_folder(folder, get_backup_dir(app))) return fail(kSecondarySameAsBackup);
  if (lies_in_own_folder(folder, get_own_folders(app))) {
    return fail(
        fmt::format("Gagal menyalin ke {}: {}", folder_text, make_error_code(WriteTargetError::OwnFolder).message()));
  }
  if (auto ec = platform::create_missing_private_dirs(folder)) {
    return fail(fmt::format("Folder salinan kedua tidak bisa dibuka ({}): {}", folder_text, ec.message()));
  }
  fs::path source(info.path);
  fs::path name = source.filename();
  if (name.empty()) return fail("Nama berkas backup tidak valid");
  fs::path final_copy = folder / name;
  fs::path part = folder / (name.native() + std::string(kSecondCopySuffix));
  auto copy_failed = [&](std::string_view why) {
    return fail(fmt::format("Gagal menyalin ke {}: {}", folder_text, why));
  };
  // The backup is read through the front door, the copy made through its
  // write side: whatever lies under the part's name (a kill's leftover, a
  // pipe, a link) is taken away, never opened, and nothing waits.
  DoorAnswer read = pass_door(Road::SecondCopy, OwnFiles(app), AT_FDCWD, source);
  if (!read.file) return copy_failed(door_message(read.failure, kSecondCopyTexts, source));
  platform::remove_entry(part);
  platform::Fd out(-1);
  std::error_code ec = open_new_for_writing(part, out);
  if (!ec) ec = platform::copy_descriptor_synced(read.file->fd(), out.get());
  if (!ec && ::close(out.release()) != 0) ec = platform::last_os_error();
  if (ec) {
    platform::remove_entry(part);
    return copy_failed(ec.message());
  }
  // Two unreadable sizes never count as equal.
  if (read.file->size() != size_or(part, read.file->size() + 1)) {
    platform::remove_entry(part);
    return fail(fmt::format("Salinan di {} tidak lengkap (ukuran berbeda)", folder_text));
  }
  // Never over another file: a backup's name is its own (BackupName).
  if (std::error_code ec = platform::move_no_replace(part, final_copy)) {
    platform::remove_entry(part);
    return fail(fmt::format("Gagal menyelesaikan salinan di {}: {}", folder_text, ec.message()));
  }
  platform::sync_folder(folder);
  return final_copy;
}

}  // namespace

void clear_stale_second_copies(Db& db) {
  std::optional<fs::path> folder = secondary_backup_dir(db);
  if (!folder) return;
  std::vector<fs::path> stale;
  std::error_code ec;
  for (fs::directory_iterator it(*folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code entry_ec;
    std::string name = it->path().filename().native();
    if (!name.ends_with(kSecondCopySuffix) || !it->is_regular_file(entry_ec)) continue;
    name.resize(name.size() - kSecondCopySuffix.size());
    if (is_own_backup_name(name)) stale.push_back(it->path());
  }
  for (const fs::path& path : stale) platform::remove_entry(path);
}

BackupName take_backup_name(const AppHandle& app, Db& db, const fs::path& folder, std::string_view prefix,
                            std::string_view suffix, SecondCopy second_copy) {
  std::vector<fs::path> beside;
  if (second_copy == SecondCopy::Yes) {
    if (std::optional<fs::path> second = secondary_backup_dir(db)) beside.push_back(*second);
  }
  give_back(db);
  BackupName name = BackupName::take(folder, prefix, suffix, beside);
  db = open_db_connection(app);
  return name;
}

void copy_to_secondary(const AppHandle& app, BackupInfo& info, const BackupName& made) {
  std::string attempted_at = local_now_text();
  // Stores the outcome on a connection of its own; a database failure here
  // leaves the copy as it is and the outcome in the answer and the log.
  auto record = [&](std::string_view outcome) {
    (void)db_errors_as_failure([&] {
      Db db = open_db_connection(app);
      return write_sync_metadata(db, kSecondaryLastKey, outcome);
    });
  };
  std::optional<fs::path> folder;
  std::uint64_t keep = 0;
  Status read = db_errors_as_failure([&]() -> Status {
    Db db = open_db_connection(app);
    folder = secondary_backup_dir(db);
    keep = backup_retention(db);
    return ok();
  });
  if (!read) {
    log::warn(kBackupLog, "Salinan kedua gagal: {}", read.error());
    return;
  }
  if (!folder) return;
  auto placed = place_second_copy(app, *folder, info);
  if (!placed) {
    log::warn(kBackupLog, "Salinan kedua gagal: {}", placed.error());
    record(fmt::format("gagal|{}|{}", attempted_at, placed.error()));
    info.salinan_kedua = "GAGAL: " + placed.error();
    return;
  }
  prune_second_folder(*folder, keep, made);
  record(fmt::format("ok|{}|{}", attempted_at, info.name));
  info.salinan_kedua = "Tersalin ke " + path_text(*placed);
}

Status set_secondary_backup_dir(const AppHandle& app, Db& db, std::int64_t actor_id,
                                const std::optional<std::string>& dir) {
  ORVEN_CHECK(require_admin(db, actor_id));
  std::string_view chosen = dir ? trim_white_space(*dir) : std::string_view();
  if (chosen.empty()) {
    return db_errors_as_failure([&]() -> Status {
      db.query(kDeleteSecondaryKeys).bind_all(kSecondaryDirKey, kSecondaryLastKey).run();
      return ok();
    });
  }
  fs::path folder{std::string(chosen)};
  auto not_writable = [&](std::string_view why) {
    return fail(fmt::format("Folder tidak bisa ditulisi ({}): {}", chosen, why));
  };
  if (same_folder(folder, get_backup_dir(app))) return fail(kSecondarySameAsBackup);
  if (lies_in_own_folder(folder, get_own_folders(app))) {
    return not_writable(make_error_code(WriteTargetError::OwnFolder).message());
  }
  if (auto ec = platform::create_missing_private_dirs(folder)) {
    return fail(fmt::format("Folder tidak bisa dibuat/dibuka ({}): {}", chosen, ec.message()));
  }
  fs::path probe = folder / fmt::format("{}{}", kProbePrefix, platform::random_uuid_text());
  platform::Fd out(-1);
  if (auto ec = open_new_for_writing(probe, out)) return not_writable(ec.message());
  ssize_t written = ::write(out.get(), kProbeContent.data(), kProbeContent.size());
  std::error_code write_ec = written < 0 ? platform::last_os_error() : std::error_code();
  if (::close(out.release()) != 0 && !write_ec) write_ec = platform::last_os_error();
  if (!write_ec && written != static_cast<ssize_t>(kProbeContent.size())) {
    write_ec = std::make_error_code(std::errc::no_space_on_device);
  }
  platform::remove_entry(probe);
  if (write_ec) return not_writable(write_ec.message());
  return write_sync_metadata(db, kSecondaryDirKey, chosen);
}

Result<Json> db_backup_set_secondary(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::optional<fs::path> dir = chosen_folder(args["dir"]);
  std::optional<std::string> dir_text = dir ? std::optional(dir->native()) : std::nullopt;
  return run_task(ctx, {}, [&](Db& db) -> Status {
    ORVEN_CHECK(set_secondary_backup_dir(ctx.app, db, actor_id, dir_text));
    write_audit_log(db, actor_id, "backup.secondary_set", "backup", 0, Json{{"dir", json_or_null(dir_text)}});
    return ok();
  });
}

}  // namespace orven::db
