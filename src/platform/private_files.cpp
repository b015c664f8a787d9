#include "platform/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace orven::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPartialMark = ".partial-";

std::error_code last_error() { return std::error_code(errno, std::system_category()); }

void sync_folder(const fs::path& dir) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::error_code create_private_dirs(const fs::path& dir) {
  std::vector<fs::path> missing;
  std::error_code ec;
  for (fs::path p = dir; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) return last_error();
  }
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return last_error();
  if (!S_ISDIR(st.st_mode)) return std::make_error_code(std::errc::not_a_directory);
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), st.st_mode & 0700) != 0) return last_error();
  return {};
}

std::error_code make_private(const fs::path& file) {
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0) return errno == ENOENT ? std::error_code() : last_error();
  if (!S_ISREG(st.st_mode) || (st.st_mode & 0777) == 0600) return {};
  if (::chmod(file.c_str(), 0600) != 0) return last_error();
  return {};
}

std::error_code create_private_file(const fs::path& file) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    return {};
  }
  if (errno != EEXIST) return last_error();
  return make_private(file);
}

PartialFile::PartialFile(fs::path target) : target_(std::move(target)) {
  std::string name = target_.string() + std::string(kPartialMark) + "XXXXXX";
  fd_ = ::mkostemp(name.data(), O_CLOEXEC);  // mode 0600
  if (fd_ < 0) {
    error_ = last_error();
    return;
  }
  temp_ = std::move(name);
}

PartialFile::~PartialFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty() && !committed_) ::unlink(temp_.c_str());
}

std::error_code PartialFile::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return last_error();
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::error_code PartialFile::commit(Mode mode) {
  if (fd_ < 0) return error_ ? error_ : std::make_error_code(std::errc::bad_file_descriptor);
  // What was written through another descriptor (SQLite's) is synced too: it
  // is the same file.
  int rc = ::fsync(fd_);
  std::error_code ec = rc != 0 ? last_error() : std::error_code();
  if (::close(fd_) != 0 && !ec) ec = last_error();
  fd_ = -1;
  if (ec) return ec;
  if (mode == Mode::Replace) {
    if (::rename(temp_.c_str(), target_.c_str()) != 0) return last_error();
  } else {
    if (::link(temp_.c_str(), target_.c_str()) != 0) return last_error();
    ::unlink(temp_.c_str());
  }
  committed_ = true;
  sync_folder(target_.parent_path());
  return {};
}

void remove_stale_partials(const fs::path& dir, std::string_view prefix) {
  std::error_code ec;
  std::vector<fs::path> stale;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    // SQLite may have left its journal of the file beside it, "...-journal".
    if (name.starts_with(prefix) && name.find(kPartialMark, prefix.size()) != std::string::npos) {
      stale.push_back(it->path());
    }
  }
  for (const fs::path& p : stale) fs::remove(p, ec);
}

}  // namespace orven::platform
