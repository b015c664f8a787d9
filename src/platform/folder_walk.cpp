#include "platform/folder_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fd.h"
#include "platform/os_error.h"

namespace orven::platform {
namespace {

// Each level holds one descriptor open.
constexpr int kMaxWalkDepth = 64;

// The name is gone, or now names something the walk does not enter (a file
// where a folder was, a link).
bool vanished(int error) { return error == ENOENT || error == ENOTDIR || error == ELOOP; }

// Walks the folder open as `dir_fd`; `whole` when what cannot be seen in it
// is an error, not passed over.
std::error_code walk_folder(int dir_fd, const std::filesystem::path& path, int depth, bool whole,
                            const EnterFolder& enter, const FoundFile& found) {
  std::vector<std::string> names;
  std::error_code first = list_folder_names(dir_fd, names);
  // A folder removed while it was open reads as empty.
  if (first && (vanished(first.value()) || !whole)) first.clear();
  auto note = [&](int error, bool counts) {
    if (counts && !vanished(error) && !first) first = std::error_code(error, std::system_category());
  };
  for (const std::string& name : names) {
    std::filesystem::path child = path / name;
    struct stat st {};
    if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      note(errno, whole);
      continue;
    }
    if (S_ISREG(st.st_mode)) {
      found(child, st);
      continue;
    }
    if (!S_ISDIR(st.st_mode)) continue;
    const FolderTake take = enter(child);
    if (take == FolderTake::Skip) continue;
    const bool child_whole = whole && take == FolderTake::Whole;
    if (depth + 1 >= kMaxWalkDepth) {
      note(ENAMETOOLONG, child_whole);
      continue;
    }
    Fd sub(::openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (sub.get() < 0) {
      note(errno, child_whole);
      continue;
    }
    std::error_code below = walk_folder(sub.get(), child, depth + 1, child_whole, enter, found);
    if (below && !first) first = below;
  }
  return first;
}

}  // namespace

std::error_code list_folder_names(int dir_fd, std::vector<std::string>& names) {
  int fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return last_os_error();
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    std::error_code ec = last_os_error();
    ::close(fd);
    return ec;
  }
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
    errno = 0;
  }
  std::error_code ec = errno != 0 ? last_os_error() : std::error_code();
  ::closedir(dir);
  return ec;
}

std::error_code walk_regular_files(const std::filesystem::path& top, const EnterFolder& enter, const FoundFile& found) {
  Fd dir(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) {
    if (errno == ENOENT) return {};
    return last_os_error();
  }
  return walk_folder(dir.get(), top, 0, true, enter, found);
}

}  // namespace orven::platform
