#pragma once
// How a window's size and minimum fit the screen it opens on: the one rule
// every window of the program is sized by.

namespace orven::host {

// A size in logical pixels.
struct Size {
  int width = 0;
  int height = 0;
};

// What a window asks for: its size at opening, its minimum, and whether it
// opens maximized.
struct SizeWish {
  Size size;
  Size minimum;
  bool maximized = false;
};

// The size a window opens at and the minimum it keeps on a monitor whose work
// area is `work`, with `frame` taken by the window manager's decorations
// around it (none known before the window shows): the minimum never exceeds
// what the work area leaves inside the frame, so no part of the page can be
// pushed off a screen smaller than the wish; a maximized window opens at the
// work area's size. A work area of no size (none known) leaves the wish.
SizeWish fit_to_work_area(const SizeWish& wish, Size work, Size frame = {});

}  // namespace orven::host
