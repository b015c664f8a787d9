#pragma once
// Which monitor the customer display fills: a pure choice over the toolkit's
// monitor list, so every layout can be tried without a screen.

#include <cstddef>
#include <optional>
#include <span>

#include "base/windows.h"

namespace orven::db {

// The index of the first monitor whose position differs from the primary's;
// without a known primary, of the first monitor not at (0, 0). None when no
// monitor qualifies.
std::optional<std::size_t> choose_display_monitor(std::span<const Monitor> monitors,
                                                  const std::optional<Monitor>& primary);

struct LogicalSize {
  double width = 0;
  double height = 0;
};

// The monitor's physical size divided by its scale factor.
LogicalSize logical_size(const Monitor& m);

}  // namespace orven::db
