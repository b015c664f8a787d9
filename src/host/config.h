#pragma once
// The application configuration: build-time constants read before anything
// else runs. Nothing of it comes from a file or changes while the program runs.

#include <string>
#include <string_view>

namespace orven::host {

inline constexpr std::string_view kProductName = "ORVEN POS Offline";
inline constexpr std::string_view kVersion = ORVEN_VERSION;

struct WindowConfig {
  std::string_view label;
  std::string_view title;
  int width;
  int height;
  int min_width;
  int min_height;
  bool maximized;
};

// On a screen smaller than its minimum (a 1024 x 768 laptop), the minimum
// gives way to the screen's work area (see window_fit.h): a window larger
// than the screen would hide the counter's total off its edge.
inline constexpr WindowConfig kMainWindow{"main", kProductName, 1400, 900, 1200, 700, true};

// The content security policy of every page, before the script hashes are
// added. The asset protocol and the command bridge share the page's origin.
std::string content_security_policy(std::string_view bridge_origin);

}  // namespace orven::host
