#pragma once
// The one check of a path that a caller names for writing (an export, a
// backup, a file into a folder the caller chose): the program never writes
// such a path over its own files. Commands read the path with Field::file_path
// and run this check just before their first write; the program's own writers
// (backups into their folder, photos into media) do not.

#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

namespace orven {

// The folders whose files only the program itself writes.
struct OwnFolders {
  std::filesystem::path data_dir;  // pos.db, the ticket key, backups, media, tmp
  std::filesystem::path logs_dir;
};

enum class WriteTargetError {
  OwnFolder = 1,   // "Tidak dapat menulis ke folder data aplikasi"
  NotRegularFile,  // "Bukan file biasa"
};

std::error_code make_error_code(WriteTargetError e);

// Refuses, by the real path of the target's folder (links followed), a target
// inside one of `own`; then an existing target that is not a regular file (a
// link, a folder, a FIFO, a device). Answers nothing when it may be written.
// A folder that cannot be resolved is left to the write, which then fails
// with the system's own error. The refusal's message() is the text the
// command puts in its failure frame, e.g. "Gagal menulis {path}: {text}".
std::error_code check_write_target(const std::filesystem::path& target, const OwnFolders& own);

// The real paths (links followed) of those of `own` that exist.
std::vector<std::filesystem::path> real_own_folders(const OwnFolders& own);

// Whether the real path `real` is one of `folders` (real paths too) or lies below one.
bool inside_any(const std::filesystem::path& real, const std::vector<std::filesystem::path>& folders);

}  // namespace orven

template <>
struct std::is_error_code_enum<orven::WriteTargetError> : std::true_type {};
