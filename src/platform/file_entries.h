#pragma once
// Entries of the file system looked at, removed and renamed by their path,
// without opening what they name.

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace orven::platform {

// What the system tells of the entry at `path` itself, a link there not
// followed; the error when nothing is there or it cannot be seen.
std::error_code look_at_entry(const std::filesystem::path& path, struct stat& st);
// The same of the entry `name` of the folder open as `dir_fd`.
std::error_code look_at_entry_in(int dir_fd, const std::string& name, struct stat& st);
// What the system tells of the file `path` names, links followed.
std::error_code look_at_file(const std::filesystem::path& path, struct stat& st);

// Removes the entry at `path` (a file or a link, never a folder).
std::error_code remove_entry(const std::filesystem::path& path);
// The same of the entry `name` of the folder open as `dir_fd`.
std::error_code remove_entry_in(int dir_fd, const std::string& name);

// Gives the entry at `from` the name `to`, replacing what is there, in one
// step: `to` names either the old or the new file at every moment.
std::error_code rename_entry(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace orven::platform
