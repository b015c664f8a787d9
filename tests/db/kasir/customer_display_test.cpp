/*
 * Checks how the customer display window is placed, opened and closed, using a fake window layer
 * in place of a real desktop. Two helpers are tested alone first: the choice of a monitor and the
 * division of its size by its scale. The other tests set up the fake, call the open or close
 * function, then look at the log of calls and the last window request. Opening runs in a fixed
 * order: close a display that is already open, read the monitors, build, show. A refused close or
 * show does not stop it, but a failure to read the monitors or to build does.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/kasir.h"
#include "db/kasir/monitor_choice.h"

namespace orven::db {
namespace {

using namespace std::chrono_literals;

// expected is an index into monitors, and unset when no second monitor is found; what is printed
// if the case fails.
struct ChoiceCase {
  const char* what;
  std::vector<Monitor> monitors;
  std::optional<Monitor> primary;
  std::optional<std::size_t> expected;
};

TEST(CustomerDisplay, ChoosesTheFirstMonitorThatIsNotThePrimaryOne) {
  const Monitor at_origin{1920, 1080, 0, 0, 1.0};
  const Monitor right{1280, 1024, 1920, 0, 1.0};
  const Monitor left{1366, 768, -1366, 0, 1.0};
  const Monitor below{1920, 1080, 0, 1080, 1.0};
  // With a known primary the choice is the first monitor that differs from it, even one at (0,0).
  // With an unknown primary the position (0,0) stands in for it, so {at_origin, left, right} gives
  // 1 and two monitors at (0,0) give nothing.
  const std::vector<ChoiceCase> cases = {
      {"primary known, second to the right", {at_origin, right}, at_origin, 1},
      {"primary known, second at a negative x", {at_origin, left}, at_origin, 1},
      {"primary is listed second", {right, at_origin}, at_origin, 0},
      {"primary away from the origin, other at (0,0)", {right, at_origin}, right, 1},
      {"first of several others", {at_origin, below, right}, at_origin, 1},
      {"primary known, only itself", {at_origin}, at_origin, std::nullopt},
      {"primary unknown, first not at (0,0)", {at_origin, left, right}, std::nullopt, 1},
      {"primary unknown, only (0,0)", {at_origin}, std::nullopt, std::nullopt},
      {"primary unknown, two at (0,0)", {at_origin, at_origin}, std::nullopt, std::nullopt},
      {"no monitor", {}, std::nullopt, std::nullopt},
      {"no monitor, primary known", {}, at_origin, std::nullopt},
  };
  for (const ChoiceCase& c : cases) {
    EXPECT_EQ(choose_display_monitor(c.monitors, c.primary), c.expected) << c.what;
  }
}

TEST(CustomerDisplay, LogicalSizeIsThePhysicalSizeDividedByTheScale) {
  EXPECT_EQ(logical_size({3840, 2160, 1920, 0, 2.0}).width, 1920);
  EXPECT_EQ(logical_size({3840, 2160, 1920, 0, 2.0}).height, 1080);
  EXPECT_EQ(logical_size({1920, 1080, 0, 0, 1.0}).width, 1920);
  // 1920 / 1.5 = 1280, compared with a tolerance because the scale is a fraction.
  EXPECT_DOUBLE_EQ(logical_size({1920, 1080, 0, 0, 1.5}).width, 1280);
}

// A window layer that records what it was asked and fails where told to.
class FakeWindows : public Windows {
 public:
  bool is_native = true;
  std::vector<Monitor> monitor_list;
  std::optional<Monitor> primary;
  // An empty error text means the call succeeds; any other text makes it fail with exactly that
  // text.
  std::string monitors_error;
  std::string build_error;
  std::string close_error;
  // Set by a successful build and cleared by a successful close, so exists() follows what the code
  // under test has done.
  bool display_open = false;
  std::vector<std::string> calls;
  std::optional<WindowRequest> built;

  bool native() const override { return is_native; }
  // Not written to the log, so a test that expects no calls still passes when only this was asked.
  bool exists(std::string_view label) override { return label == "customer_display" && display_open; }
  // Logs the request before it can fail, so refused closes show up too. A refusal leaves the
  // display open.
  Status close(std::string_view label) override {
    calls.push_back("close " + std::string(label));
    if (!close_error.empty()) return fail(close_error);
    display_open = false;
    return ok();
  }
  Result<std::vector<Monitor>> monitors() override {
    calls.push_back("monitors");
    if (!monitors_error.empty()) return fail(monitors_error);
    return monitor_list;
  }
  std::optional<Monitor> primary_monitor() override { return primary; }
  // On failure neither built nor display_open changes, so built holds only requests that
  // succeeded.
  Status build(const WindowRequest& wanted) override {
    calls.push_back("build " + wanted.label);
    if (!build_error.empty()) return fail(build_error);
    built = wanted;
    display_open = true;
    return ok();
  }
  // Fails every time, so each successful open in these tests has also survived a refused show.
  Status show(std::string_view label) override {
    calls.push_back("show " + std::string(label));
    return fail("show refused");
  }
};

TEST(CustomerDisplay, OneMonitorGivesAnOrdinaryCentredWindow) {
  FakeWindows w;
  w.monitor_list = {{1920, 1080, 0, 0, 1.0}};
  w.primary = w.monitor_list[0];
  // A window that refuses to show itself still counts as opened.
  ASSERT_TRUE(open_customer_display(w, 0ms));
  // Must be fatal, since the next line reads through the optional.
  ASSERT_TRUE(w.built);
  const WindowRequest& s = *w.built;
  EXPECT_EQ(s.label, "customer_display");
  EXPECT_EQ(s.path, "/customer-display");
  EXPECT_EQ(s.title, "Customer Display");
  EXPECT_TRUE(s.resizable);
  EXPECT_TRUE(s.decorated);
  EXPECT_FALSE(s.skip_taskbar);
  // No position is asked for, which leaves the placing to the centring of the window.
  EXPECT_FALSE(s.x);
  EXPECT_EQ(s.width, 900);
  EXPECT_EQ(s.height, 600);
  EXPECT_EQ(s.min_width, 480);
  EXPECT_EQ(s.min_height, 320);
  EXPECT_FALSE(s.fullscreen_on);
  EXPECT_EQ(w.calls, (std::vector<std::string>{"monitors", "build customer_display", "show customer_display"}));
}

TEST(CustomerDisplay, ASecondMonitorAtScaleTwoGetsAFullscreenFramelessWindowOfHalfItsPixels) {
  FakeWindows w;
  // The second monitor lies left of the primary, so its x is negative, and its scale differs from
  // that of the first.
  w.monitor_list = {{1920, 1080, 0, 0, 1.0}, {3840, 2160, -1920, 0, 2.0}};
  w.primary = w.monitor_list[0];
  ASSERT_TRUE(open_customer_display(w, 0ms));
  const WindowRequest& s = *w.built;
  EXPECT_FALSE(s.resizable);
  EXPECT_FALSE(s.decorated);
  EXPECT_TRUE(s.skip_taskbar);
  // The position is passed on as the monitor reports it: dividing it by the scale would give -960.
  // Only the size is divided, 3840 / 2 = 1920 and 2160 / 2 = 1080.
  EXPECT_EQ(s.x, -1920);
  EXPECT_EQ(s.y, 0);
  EXPECT_EQ(s.width, 1920);
  EXPECT_EQ(s.height, 1080);
  EXPECT_FALSE(s.min_width);
  // The index of the chosen monitor in the list, not a yes or no.
  EXPECT_EQ(s.fullscreen_on, 1u);
}

TEST(CustomerDisplay, AnOpenDisplayIsClosedAndBuiltAgainEvenWhenItRefusesToClose) {
  FakeWindows w;
  w.monitor_list = {{1920, 1080, 0, 0, 1.0}};
  w.display_open = true;
  w.close_error = "refused";
  ASSERT_TRUE(open_customer_display(w, 0ms));
  // The refused close is logged first, and the rest of the sequence runs as if it had worked.
  EXPECT_EQ(w.calls, (std::vector<std::string>{"close customer_display", "monitors", "build customer_display",
                                               "show customer_display"}));
}

TEST(CustomerDisplay, FailuresCarryTheToolkitTextBehindTheMessageOfTheCase) {
  FakeWindows unreadable;
  unreadable.monitors_error = "no display";
  auto r = open_customer_display(unreadable, 0ms);
  ASSERT_FALSE(r);
  // The text comes through without a prefix here, and the log ends at "monitors", so no window was
  // attempted.
  EXPECT_EQ(r.error(), "no display");
  EXPECT_EQ(unreadable.calls, std::vector<std::string>{"monitors"});

  FakeWindows second;
  // No primary is set, so the monitor at x 1920 is chosen for not being at (0,0). That selects the
  // message about the second monitor.
  second.monitor_list = {{1920, 1080, 0, 0, 1.0}, {1920, 1080, 1920, 0, 1.0}};
  second.build_error = "boom";
  r = open_customer_display(second, 0ms);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Gagal buka customer display di monitor kedua: boom");

  FakeWindows single;
  single.monitor_list = {{1920, 1080, 0, 0, 1.0}};
  single.build_error = "boom";
  r = open_customer_display(single, 0ms);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Gagal buka customer display: boom");
  // After a failed build there is no window, so show must not be called.
  EXPECT_EQ(single.calls, (std::vector<std::string>{"monitors", "build customer_display"}));
}

TEST(CustomerDisplay, CloseAnswersNothingWithoutADisplayAndPassesOnARefusal) {
  FakeWindows none;
  EXPECT_TRUE(close_customer_display(none));
  EXPECT_TRUE(none.calls.empty());

  FakeWindows open;
  open.display_open = true;
  EXPECT_TRUE(close_customer_display(open));
  EXPECT_EQ(open.calls, std::vector<std::string>{"close customer_display"});

  FakeWindows stubborn;
  stubborn.display_open = true;
  // Closing hands the refusal back unchanged, whereas opening ignores the same refusal.
  stubborn.close_error = "still here";
  auto r = close_customer_display(stubborn);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "still here");
}

}  // namespace
}  // namespace orven::db
