#pragma once
// The program's own files: folders only their owner may enter, files only
// their owner may read, and files that appear under their final name only
// once they are complete and on disk.

#include <filesystem>
#include <string_view>
#include <system_error>

namespace orven::platform {

// Creates `dir` with any missing parents, each new folder with mode 0700, and
// takes group and others' access away from `dir` itself when it existed.
std::error_code create_private_dirs(const std::filesystem::path& dir);

// Gives the file mode 0600 when it exists.
std::error_code make_private(const std::filesystem::path& file);
// Creates the file empty with mode 0600 when it is missing, else as make_private.
std::error_code create_private_file(const std::filesystem::path& file);

// A file written under a temporary name beside its target,
// "<target>.partial-XXXXXX" with mode 0600, and put in place by commit() only
// when complete and synced. Ending uncommitted removes the temporary file.
class PartialFile {
 public:
  // Creates the temporary file; check error() before use.
  explicit PartialFile(std::filesystem::path target);
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;
  ~PartialFile();

  // Why the temporary file could not be created; empty when it was.
  std::error_code error() const { return error_; }
  const std::filesystem::path& temp_path() const { return temp_; }
  int fd() const { return fd_; }

  std::error_code write_all(std::string_view bytes);

  enum class Mode {
    Replace,    // an existing file under the target name is replaced
    NoClobber,  // an existing file is kept and commit() answers EEXIST
  };
  // Syncs the file, gives it the target name and syncs the folder.
  std::error_code commit(Mode mode);

 private:
  std::filesystem::path target_;
  std::filesystem::path temp_;
  int fd_ = -1;
  std::error_code error_;
  bool committed_ = false;
};

// Removes what killed writes of PartialFile left in `dir` for targets whose
// names start with `prefix` (with anything SQLite kept beside such a file).
void remove_stale_partials(const std::filesystem::path& dir, std::string_view prefix);

}  // namespace orven::platform
