#pragma once
// A database file from outside as SQLite ever sees it: a private copy. Opened
// where it lies, SQLite would open the -wal and -shm beside it by name, and a
// link put there (to the live pos.db-shm) would hand it the program's own
// files; so the file and its -wal are read once, without following links and
// each checked against the program's own files, into a folder of the private
// temporary folder, and only that copy is opened.

#include <filesystem>

#include "app/result.h"

namespace orven::db {

class OwnFiles;

// What a caller says when the file is not there (a link or anything but a
// regular file counts as missing) and when it cannot be copied ("{}": the
// operating system's text).
struct ForeignFileTexts {
  const char* not_found;
  const char* copy_failed;
};

// The copy's folder, removed with everything in it (the -shm SQLite makes
// there included) when this ends.
class ForeignCopy {
 public:
  ForeignCopy(std::filesystem::path folder, std::filesystem::path file)
      : folder_(std::move(folder)), file_(std::move(file)) {}
  ForeignCopy(ForeignCopy&& other) noexcept : folder_(std::move(other.folder_)), file_(std::move(other.file_)) {
    other.folder_.clear();
  }
  ForeignCopy(const ForeignCopy&) = delete;
  ForeignCopy& operator=(const ForeignCopy&) = delete;
  ForeignCopy& operator=(ForeignCopy&&) = delete;
  ~ForeignCopy();

  // The copy of the file, with the copy of its -wal beside it when it had one.
  const std::filesystem::path& path() const { return file_; }

 private:
  std::filesystem::path folder_;
  std::filesystem::path file_;
};

// Copies `source` and its "-wal" (never its "-shm" or "-journal") into a
// fresh folder of `tmp_dir`. The source's own file refusal when either is one
// of the program's own files.
Result<ForeignCopy> copy_foreign_database(const std::filesystem::path& source, const std::filesystem::path& tmp_dir,
                                          const OwnFiles& own, const ForeignFileTexts& texts);

}  // namespace orven::db
