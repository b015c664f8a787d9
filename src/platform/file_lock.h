#pragma once
// An exclusive lock on a file that one process holds at a time.

#include <filesystem>
#include <system_error>
#include <variant>

#include "platform/fd.h"

namespace orven::platform {

// The lock is held while the descriptor stays open; it is never inherited by
// a program this process executes.
struct HeldLock {
  Fd fd;
};

// Another process holds the lock.
struct LockTaken {};

// Opens (creating with mode 0600) `file` and locks it without waiting:
// the held lock, LockTaken, or the operating system's error.
std::variant<HeldLock, LockTaken, std::error_code> try_lock_file(const std::filesystem::path& file);

}  // namespace orven::platform
