/*
 * Each helper makes one system call on a name and passes its return code to done, which turns it
 * into an error code. No descriptor is opened and no call is retried.
 */
#include "platform/file_entries.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "platform/os_error.h"

namespace orven::platform {
namespace {

// Reads errno, so it must run straight after the call it judges: another call in between could
// overwrite the reason.
std::error_code done(int rc) { return rc == 0 ? std::error_code() : last_os_error(); }

}  // namespace

std::error_code look_at_entry(const std::filesystem::path& path, struct stat& st) {
  return done(::lstat(path.c_str(), &st));
}

std::error_code look_at_entry_in(int dir_fd, const std::string& name, struct stat& st) {
  return done(::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW));
}

std::error_code look_at_file(const std::filesystem::path& path, struct stat& st) {
  return done(::stat(path.c_str(), &st));
}

std::error_code remove_entry(const std::filesystem::path& path) { return done(::unlink(path.c_str())); }

std::error_code remove_entry_in(int dir_fd, const std::string& name) {
  return done(::unlinkat(dir_fd, name.c_str(), 0));
}

std::error_code rename_entry(const std::filesystem::path& from, const std::filesystem::path& to) {
  return done(::rename(from.c_str(), to.c_str()));
}

}  // namespace orven::platform
