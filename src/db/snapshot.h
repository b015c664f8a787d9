#pragma once
// Consistent copies of the live database: the one writer of every snapshot,
// plain backup and safety copy, and the names of safety copies; below the
// backups, the schema's safety copy before a migration and the CSV import's.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "db/backup_format.h"
#include "db/backup_format/backup_name.h"
#include "db/store/database.h"

namespace orven::db {

// Copies every page of the connection's database, one consistent state with
// what its -wal holds, into the database file at `target` (new, or empty),
// one of the program's own files: SQLite writes a copy only there, and a copy
// for a folder the user chose is staged (StagedCopy). The copy stands alone
// in rollback mode, synced when `synced`. Answers SQLite's text when it
// fails. No transaction may be open on `from`.
std::optional<std::string> copy_database_pages(Db& from, const platform::OwnPath& target, bool synced);
// Writes a consistent copy of the connection's database to `target`, synced
// and under its name only when complete, mode 0600; never over an existing
// file. Answers why it failed (SQLite's or the system's text), none on success.
std::optional<std::string> write_snapshot(Db& db, const platform::OwnPath& target);
// The same in `folder`, the one `name` was taken for, under the name it
// gives (BackupName::next_try); "output file already exists" when it gives
// none that is free.
std::optional<std::string> write_snapshot(Db& db, const platform::OwnPath& folder, BackupName& name);
// Writes a consistent copy of the connection's database to `target`, a path
// that must be free: "File {} sudah ada" when anything is there, "Gagal membuat
// backup ke {}: {}" when the copy fails. The copy is synced and appears under
// its name only when complete, mode 0600. No transaction may be open.
Status copy_database_to_file(Db& db, const platform::OwnPath& target);
// The same for a working copy that the caller reads back and deletes within
// its call (the package's): written straight under `target`, in the private
// temporary folder whose leftovers the next start clears, and never synced.
Status copy_database_to_scratch_file(Db& db, const platform::OwnPath& target);
// The same for a target in a folder the user chose, where nothing partial
// may be left by a kill, in two steps: the pages are copied into
// `staging_dir` (the private tmp folder, which start-up clears) while the
// caller holds a connection; the copy then lands in the folder as an unnamed
// file named when complete, with no connection held, since a USB stick or a
// network share may take minutes that no restore or sale should wait out.
class StagedCopy {
 public:
  // The first step: "Gagal membuat backup ke {}: {}" when the copy fails.
  // The copy is placed in the folder `name` was taken for.
  static Result<StagedCopy> make(Db& db, const BackupName& name, const platform::OwnPath& staging_dir);
  StagedCopy(StagedCopy&&) noexcept;
  StagedCopy& operator=(StagedCopy&&) noexcept;
  ~StagedCopy();
  // The second step, once, under the name `name` gives (the one make()
  // took): the path it was placed at, or "Gagal membuat backup ke {}: {}"
  // when the copy cannot be placed. The staged copy is gone afterwards
  // either way.
  Result<std::filesystem::path> place(BackupName& name);

 private:
  struct Staged;
  explicit StagedCopy(std::unique_ptr<Staged> staged);
  std::unique_ptr<Staged> staged_;
};
// A consistent copy of the database on `db` in the program's own `folder`
// (the backup folder) under the name `name` gives, taken for that folder
// (two copies begun in the same second each have their own); answers its
// path, or "Gagal membuat backup ke {}: {}".
Result<std::filesystem::path> copy_database_to_new_name(Db& db, const platform::OwnPath& folder, BackupName& name);
// A safety copy "{occasion}-{stamp}.db" in `folder`, or with the counter
// "-{n}" that BackupName gives when copies of that second are there;
// answers its path, or "Gagal membuat backup ke {}: {}".
Result<std::filesystem::path> write_safety_snapshot(Db& db, const platform::OwnPath& folder, std::string_view occasion);

}  // namespace orven::db
