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

}  // namespace

std::string backup_file_stamp() { return local_stamp_text(); }

// VACUUM INTO neither syncs nor refuses an empty file, so it writes a hidden
// name beside the target that is synced and then moved onto a free name only.
std::optional<std::string> write_snapshot(Db& db, const fs::path& target) {
  platform::PartialFile file(target, platform::PartialFile::Kind::Path);
  if (file.error()) return file.error().message();
  try {
    // The path is bound, never pasted into the SQL text, so any character of
    // a folder name (an apostrophe) is taken as it is.
    db.query_uncached("VACUUM INTO ?1").bind_all(file.temp_path().string()).run();
  } catch (const DbError& e) {
    return std::string(e.what());
  }
  if (auto ec = file.commit(platform::PartialFile::Mode::NoClobber)) {
    // SQLite's own words for a copy that would land on an existing file.
    return ec == std::errc::file_exists ? "output file already exists" : ec.message();
  }
  return std::nullopt;
}

Status vacuum_into_file(Db& db, const fs::path& target) {
  std::string target_text = path_text(target);
  if (path_taken(target)) return fail(fmt::format("File {} sudah ada", target_text));
  if (auto why = write_snapshot(db, target)) {
    return fail(fmt::format("Gagal membuat backup ke {}: {}", target_text, *why));
  }
  return ok();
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
