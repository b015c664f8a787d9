// The customer display's window: opened on a second monitor when there is
// one, else as an ordinary window; always rebuilt, never reused.

#include <chrono>
#include <thread>

#include "base/log.h"
#include "db/kasir.h"
#include "db/kasir/monitor_choice.h"

namespace orven::db {
namespace {

// The label is the window's identity: exists, close, build and show all go by it, so opening and
// closing must share this one value.
constexpr std::string_view kLabel = "customer_display";
constexpr std::string_view kPath = "/customer-display";
constexpr std::string_view kTitle = "Customer Display";
// The wait used by the command; open_customer_display takes it as a parameter, so another caller
// can pass its own.
constexpr auto kClosePause = std::chrono::milliseconds(200);

// What both variants share. Building on it keeps the label the same whichever monitor is chosen,
// so a later close finds the window.
WindowRequest display_window() {
  WindowRequest wanted;
  wanted.label = kLabel;
  wanted.path = kPath;
  wanted.title = kTitle;
  return wanted;
}

// The position is passed on as the monitor reports it, while the size first goes through
// logical_size. The casts affect only the log line.
WindowRequest second_monitor_window(const Monitor& m, std::size_t index) {
  LogicalSize size = logical_size(m);
  log::debug(kKasirLog, "✅ Customer display → Monitor kedua: {}x{} at ({}, {})", static_cast<long long>(size.width),
             static_cast<long long>(size.height), m.x, m.y);
  WindowRequest wanted = display_window();
  wanted.resizable = false;
  wanted.decorated = false;
  wanted.skip_taskbar = true;
  wanted.x = m.x;
  wanted.y = m.y;
  wanted.width = size.width;
  wanted.height = size.height;
  // This is the monitor's place in the list the caller fetched, so it has meaning only against
  // that same list.
  wanted.fullscreen_on = index;
  return wanted;
}

// Sets no position and leaves resizing and decoration at the request's defaults, but adds a
// minimum size.
WindowRequest ordinary_window() {
  log::debug(kKasirLog, "⚠️  Hanya 1 monitor — customer display dibuka sebagai jendela biasa");
  WindowRequest wanted = display_window();
  wanted.width = kDisplayWidth;
  wanted.height = kDisplayHeight;
  wanted.min_width = kDisplayMinWidth;
  wanted.min_height = kDisplayMinHeight;
  return wanted;
}

}  // namespace

Status open_customer_display(Windows& windows, std::chrono::milliseconds close_pause) {
  if (windows.exists(kLabel)) {
    // The old window's refusal does not stop the new one.
    (void)windows.close(kLabel);
    // Gives the old window time to go before another with the same label is built. Nothing waits
    // when no window was open.
    std::this_thread::sleep_for(close_pause);
  }
  // By now the old window has been told to close, so a failure here can leave the customer without
  // a display.
  ORVEN_TRY(std::vector<Monitor> monitors, windows.monitors());
  log::debug(kKasirLog, "🖥️  Available monitors: {}", monitors.size());
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const Monitor& m = monitors[i];
    log::debug(kKasirLog, "  Monitor {}: {}x{} at ({}, {}) scale {}", i, m.width, m.height, m.x, m.y, m.scale);
  }
  // The result is an index into monitors, used below both to pick the monitor and to name it in
  // the request; none leads to the ordinary window.
  std::optional<std::size_t> target = choose_display_monitor(monitors, windows.primary_monitor());
  if (target) {
    if (auto built = windows.build(second_monitor_window(monitors[*target], *target)); !built)
      return fail("Gagal buka customer display di monitor kedua: " + built.error());
  } else {
    if (auto built = windows.build(ordinary_window()); !built)
      return fail("Gagal buka customer display: " + built.error());
  }
  // A window that does not show itself is still open: nothing to report.
  (void)windows.show(kLabel);
  log::debug(kKasirLog, "✅ Customer display berhasil dibuka");
  return ok();
}

Status close_customer_display(Windows& windows) {
  // Closing when nothing is open counts as success, so the command can be repeated.
  if (!windows.exists(kLabel)) return ok();
  // Here a refused close is the caller's answer, while in opening it is ignored.
  ORVEN_CHECK(windows.close(kLabel));
  log::debug(kKasirLog, "✅ Customer display ditutup");
  return ok();
}

namespace {

// Without a native window host this is a success with an empty answer, and nothing is opened.
Result<Json> open_customer_display_command(const Args& /*args*/, const CommandContext& ctx) {
  // In a browser the page opens the display's tab itself.
  if (!ctx.windows || !ctx.windows->native()) return Json();
  ORVEN_CHECK(open_customer_display(*ctx.windows, kClosePause));
  return Json();
}

Result<Json> close_customer_display_command(const Args& /*args*/, const CommandContext& ctx) {
  if (!ctx.windows) return Json();
  ORVEN_CHECK(close_customer_display(*ctx.windows));
  return Json();
}

constexpr CommandRow kCustomerDisplayCommands[] = {
    {"open_customer_display", open_customer_display_command, Access::SignedIn},
    {"close_customer_display", close_customer_display_command, Access::SignedIn},
};

}  // namespace

std::span<const CommandRow> customer_display_commands() { return kCustomerDisplayCommands; }

}  // namespace orven::db
