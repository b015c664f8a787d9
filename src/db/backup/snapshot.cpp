// Consistent copies of the live database: the one writer of every snapshot,
// plain backup and safety copy, and the names of safety copies.

#include <fmt/format.h>

#include "db/backup.h"
#include "db/backup_format.h"
#include "platform/private_files.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;

// Anything at the path, a dangling link or an empty file included.
bool path_taken(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

std::optional<std::string> vacuum_into_path(Db& db, const fs::path& path) {
  try {
    // The path is bound, never pasted into the SQL text, so any character of
    // a folder name (an apostrophe) is taken as it is.
    db.query_uncached("VACUUM INTO ?1").bind_all(path.string()).run();
  } catch (const DbError& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

// SQLite's own words for a copy that would land on an existing file.
std::string placing_failure(std::error_code ec) {
  return ec == std::errc::file_exists ? "output file already exists" : ec.message();
}

// The copy for a folder the user chose. VACUUM INTO needs a path, and a
// named partial file there would outlive a kill for good: the copy is made
// under a hidden name in the staging folder (removed when this ends, or by
// the next start), then its bytes go into an unnamed file in the user's
// folder, named only when complete.
std::optional<std::string> write_snapshot_through(Db& db, const fs::path& target, const fs::path& staging_dir) {
  platform::PartialFile staged(staging_dir / target.filename(), platform::PartialFile::Kind::Path);
  if (staged.error()) return staged.error().message();
  if (auto why = vacuum_into_path(db, staged.temp_path())) return why;
  if (auto ec = platform::copy_file_new(staged.temp_path(), target)) return placing_failure(ec);
  return std::nullopt;
}

Status vacuum_into(Db& db, const fs::path& target, const fs::path* staging_dir) {
  std::string target_text = path_text(target);
  if (path_taken(target)) return fail(fmt::format("File {} sudah ada", target_text));
  auto why = staging_dir ? write_snapshot_through(db, target, *staging_dir) : write_snapshot(db, target);
  if (why) return fail(fmt::format("Gagal membuat backup ke {}: {}", target_text, *why));
  return ok();
}

}  // namespace

std::string backup_file_stamp() { return local_stamp_text(); }

// VACUUM INTO neither syncs nor refuses an empty file, so it writes a hidden
// name beside the target that is synced and then moved onto a free name only.
std::optional<std::string> write_snapshot(Db& db, const fs::path& target) {
  platform::PartialFile file(target, platform::PartialFile::Kind::Path);
  if (file.error()) return file.error().message();
  if (auto why = vacuum_into_path(db, file.temp_path())) return why;
  if (auto ec = file.commit(platform::PartialFile::Mode::NoClobber)) return placing_failure(ec);
  return std::nullopt;
}

Status vacuum_into_file(Db& db, const fs::path& target) { return vacuum_into(db, target, nullptr); }

Status vacuum_into_user_file(Db& db, const fs::path& target, const fs::path& staging_dir) {
  return vacuum_into(db, target, &staging_dir);
}

Status vacuum_into_scratch_file(Db& db, const fs::path& target) {
  std::string target_text = path_text(target);
  if (path_taken(target)) return fail(fmt::format("File {} sudah ada", target_text));
  try {
    // The copy inherits the connection's syncing; this one needs none, and
    // unsynced it may never reach the disk before it is deleted.
    std::int64_t synchronous = db.query_uncached("PRAGMA synchronous").single_int64();
    db.exec("PRAGMA synchronous = OFF");
    std::optional<std::string> failure;
    try {
      db.query_uncached("VACUUM INTO ?1").bind_all(target.string()).run();
    } catch (const DbError& e) {
      failure = e.what();
    }
    db.query_uncached(fmt::format("PRAGMA synchronous = {}", synchronous)).run();
    if (failure) return fail(fmt::format("Gagal membuat backup ke {}: {}", target_text, *failure));
  } catch (const DbError& e) {
    return fail(fmt::format("Gagal membuat backup ke {}: {}", target_text, e.what()));
  }
  return ok();
}

fs::path safety_snapshot_path(const fs::path& folder, std::string_view prefix) {
  std::string stamp = backup_file_stamp();
  fs::path candidate = folder / fmt::format("{}-{}{}", prefix, stamp, kPlainSuffix);
  for (int counter = 1; path_taken(candidate); ++counter) {
    candidate = folder / fmt::format("{}-{}-{}{}", prefix, stamp, counter, kPlainSuffix);
  }
  return candidate;
}

}  // namespace orven::db
