#pragma once
// The program's windows as commands reach them: the host fills
// `CommandContext::windows` with its window layer (the native windows, or the
// pages of a browser under --serve); tests give a double.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace orven {

// One monitor as the toolkit reports it, in physical pixels.
struct Monitor {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  double scale = 1.0;
};

// Everything a new window is built from. Sizes are logical pixels.
struct WindowRequest {
  std::string label;
  std::string path;  // the page's route on the bridge's origin, e.g. "/customer-display"
  std::string title;
  bool resizable = true;
  bool decorated = true;
  bool skip_taskbar = false;
  std::optional<std::int32_t> x;  // a position, or none to centre the window
  std::optional<std::int32_t> y;
  double width = 0;
  double height = 0;
  std::optional<int> min_width;
  std::optional<int> min_height;
  // Fullscreen on the monitor at this index of the monitor list.
  std::optional<std::size_t> fullscreen_on;
};

class Windows {
 public:
  virtual ~Windows() = default;
  // Whether windows are built here; false when the pages run in a browser,
  // which opens its tabs itself.
  virtual bool native() const = 0;
  virtual bool exists(std::string_view label) = 0;
  // Asks the window (in a browser: every page of the label) to close;
  // nothing to do is a success.
  virtual Status close(std::string_view label) = 0;
  virtual Result<std::vector<Monitor>> monitors() = 0;
  // None when the toolkit cannot tell which monitor is the primary one.
  virtual std::optional<Monitor> primary_monitor() = 0;
  virtual Status build(const WindowRequest& wanted) = 0;
  virtual Status show(std::string_view label) = 0;
};

}  // namespace orven
