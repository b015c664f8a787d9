/*
 * Checks how a wished window size and minimum are fitted to a screen's work area. The room is the
 * work area less the window frame; a maximized window takes all of it, another keeps its size up
 * to that limit, and a minimum larger than the room shrinks to it.
 */
#include "host/window_fit.h"

#include <gtest/gtest.h>

#include "host/config.h"

namespace orven::host {
namespace {

SizeWish main_window() {
  return {
      {kMainWindow.width, kMainWindow.height}, {kMainWindow.min_width, kMainWindow.min_height}, kMainWindow.maximized};
}

struct Case {
  const char* screen;
  Size work;
  Size frame;
  Size size;
  Size minimum;
};

TEST(WindowFit, TheMainWindowOpensAtItsScreensSizeAndNeverKeepsAMinimumLargerThanIt) {
  // With a 19 px title bar, 768 - 19 = 749 is left: the minimum height of 700 still fits, while
  // the minimum width of 1200 drops to 1024.
  const Case cases[] = {
      // A laptop screen narrower than the minimum: the minimum gives way to it.
      {"1024x768", {1024, 768}, {}, {1024, 768}, {1024, 700}},
      {"1024x768 under a 19 px title bar", {1024, 768}, {0, 19}, {1024, 749}, {1024, 700}},
      {"1366x768 with a panel", {1366, 740}, {2, 21}, {1364, 719}, {1200, 700}},
      {"800x600", {800, 600}, {}, {800, 600}, {800, 600}},
      {"1920x1080", {1920, 1040}, {}, {1920, 1040}, {1200, 700}},
  };
  for (const Case& c : cases) {
    const SizeWish fitted = fit_to_work_area(main_window(), c.work, c.frame);
    EXPECT_EQ(fitted.size.width, c.size.width) << c.screen;
    EXPECT_EQ(fitted.size.height, c.size.height) << c.screen;
    EXPECT_EQ(fitted.minimum.width, c.minimum.width) << c.screen;
    EXPECT_EQ(fitted.minimum.height, c.minimum.height) << c.screen;
    EXPECT_TRUE(fitted.maximized) << c.screen;
  }
}

TEST(WindowFit, AWindowNotMaximizedKeepsItsSizeWhereItFitsAndShrinksToTheScreenWhereNot) {
  const SizeWish display{{900, 600}, {480, 320}, false};
  const SizeWish wide = fit_to_work_area(display, {1600, 1000});
  EXPECT_EQ(wide.size.width, 900);
  EXPECT_EQ(wide.size.height, 600);
  EXPECT_EQ(wide.minimum.width, 480);
  // The frame takes 30 of the 480, so the height of 600 shrinks to 450; the minimum of 320 fits
  // and stays.
  const SizeWish small = fit_to_work_area(display, {800, 480}, {0, 30});
  EXPECT_EQ(small.size.width, 800);
  EXPECT_EQ(small.size.height, 450);
  EXPECT_EQ(small.minimum.height, 320);
  const SizeWish tiny = fit_to_work_area(display, {400, 300});
  EXPECT_EQ(tiny.size.width, 400);
  EXPECT_EQ(tiny.minimum.width, 400);
  EXPECT_EQ(tiny.minimum.height, 300);
}

TEST(WindowFit, AnUnknownWorkAreaLeavesTheWish) {
  // Zero means unknown here; fitting to it literally would leave a window of no size.
  const SizeWish fitted = fit_to_work_area(main_window(), {0, 0});
  EXPECT_EQ(fitted.size.width, kMainWindow.width);
  EXPECT_EQ(fitted.minimum.width, kMainWindow.min_width);
}

}  // namespace
}  // namespace orven::host
