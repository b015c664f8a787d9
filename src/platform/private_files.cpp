/*
 * Writes files so that a reader of the final name finds either the old state or the complete new
 * file. PartialFile holds a descriptor of the target's folder, takes the bytes in an unnamed or
 * hidden file, syncs them, and only then links or renames that file to its target; its destructor
 * cleans up whatever was not committed. The copy functions are built on it, while the other
 * helpers open, move, create and restrict files and folders directly. Errors travel as error codes
 * taken from errno, so errno must be read before another system call can change it.
 */
#include "platform/private_files.h"
#include "platform/os_error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdio.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <random>
#include <string>
#include <vector>

namespace orven::platform {
namespace {

namespace fs = std::filesystem;

// The hidden name of a file being written: short, so that any target name
// fits beside it.
constexpr std::string_view kHiddenPrefix = ".orven-";

// Atomic because writers on other threads may read it while it is being set.
std::atomic<PartialFileSeam> partial_file_seam{nullptr};

void at_partial_file_step(int fd) {
  // Loaded once into a local, so a reset to null between the test and the call cannot lead to a
  // null call.
  if (PartialFileSeam seam = partial_file_seam.load()) seam(fd);
}

// Gives the unnamed file `fd` the name `name` in the folder `dir_fd`. The
// link goes through /proc (linking the descriptor itself needs a privilege);
// -1 with errno set on failure.
int link_unnamed(int fd, int dir_fd, const std::string& name) {
  // Descriptor 7 becomes "/proc/self/fd/7". That entry is itself a link, and AT_SYMLINK_FOLLOW
  // makes linkat name the open file behind it instead of the entry.
  std::string proc = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, proc.c_str(), dir_fd, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  // ENOENT is taken as a sign that /proc is not there. Other errors go straight back, above all
  // EEXIST, on which make_hidden and commit_new_name try another name.
  if (errno != ENOENT) return -1;
  int saved = errno;
  // Without /proc, a privileged process can still link the descriptor.
  if (::linkat(fd, "", dir_fd, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
  // The caller sees why the first attempt failed, not the error of the fallback.
  errno = saved;
  return -1;
}

// Whether a move failed only because the file system does not know the
// flag that refuses to replace.
bool move_flag_unknown(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

// A move that refuses an existing target; where the file system does not
// know the flag, a link (which never replaces) and the old name's end. -1
// with errno set on failure.
int no_replace_move_at(int from_dir, const char* from, int to_dir, const char* to) {
  if (::renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE) == 0) return 0;
  // An existing target ends here with EEXIST; the fallback is for file systems that lack the flag.
  if (!move_flag_unknown(errno)) return -1;
  // Between this link and the unlink the file has both names, so an interruption leaves an extra
  // name and never loses the file.
  if (::linkat(from_dir, from, to_dir, to, 0) != 0) return -1;
  ::unlinkat(from_dir, from, 0);
  return 0;
}

// Copies what `in` holds from its offset to `out`.
std::error_code copy_all(int in, int out) {
  std::array<char, 1 << 16> buf{};
  for (;;) {
    // Runs before each read, including the one that finds the end, so even an empty source passes
    // this step once.
    at_partial_file_step(out);
    ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return last_os_error();
    if (n == 0) return {};
    // A write may take less than it was given: if 40,000 of 65,536 bytes are taken, the next round
    // offers the remaining 25,536.
    for (ssize_t at = 0; at < n;) {
      ssize_t w = ::write(out, buf.data() + at, static_cast<std::size_t>(n - at));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return last_os_error();
      at += w;
    }
  }
}

}  // namespace

std::error_code open_own_file(const OwnPath& file, Fd& out) {
  // O_NOFOLLOW makes a symbolic link under the name an error, and O_NONBLOCK keeps a FIFO without
  // a writer from blocking the open before the type check below can refuse it.
  out = Fd(::open(file.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (out.get() < 0) return last_os_error();
  struct stat st {};
  if (::fstat(out.get(), &st) != 0) return last_os_error();
  if (!S_ISREG(st.st_mode)) {
    // Closes the descriptor, so the caller is not left holding something that is not a regular
    // file.
    out = Fd(-1);
    return std::make_error_code(std::errc::invalid_argument);
  }
  return {};
}

std::error_code read_own_file(const OwnPath& file, std::string& bytes) {
  Fd in(-1);
  if (auto ec = open_own_file(file, in)) return ec;
  std::array<char, 1 << 16> buf{};
  for (;;) {
    ssize_t n = ::read(in.get(), buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return last_os_error();
    if (n == 0) return {};
    // Appends to what the caller's string already holds; after a read error the part read so far
    // stays in it.
    bytes.append(buf.data(), static_cast<std::size_t>(n));
  }
}

std::error_code open_own_folder(const fs::path& folder, Fd& out) {
  out = Fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return out.get() < 0 ? last_os_error() : std::error_code();
}

std::error_code open_unnamed_file(const fs::path& dir, Fd& out) {
  out = Fd(::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  return out.get() < 0 ? last_os_error() : std::error_code();
}

std::error_code open_scratch_file(const fs::path& dir, Fd& out) {
  // An error code is true when it holds an error, so this returns on success and any failure leads
  // to the named file below.
  if (!open_unnamed_file(dir, out)) return {};
  std::string name = (dir / "orven-XXXXXX").string();
  // Replaces the six X's in `name` with the letters chosen, so the unlink below removes exactly
  // the file made here.
  out = Fd(::mkostemp(name.data(), O_CLOEXEC));
  if (out.get() < 0) return last_os_error();
  ::unlink(name.c_str());
  return {};
}

std::error_code copy_descriptor_synced(int from, int to) {
  std::error_code ec = copy_all(from, to);
  // Skipped after a failed copy, whose error is the one to report.
  if (!ec && ::fsync(to) != 0) ec = last_os_error();
  return ec;
}

namespace {

std::error_code copy_into_place(const fs::path& from, const fs::path& to, PartialFile::Mode mode) {
  int in = ::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return last_os_error();
  PartialFile out(to);
  // From here on an error leaves the target untouched: the uncommitted PartialFile removes its own
  // file when it goes out of scope.
  std::error_code ec = out.error();
  if (!ec) ec = copy_all(in, out.fd());
  if (!ec) ec = out.commit(mode);
  ::close(in);
  return ec;
}

}  // namespace

std::error_code copy_file_replacing(const fs::path& from, const fs::path& to) {
  return copy_into_place(from, to, PartialFile::Mode::Replace);
}

std::error_code copy_file_new_name(const fs::path& from, const fs::path& folder,
                                   const std::function<std::optional<std::string>()>& next_name, fs::path& placed) {
  int in = ::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return last_os_error();
  // The name is given at the commit; the file is made in the folder.
  PartialFile out(folder / "");
  std::error_code ec = out.error();
  if (!ec) ec = copy_all(in, out.fd());
  if (!ec) ec = out.commit_new_name(next_name);
  // Set only on success; after an error the caller's path keeps its earlier value.
  if (!ec) placed = out.placed();
  ::close(in);
  return ec;
}

std::error_code move_no_replace(const fs::path& from, const fs::path& to) {
  if (no_replace_move_at(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str()) == 0) return {};
  // EPERM is what linkat answers on a file system without hard links. Together with an unknown
  // flag it leads to the look and plain rename below; any other error is final.
  if (!move_flag_unknown(errno) && errno != EPERM) return last_os_error();
  struct stat st {};
  // lstat does not follow links, so even a dangling symbolic link counts as a taken name, which a
  // rename would otherwise replace.
  if (::lstat(to.c_str(), &st) == 0) return std::make_error_code(std::errc::file_exists);
  if (errno != ENOENT) return last_os_error();
  if (::rename(from.c_str(), to.c_str()) != 0) return last_os_error();
  return {};
}

void sync_folder(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::error_code create_missing_private_dirs(const fs::path& dir) {
  std::vector<fs::path> missing;
  std::error_code ec;
  // Climbs to the nearest folder that exists. For /a/b/c with only /a present, `missing` becomes
  // /a/b/c, /a/b, and the loop below walks it backwards so that parents come first.
  for (fs::path p = dir; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
    missing.push_back(p);
    // The root is its own parent; without this the climb would not end there.
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // EEXIST is no failure, since another process may have made the folder meanwhile. If a plain
    // file has the name, the directory check at the end reports it.
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) return last_os_error();
  }
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return last_os_error();
  if (!S_ISDIR(st.st_mode)) return std::make_error_code(std::errc::not_a_directory);
  return {};
}

std::error_code create_private_dirs(const fs::path& dir) {
  if (auto ec = create_missing_private_dirs(dir)) return ec;
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return last_os_error();
  // Mode 0755 has bits in 077 and becomes 0700; a folder at 0500 has none and stays as it is. The
  // owner's bits are never widened.
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), st.st_mode & 0700) != 0) return last_os_error();
  return {};
}

std::error_code make_private(const fs::path& file) {
  struct stat st {};
  // lstat, because chmod follows links: a symbolic link is seen as not regular below and its
  // target's mode stays alone. A missing file counts as success.
  if (::lstat(file.c_str(), &st) != 0) return errno == ENOENT ? std::error_code() : last_os_error();
  if (!S_ISREG(st.st_mode) || (st.st_mode & 0777) == 0600) return {};
  if (::chmod(file.c_str(), 0600) != 0) return last_os_error();
  return {};
}

std::error_code create_private_file(const fs::path& file) {
  // O_EXCL separates a file made here, already 0600, from an existing one, whose contents stay and
  // whose mode make_private corrects.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    return {};
  }
  if (errno != EEXIST) return last_os_error();
  return make_private(file);
}

PartialFile::PartialFile(fs::path target, Kind kind) : target_(std::move(target)) {
  fs::path dir = target_.parent_path();
  if (dir.empty()) dir = ".";
  // Later steps name the file relative to this descriptor, so they stay in the same folder even if
  // its path is renamed while the file is being written.
  dir_fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd_ < 0 && errno == EACCES) {
    // A folder one may write to but not list: still usable, only not synced.
    dir_fd_ = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    dir_syncable_ = false;
  }
  if (dir_fd_ < 0) {
    error_ = last_os_error();
    return;
  }
  if (kind == Kind::Descriptor) {
    fd_ = ::openat(dir_fd_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      at_partial_file_step(fd_);
      return;
    }
    // File systems (and kernels) without unnamed files say so in these ways.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      error_ = last_os_error();
      return;
    }
  }
  // Reached for Kind::Path, or when the folder cannot hold unnamed files; -1 asks for a new file
  // instead of a link to an existing one.
  error_ = make_hidden(-1);
  at_partial_file_step(fd_);
}

PartialFile::~PartialFile() {
  if (fd_ >= 0) ::close(fd_);
  // An unnamed file is gone once closed, so only a hidden name needs removing. The folder
  // descriptor is closed last because the unlinks work through it.
  if (!temp_.empty() && !committed_) {
    std::string name = temp_.filename().string();
    ::unlinkat(dir_fd_, name.c_str(), 0);
    // SQLite may have kept a journal beside a file it wrote.
    ::unlinkat(dir_fd_, (name + "-journal").c_str(), 0);
  }
  if (dir_fd_ >= 0) ::close(dir_fd_);
}

std::error_code PartialFile::make_hidden(int link_fd) {
  static constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // One generator per thread needs no lock and is seeded once. Six letters out of 62 give about
  // 56.8 billion names, so a second attempt is rare.
  thread_local std::mt19937_64 draw{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name(kHiddenPrefix);
    for (int i = 0; i < 6; ++i) name += kLetters[pick(draw)];
    int rc;
    if (link_fd >= 0) {
      rc = link_unnamed(link_fd, dir_fd_, name);
    } else {
      // After a collision fd_ is -1 again, so the next attempt leaks nothing.
      fd_ = ::openat(dir_fd_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      rc = fd_ >= 0 ? 0 : -1;
    }
    if (rc == 0) {
      temp_ = (target_.parent_path().empty() ? fs::path(".") : target_.parent_path()) / name;
      return {};
    }
    // Only a taken name is worth another draw; a full disk or a missing permission would fail the
    // same way again.
    if (errno != EEXIST) return last_os_error();
  }
  return std::make_error_code(std::errc::file_exists);
}

std::error_code PartialFile::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    at_partial_file_step(fd_);
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return last_os_error();
    // Drops just what was taken, so a short write goes on with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// The order is what makes the result durable: contents are synced before the name exists, so a
// crash cannot leave the target name on missing data, and the folder is synced last to keep the
// name itself.
std::error_code PartialFile::commit(Mode mode) {
  if (fd_ < 0) return error_ ? error_ : std::make_error_code(std::errc::bad_file_descriptor);
  at_partial_file_step(fd_);
  // What was written through another descriptor (SQLite's) is synced too: it
  // is the same file.
  if (::fsync(fd_) != 0) return last_os_error();
  std::string name = target_.filename().string();
  if (temp_.empty()) {
    // Unnamed: linked straight to a target that must not be replaced, else to
    // a hidden name renamed over it.
    if (mode == Mode::NoClobber) {
      // A taken name fails here with the file still open and unchanged, which lets commit_new_name
      // call again with another name.
      if (link_unnamed(fd_, dir_fd_, name) != 0) return last_os_error();
    } else if (auto ec = make_hidden(fd_)) {
      return ec;
    }
  } else if (mode == Mode::NoClobber) {
    if (no_replace_move_at(dir_fd_, temp_.filename().c_str(), dir_fd_, name.c_str()) != 0) return last_os_error();
    // The hidden name no longer exists; clearing it skips the rename below and leaves the
    // destructor nothing to unlink.
    temp_.clear();
  }
  if (!temp_.empty() && ::renameat(dir_fd_, temp_.filename().c_str(), dir_fd_, name.c_str()) != 0)
    return last_os_error();
  // Set before the last steps because the file now has its target name: an error from the close or
  // the folder sync is reported, but the file stays in place.
  committed_ = true;
  int rc = ::close(fd_);
  // Keeps the destructor from closing the descriptor twice and makes a second commit fail with
  // bad_file_descriptor.
  fd_ = -1;
  if (rc != 0) return last_os_error();
  if (dir_syncable_ && ::fsync(dir_fd_) != 0) return last_os_error();
  return {};
}

std::error_code PartialFile::commit_new_name(const std::function<std::optional<std::string>()>& next_name) {
  for (;;) {
    std::optional<std::string> name = next_name();
    if (!name) return std::make_error_code(std::errc::file_exists);
    // Swaps just the last part of the path: "dir/a.txt" with the answer "b.txt" becomes
    // "dir/b.txt". The loop ends when a name is free, another error occurs or `next_name` has no
    // more to offer.
    target_.replace_filename(*name);
    std::error_code ec = commit(Mode::NoClobber);
    if (ec != std::errc::file_exists) return ec;
  }
}

void set_partial_file_seam(PartialFileSeam seam) { partial_file_seam.store(seam); }

void remove_stale_partials(const fs::path& dir) {
  std::error_code ec;
  std::vector<fs::path> stale;
  // Names are collected first, since removing entries during the walk could disturb the iterator.
  // The match goes by prefix alone, which also catches ".orven-Ab3xYz-journal", so call this when
  // no write into the folder is under way.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with(kHiddenPrefix)) stale.push_back(it->path());
  }
  for (const fs::path& p : stale) fs::remove(p, ec);
}

}  // namespace orven::platform
