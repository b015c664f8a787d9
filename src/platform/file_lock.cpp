#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "platform/os_error.h"

namespace orven::platform {

std::variant<HeldLock, LockTaken, std::error_code> try_lock_file(const std::filesystem::path& file) {
  // O_CLOEXEC: a restart re-executes this program, which takes the lock anew.
  Fd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0) return last_os_error();
  int rc = 0;
  do {
    rc = ::flock(fd.get(), LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    if (errno == EWOULDBLOCK) return LockTaken{};
    return last_os_error();
  }
  return HeldLock{Fd(fd.release())};
}

}  // namespace orven::platform
