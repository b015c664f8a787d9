#pragma once
// The operating system's own text for an error number, as messages carry it.

#include <cerrno>
#include <string>
#include <system_error>

namespace orven::platform {

inline std::string os_error_text(int error) { return std::error_code(error, std::system_category()).message(); }

// The error of the system call that failed last on this thread.
inline std::error_code last_os_error() { return std::error_code(errno, std::system_category()); }

}  // namespace orven::platform
