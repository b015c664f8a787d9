#pragma once
// The program's own files: folders only their owner may enter, files only
// their owner may read, and files that appear under their final name only
// once they are complete and on disk.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/fd.h"
#include "platform/own_path.h"

namespace orven::platform {

// Creates `dir` with any missing parents, each new folder with mode 0700, and
// takes group and others' access away from `dir` itself when it existed.
std::error_code create_private_dirs(const std::filesystem::path& dir);
// Creates the missing folders of `dir` with mode 0700 and leaves the access
// of folders that exist alone: for a folder the user chose.
std::error_code create_missing_private_dirs(const std::filesystem::path& dir);

// Gives the file mode 0600 when it exists.
std::error_code make_private(const std::filesystem::path& file);
// Creates the file empty with mode 0600 when it is missing, else as make_private.
std::error_code create_private_file(const std::filesystem::path& file);

// A file written beside its target and put in place by commit() only when
// complete and synced; ending uncommitted leaves nothing behind.
//
// A descriptor writer gets an unnamed file (O_TMPFILE) in the target's
// folder: a killed process leaves nothing there. A writer that needs a path
// (SQLite's copy of a database), or a file system without unnamed files, gets a
// short hidden name beside the target, ".orven-XXXXXX", removed on every
// failure. Either way the file has mode 0600, and a target name of any length
// the file system takes can be written.
class PartialFile {
 public:
  enum class Kind {
    Descriptor,  // written through fd()
    Path,        // written by whoever opens temp_path()
  };
  // Creates the file; check error() before use.
  explicit PartialFile(std::filesystem::path target, Kind kind = Kind::Descriptor);
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;
  ~PartialFile();

  // Why the file could not be created; empty when it was.
  std::error_code error() const { return error_; }
  // The hidden name while the file has one; empty for an unnamed file.
  const std::filesystem::path& temp_path() const { return temp_; }
  int fd() const { return fd_; }

  std::error_code write_all(std::string_view bytes);

  enum class Mode {
    Replace,    // an existing file under the target name is replaced
    NoClobber,  // an existing file is kept and commit() answers EEXIST
  };
  // Syncs the file, gives it the target name and syncs the folder: an unnamed
  // file is linked straight to the target (NoClobber) or to a hidden name
  // renamed over it (Replace).
  std::error_code commit(Mode mode);
  // Gives the file a name in the target's folder that `next_name` answers,
  // never replacing a file: while the name is taken, `next_name` is asked
  // for another; when it answers none, the answer is EEXIST. Answers the
  // error that stopped it; placed() then names the file.
  std::error_code commit_new_name(const std::function<std::optional<std::string>()>& next_name);
  const std::filesystem::path& placed() const { return target_; }

 private:
  // Creates the hidden file, or links the unnamed one (link_fd >= 0), under
  // a fresh hidden name.
  std::error_code make_hidden(int link_fd);

  std::filesystem::path target_;
  std::filesystem::path temp_;
  int dir_fd_ = -1;
  int fd_ = -1;
  bool dir_syncable_ = true;  // false where the folder could only be opened as a path
  std::error_code error_;
  bool committed_ = false;
};

// Copies `from` into a file that replaces `to` only once complete and synced,
// mode 0600: a cut-off copy never leaves half a file under `to`.
std::error_code copy_file_replacing(const std::filesystem::path& from, const std::filesystem::path& to);
// The same for a new file in `folder` under a name `next_name` answers
// (PartialFile::commit_new_name); `placed` receives its path.
std::error_code copy_file_new_name(const std::filesystem::path& from, const std::filesystem::path& folder,
                                   const std::function<std::optional<std::string>()>& next_name,
                                   std::filesystem::path& placed);
// Moves `from` to `to` in one folder, never over anything under `to`
// (EEXIST then). Where the file system knows neither a move that refuses to
// replace nor links (some network and FUSE folders), a move after a look at
// `to`: only another program writing the same name at the same moment could
// come between them.
std::error_code move_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);
// Opens one of the program's own files for reading: no link followed, never
// waiting on what is under the name, a regular file only (EINVAL else).
std::error_code open_own_file(const OwnPath& file, Fd& out);
// The whole of such a file.
std::error_code read_own_file(const OwnPath& file, std::string& bytes);
// Opens one of the program's own folders, to work inside it by descriptor.
std::error_code open_own_folder(const std::filesystem::path& folder, Fd& out);
// A file without a name in `dir`, open for reading and writing, mode 0600:
// it disappears with its descriptor, whatever ends the program.
std::error_code open_unnamed_file(const std::filesystem::path& dir, Fd& out);
// The same where the file system has unnamed files; elsewhere a file made
// under a fresh name in `dir` (mode 0600, never an existing one) and unlinked
// at once, so it too disappears with its descriptor.
std::error_code open_scratch_file(const std::filesystem::path& dir, Fd& out);

// Copies what the open descriptor `from` holds from its offset into the file
// open for writing as `to`, and syncs it.
std::error_code copy_descriptor_synced(int from, int to);
// Makes the folder's entries (a rename into it) durable; a folder that cannot
// be opened is left as it is.
void sync_folder(const std::filesystem::path& folder);

// Removes what killed writes of PartialFile left in `dir`: hidden names, with
// anything SQLite kept beside such a file.
void remove_stale_partials(const std::filesystem::path& dir);

// Called at each step of a PartialFile or a file copy (made, each piece
// written, about to be named) with the descriptor of the file being written
// (-1 when none could be made), so that a test can end the process at any of
// them, or hold up the writes into one folder; none by default.
using PartialFileSeam = void (*)(int fd);
void set_partial_file_seam(PartialFileSeam seam);

}  // namespace orven::platform
