#pragma once
// The operating system's own text for an error number, as messages carry it.

#include <string>
#include <system_error>

namespace orven::platform {

inline std::string os_error_text(int error) { return std::error_code(error, std::system_category()).message(); }

}  // namespace orven::platform
