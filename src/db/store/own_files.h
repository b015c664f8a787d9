#pragma once
// The program's own folders as the write-target check takes them: what a
// path named by a caller never writes in; and the program's own files, which
// no path named by a caller is ever read as.

#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "app/write_target.h"
#include "db/store/connection.h"

namespace orven::db {

inline OwnFolders get_own_folders(const AppHandle& app) { return OwnFolders{get_data_dir(app), get_logs_dir(app)}; }

inline constexpr const char* kOwnFileRefused =
    "Tidak dapat membaca file milik aplikasi ini (kunci, kata sandi backup, atau log)";

// The program's own files as they are now, by device and inode: pos.db with
// its -wal and -shm, the actor ticket key, the backup password file and the
// files of the log folder. A path a caller names is checked against them
// before any plain open: closing a plain descriptor of pos.db would release
// every lock the process holds on it, SQLite's included, and another process
// could then delete the -wal that the program still writes into. The
// database is read only through SQLite, which keeps its locks.
class OwnFiles {
 public:
  enum class Kind { None, Database, Other };  // Database: pos.db, its -wal or -shm

  explicit OwnFiles(const AppHandle& app);
  // Which of them the file `st` describes.
  Kind which(const struct stat& st) const;
  // Which of them `path` is, links followed as an open follows them; a path
  // that cannot be looked at is none (its open then fails on its own).
  Kind which(const std::filesystem::path& path) const;
  bool contains(const struct stat& st) const { return which(st) != Kind::None; }

 private:
  struct Id {
    dev_t dev;
    ino_t ino;
    Kind kind;
  };
  std::vector<Id> ids_;
};

// When `path` is one of the program's own files: "File yang dipilih adalah
// database yang sedang aktif" for the database's, kOwnFileRefused for the others.
Status refuse_own_file(const AppHandle& app, const std::filesystem::path& path);
// The same refusal for a file already opened, by what fstat gave.
Status refuse_own_file(const OwnFiles& own, const struct stat& st);

}  // namespace orven::db
