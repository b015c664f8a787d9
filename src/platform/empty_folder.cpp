#include "platform/empty_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/fd.h"
#include "platform/folder_walk.h"
#include "platform/os_error.h"
#include "platform/private_files.h"

namespace orven::platform {
namespace {

// Each level holds one descriptor open; a tree deeper than this keeps what
// lies below (its folders then fail to go as not empty).
constexpr int kMaxDepth = 32;

// Removes every entry of the folder `dir_fd`, working by descriptor so that a
// name swapped for a link on the way is removed as a link, not entered.
std::error_code remove_contents(int dir_fd, dev_t device, int depth) {
  std::vector<std::string> names;
  std::error_code first = list_folder_names(dir_fd, names);
  auto note = [&](std::error_code ec) {
    if (ec && !first) first = ec;
  };
  for (const std::string& name : names) {
    Fd sub(::openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (sub.get() < 0) {
      // Not a folder (a file, a link, a device): the name itself goes.
      if (errno != ENOTDIR && errno != ELOOP) {
        note(last_os_error());
        continue;
      }
      if (::unlinkat(dir_fd, name.c_str(), 0) != 0 && errno != ENOENT) note(last_os_error());
      continue;
    }
    struct stat st {};
    if (::fstat(sub.get(), &st) != 0) {
      note(last_os_error());
      continue;
    }
    // A folder on another file system (a mount) is left whole.
    if (st.st_dev != device) {
      note(std::make_error_code(std::errc::device_or_resource_busy));
      continue;
    }
    if (depth + 1 < kMaxDepth) note(remove_contents(sub.get(), device, depth + 1));
    if (::unlinkat(dir_fd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) note(last_os_error());
  }
  return first;
}

}  // namespace

std::error_code make_empty_folder(const std::filesystem::path& dir) {
  Fd top(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (top.get() < 0) {
    int error = errno;
    if (error == ENOTDIR || error == ELOOP) {
      if (::unlink(dir.c_str()) != 0 && errno != ENOENT) return last_os_error();
    } else if (error != ENOENT) {
      return std::error_code(error, std::system_category());
    }
    return create_missing_private_dirs(dir);
  }
  struct stat st {};
  if (::fstat(top.get(), &st) != 0) return last_os_error();
  return remove_contents(top.get(), st.st_dev, 0);
}

}  // namespace orven::platform
