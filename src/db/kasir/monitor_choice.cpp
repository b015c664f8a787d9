#include "db/kasir/monitor_choice.h"

namespace orven::db {

std::optional<std::size_t> choose_display_monitor(std::span<const Monitor> monitors,
                                                  const std::optional<Monitor>& primary) {
  // Only the position tells monitors apart: a second monitor left of the
  // primary (negative x) is still a second monitor.
  const std::int32_t skip_x = primary ? primary->x : 0;
  const std::int32_t skip_y = primary ? primary->y : 0;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    if (monitors[i].x != skip_x || monitors[i].y != skip_y) return i;
  }
  return std::nullopt;
}

LogicalSize logical_size(const Monitor& m) {
  const double scale = m.scale > 0 ? m.scale : 1.0;
  return {m.width / scale, m.height / scale};
}

}  // namespace orven::db
