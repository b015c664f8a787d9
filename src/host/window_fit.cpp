/*
 * Fits a wished window size and minimum into the room the frame leaves of the work area.
 */
#include "host/window_fit.h"

#include <algorithm>

namespace orven::host {

SizeWish fit_to_work_area(const SizeWish& wish, Size work, Size frame) {
  if (work.width <= 0 || work.height <= 0) return wish;
  const Size room{std::max(1, work.width - std::max(0, frame.width)),
                  std::max(1, work.height - std::max(0, frame.height))};
  SizeWish fitted = wish;
  fitted.minimum = {std::min(wish.minimum.width, room.width), std::min(wish.minimum.height, room.height)};
  const Size opening = wish.maximized ? room : wish.size;
  // std::clamp needs low <= high, so the minimum is cut first: minimum 1024 in room 800 becomes
  // 800.
  fitted.size = {std::clamp(opening.width, fitted.minimum.width, room.width),
                 std::clamp(opening.height, fitted.minimum.height, room.height)};
  return fitted;
}

}  // namespace orven::host
