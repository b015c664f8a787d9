// Clicks the mouse's first button at a point of the screen, as a person
// does, through the X server's test extension (XTEST), for the window tests:
// x-click X Y [--move]. The pointer moves there first and rests a moment, so
// the page under it sees it arrive before the press; with --move it only
// moves there.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>

int main(int argc, char** argv) {
  const bool move_only = argc == 4 && std::string_view(argv[3]) == "--move";
  if (argc != 3 && !move_only) {
    std::fprintf(stderr, "usage: x-click X Y [--move]\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "x-click: no display\n");
    return 1;
  }
  const int x = std::atoi(argv[1]);
  const int y = std::atoi(argv[2]);
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XSync(display, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  if (move_only) {
    XCloseDisplay(display);
    return 0;
  }
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XSync(display, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XSync(display, False);
  XCloseDisplay(display);
  return 0;
}
