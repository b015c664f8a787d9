// Presses keys as a person or a barcode scanner does, through the X server's
// test extension (XTEST), for the window tests. The keys go to the window
// that has the keyboard focus.
//
//   x-keys [--delay MS] [--settle MS] [--rest FILE] [--watch X,Y,W,H] [--darken N | --lighten N] [--timeout MS] KEY...
//
// Each KEY is a key name ("Return", "Tab", "F3", "Escape") or one character
// ("8", "k", "-"; capitals with Shift). --delay waits MS milliseconds after
// each key (default 20). With --watch, the region of the screen is first
// awaited to hold still for --settle milliseconds (default 300); with --rest
// it is awaited to show the picture FILE holds instead, the region at a rest
// it has held still in before (FILE is written from the first such
// stillness): a known resting picture is recognised the moment it is drawn,
// where stillness takes --settle to tell. After the last key the region is
// watched until a dialog's scrim darkens it (its mean brightness falls by
// more than --darken levels of 255, default 4: a page that merely repaints
// or shifts does not), or with --lighten until it gets lighter by more than
// that (the scrim going away), and the milliseconds from that key to the
// first such picture are printed. Exit status 3: the region did not settle,
// rest or change so within --timeout milliseconds (default 20000).
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Region {
  int x = 0;
  int y = 0;
  unsigned width = 0;
  unsigned height = 0;
};

struct Options {
  int delay_ms = 20;
  int settle_ms = 300;
  int timeout_ms = 20000;
  int darken = 4;
  bool lighten = false;
  bool watch = false;
  std::string rest;
  Region region;
  std::vector<std::string> keys;
};

void sleep_ms(double ms) { std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms)); }

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool read_number(const char* text, int& out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < 0 || v > 600000) return false;
  out = static_cast<int>(v);
  return true;
}

bool read_options(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--delay" && has_value) {
      if (!read_number(argv[++i], o.delay_ms)) return false;
    } else if (arg == "--settle" && has_value) {
      if (!read_number(argv[++i], o.settle_ms)) return false;
    } else if (arg == "--darken" && has_value) {
      if (!read_number(argv[++i], o.darken)) return false;
    } else if (arg == "--lighten" && has_value) {
      if (!read_number(argv[++i], o.darken)) return false;
      o.lighten = true;
    } else if (arg == "--rest" && has_value) {
      o.rest = argv[++i];
    } else if (arg == "--timeout" && has_value) {
      if (!read_number(argv[++i], o.timeout_ms)) return false;
    } else if (arg == "--watch" && has_value) {
      if (std::sscanf(argv[++i], "%d,%d,%u,%u", &o.region.x, &o.region.y, &o.region.width, &o.region.height) != 4)
        return false;
      if (o.region.width == 0 || o.region.height == 0) return false;
      o.watch = true;
    } else {
      o.keys.push_back(arg);
    }
  }
  return !o.keys.empty();
}

// The key symbol a KEY argument names: one character is its Latin-1 symbol,
// anything longer a symbol's name.
KeySym symbol_of(const std::string& key) {
  if (key.size() == 1) return static_cast<unsigned char>(key[0]);
  return XStringToKeysym(key.c_str());
}

bool press(Display* display, const std::string& key) {
  const KeySym symbol = symbol_of(key);
  const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
  if (code == 0) {
    std::fprintf(stderr, "x-keys: no key for \"%s\"\n", key.c_str());
    return false;
  }
  // A symbol that is not the key's plain one is its shifted one.
  const bool shift = XkbKeycodeToKeysym(display, code, 0, 0) != symbol;
  const KeyCode shift_code = XKeysymToKeycode(display, XK_Shift_L);
  if (shift) XTestFakeKeyEvent(display, shift_code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  if (shift) XTestFakeKeyEvent(display, shift_code, False, CurrentTime);
  XSync(display, False);
  return true;
}

// The region's pixels as the screen shows them now.
std::vector<unsigned long> grab(Display* display, const Region& r) {
  std::vector<unsigned long> pixels;
  XImage* image = XGetImage(display, DefaultRootWindow(display), r.x, r.y, r.width, r.height, AllPlanes, ZPixmap);
  if (!image) return pixels;
  pixels.reserve(static_cast<size_t>(r.width) * r.height);
  for (unsigned y = 0; y < r.height; ++y) {
    for (unsigned x = 0; x < r.width; ++x) pixels.push_back(XGetPixel(image, static_cast<int>(x), static_cast<int>(y)));
  }
  XDestroyImage(image);
  return pixels;
}

// Waits until the region has not changed for `settle_ms`; answers its pixels,
// or nothing when it kept changing until the deadline.
std::vector<unsigned long> settled(Display* display, const Options& o, Clock::time_point deadline) {
  std::vector<unsigned long> last = grab(display, o.region);
  auto still_since = Clock::now();
  while (Clock::now() < deadline) {
    if (ms_since(still_since) >= o.settle_ms) return last;
    sleep_ms(5);
    std::vector<unsigned long> now = grab(display, o.region);
    if (now != last) {
      last = std::move(now);
      still_since = Clock::now();
    }
  }
  return {};
}

// The picture kept in `path` (empty when there is none yet) and keeping one.
std::vector<unsigned long> read_picture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned long> pixels;
  for (unsigned long p = 0; in.read(reinterpret_cast<char*>(&p), sizeof p);) pixels.push_back(p);
  return pixels;
}

bool write_picture(const std::string& path, const std::vector<unsigned long>& pixels) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(pixels.data()),
            static_cast<std::streamsize>(pixels.size() * sizeof pixels[0]));
  return static_cast<bool>(out);
}

// Waits until the region is at rest: showing the resting picture kept in
// --rest, or, without one, holding still (which then is kept there). Answers
// its pixels, or nothing at the deadline.
std::vector<unsigned long> at_rest(Display* display, const Options& o, Clock::time_point deadline) {
  const std::vector<unsigned long> known = o.rest.empty() ? std::vector<unsigned long>{} : read_picture(o.rest);
  if (known.empty()) {
    std::vector<unsigned long> still = settled(display, o, deadline);
    if (!still.empty() && !o.rest.empty() && !write_picture(o.rest, still)) {
      std::fprintf(stderr, "x-keys: cannot write %s\n", o.rest.c_str());
      return {};
    }
    return still;
  }
  while (Clock::now() < deadline) {
    if (grab(display, o.region) == known) return known;
    sleep_ms(5);
  }
  return {};
}

// The mean brightness of a picture of the screen's 24-bit colours, 0 to 255.
double brightness(const std::vector<unsigned long>& pixels) {
  double sum = 0;
  for (const unsigned long p : pixels)
    sum += static_cast<double>(((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff)) / 3;
  return pixels.empty() ? 0 : sum / static_cast<double>(pixels.size());
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!read_options(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: x-keys [--delay MS] [--settle MS] [--rest FILE] [--watch X,Y,W,H] [--darken N | --lighten N] "
                 "[--timeout MS] "
                 "KEY...\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "x-keys: no display\n");
    return 1;
  }
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
    std::fprintf(stderr, "x-keys: the X server has no XTEST\n");
    return 1;
  }
  std::vector<unsigned long> before;
  if (o.watch) {
    before = at_rest(display, o, Clock::now() + std::chrono::milliseconds(o.timeout_ms));
    if (before.empty()) {
      std::fprintf(stderr, o.rest.empty() ? "x-keys: the watched region did not hold still\n"
                                          : "x-keys: the watched region did not come to its rest\n");
      return 3;
    }
  }
  Clock::time_point last_key;
  for (const std::string& key : o.keys) {
    last_key = Clock::now();
    if (!press(display, key)) return 1;
    if (&key != &o.keys.back() || !o.watch) sleep_ms(o.delay_ms);
  }
  int status = 0;
  if (o.watch) {
    status = 3;
    const double base = brightness(before);
    const auto change_deadline = last_key + std::chrono::milliseconds(o.timeout_ms);
    while (Clock::now() < change_deadline) {
      const double darker_by = base - brightness(grab(display, o.region));
      if ((o.lighten ? -darker_by : darker_by) > o.darken) {
        std::printf("%.1f\n", ms_since(last_key));
        status = 0;
        break;
      }
      sleep_ms(1);
    }
    if (status != 0) std::fprintf(stderr, "x-keys: the watched region did not change\n");
  }
  XCloseDisplay(display);
  return status;
}
