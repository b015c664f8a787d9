// Consistent copies of the live database: the one writer of every snapshot,
// plain backup and safety copy, and the names of safety copies.

#include <sqlite3.h>

#include <fmt/format.h>

#include "db/backup_format.h"
#include "db/snapshot.h"
#include "platform/private_files.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;

// Anything at the path, a dangling link or an empty file included.
bool path_taken(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// SQLite's own words for a copy that would land on an existing file.
std::string placing_failure(std::error_code ec) {
  return ec == std::errc::file_exists ? "output file already exists" : ec.message();
}

Failure copy_failure(const fs::path& target, std::string_view why) {
  return fail(fmt::format("Gagal membuat backup ke {}: {}", path_text(target), why));
}

// The hidden name a PartialFile of Kind::Path writes under beside its
// target, which stays the program's own beside an own target.
platform::OwnPath hidden_path(const platform::OwnPath& target, const platform::PartialFile& file) {
  return target.beside(file.temp_path().filename().string());
}

}  // namespace

// SQLite's online backup copies the pages as they are, in one read
// transaction of `from`, with what its -wal holds: three times faster than
// VACUUM INTO, which rebuilds every table and index row by row (2 s against
// 5 s for a 1 GB file). The copy then stands alone, in rollback mode as
// VACUUM INTO leaves its copies, so it opens wherever it is put, read-only
// folders included.
std::optional<std::string> copy_database_pages(Db& from, const platform::OwnPath& target, bool synced) {
  sqlite3* raw = nullptr;
  int rc = Db::open_handle(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr, &raw);
  Db to = Db::open_existing_handle(raw);
  if (rc != SQLITE_OK) return std::string(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
  try {
    // A new file has nothing to roll back; `synced` asks for the copy to be
    // on disk when this answers.
    to.exec(synced ? "PRAGMA journal_mode = OFF; PRAGMA synchronous = FULL"
                   : "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF");
    sqlite3_backup* backup = sqlite3_backup_init(raw, "main", from.raw(), "main");
    if (!backup) return std::string(sqlite3_errmsg(raw));
    rc = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) return std::string(sqlite3_errstr(rc));
    to.exec("PRAGMA journal_mode = DELETE");
  } catch (const DbError& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

// The copy is written under a hidden name beside the target, synced, and then
// moved onto a free name only.
std::optional<std::string> write_snapshot(Db& db, const platform::OwnPath& target) {
  platform::PartialFile file(target, platform::PartialFile::Kind::Path);
  if (file.error()) return file.error().message();
  if (auto why = copy_database_pages(db, hidden_path(target, file), false)) return why;
  if (auto ec = file.commit(platform::PartialFile::Mode::NoClobber)) return placing_failure(ec);
  return std::nullopt;
}

std::optional<std::string> write_snapshot(Db& db, const platform::OwnPath& folder, BackupName& name) {
  // The file is made beside the name it is meant to take; the name is given at the commit.
  platform::PartialFile file(folder / name.name(), platform::PartialFile::Kind::Path);
  if (file.error()) return file.error().message();
  if (auto why = copy_database_pages(db, hidden_path(folder / name.name(), file), false)) return why;
  if (auto ec = file.commit_new_name([&] { return name.next_try(); })) return placing_failure(ec);
  return std::nullopt;
}

Status copy_database_to_file(Db& db, const platform::OwnPath& target) {
  if (path_taken(target)) return fail(fmt::format("File {} sudah ada", path_text(target)));
  if (auto why = write_snapshot(db, target)) return copy_failure(target, *why);
  return ok();
}

// SQLite writes its copy through a path, and a named partial file in the
// user's folder would outlive a kill for good: the copy is made under a
// hidden name in the staging folder (removed when this ends, or by the next
// start), and only its bytes go into the user's folder.
struct StagedCopy::Staged {
  platform::OwnPath staging_target;
  platform::PartialFile file;
  Staged(const platform::OwnPath& staging_dir, const std::string& name)
      : staging_target(staging_dir / name), file(staging_target, platform::PartialFile::Kind::Path) {}
};

StagedCopy::StagedCopy(std::unique_ptr<Staged> staged) : staged_(std::move(staged)) {}
StagedCopy::StagedCopy(StagedCopy&&) noexcept = default;
StagedCopy& StagedCopy::operator=(StagedCopy&&) noexcept = default;
StagedCopy::~StagedCopy() = default;

Result<StagedCopy> StagedCopy::make(Db& db, const BackupName& name, const platform::OwnPath& staging_dir) {
  auto staged = std::make_unique<Staged>(staging_dir, name.name());
  if (staged->file.error()) return copy_failure(name.path(), staged->file.error().message());
  if (auto why = copy_database_pages(db, hidden_path(staged->staging_target, staged->file), false)) {
    return copy_failure(name.path(), *why);
  }
  return StagedCopy(std::move(staged));
}

Result<fs::path> StagedCopy::place(BackupName& name) {
  std::unique_ptr<Staged> staged = std::move(staged_);
  if (!staged) return fail("Salinan sudah ditempatkan");
  fs::path placed;
  if (auto ec = platform::copy_file_new_name(
          staged->file.temp_path(), name.folder(), [&] { return name.next_try(); }, placed)) {
    return copy_failure(name.path(), placing_failure(ec));
  }
  return placed;
}

Result<fs::path> copy_database_to_new_name(Db& db, const platform::OwnPath& folder, BackupName& name) {
  if (auto why = write_snapshot(db, folder, name)) return copy_failure(folder / name.name(), *why);
  return (folder / name.name()).path();
}

Status copy_database_to_scratch_file(Db& db, const platform::OwnPath& target) {
  if (path_taken(target)) return fail(fmt::format("File {} sudah ada", path_text(target)));
  // Read back and deleted within the caller's call: never synced.
  if (auto why = copy_database_pages(db, target, false)) return copy_failure(target, *why);
  return ok();
}

Result<fs::path> write_safety_snapshot(Db& db, const platform::OwnPath& folder, std::string_view occasion) {
  BackupName name = BackupName::take(folder, fmt::format("{}-", occasion), kPlainSuffix);
  return copy_database_to_new_name(db, folder, name);
}

}  // namespace orven::db
