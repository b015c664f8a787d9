/*
 * Drives an EventHub directly, with no server around it: a page connects under a window label,
 * subscribes to event names, and pulls the frames queued for it one at a time. Most checks read
 * without waiting, so a frame has to be queued by the time the sending call returns. Waiting
 * readers are tested with a second thread that acts once the reader is blocked. Each test makes
 * its own hub, so subscriptions and queues never carry over.
 */
#include "host/events.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "test_support/eventually.h"

namespace orven::host {
namespace {

using namespace std::chrono_literals;

// The JSON of a data frame, or the name line of another frame.
Json take(EventHub& hub, const std::string& client) {
  // A zero wait gives a queued frame or nothing; "none" then stands for an empty queue, so tests
  // can compare it like any other answer.
  auto frame = hub.next_frame(client, 0ms);
  if (!frame) return Json("none");
  if (!frame->starts_with("data: ")) return Json(*frame);
  EXPECT_TRUE(frame->ends_with("\n\n"));
  // Six is the length of "data: "; the two newlines left at the end are whitespace to the parser.
  return Json::parse(frame->substr(6));
}

// A page connected and past its hello frame.
std::string page(EventHub& hub, const std::string& label) {
  std::string c = hub.connect(label, false);
  // Left in the queue, the hello frame would be the first thing `take` returns, ahead of the event
  // under test.
  hub.next_frame(c, 0ms);
  return c;
}

// Does `act` on another thread once a reader waits (for an hour) on the
// client's stream, and answers what the wait gave. A wait that `act` did not
// end fails the test and is ended by dropping the stream.
std::optional<std::string> frame_after(EventHub& hub, const std::string& client, const std::function<void()>& act) {
  std::thread other([&] {
    // Acting earlier could queue the frame before the reader blocks, and the wake-up itself would
    // go untested.
    EXPECT_TRUE(test::eventually([&] { return hub.readers_waiting() == 1; }));
    act();
    if (!test::eventually([&] { return hub.readers_waiting() == 0; })) {
      ADD_FAILURE() << "the waiting reader was not woken";
      // Without this the main thread would sit out its hour and never reach the join.
      hub.disconnect(client);
    }
  });
  auto frame = hub.next_frame(client, 1h);
  // The thread holds references to this call's arguments, so it must end before the function
  // returns.
  other.join();
  return frame;
}

TEST(Events, TheFirstFrameNamesTheClientAndWhetherAWindowShowsThePage) {
  EventHub hub;
  std::string c = hub.connect("main", true);
  EXPECT_EQ(c.size(), 32u);
  auto hello = hub.next_frame(c, 0ms);
  ASSERT_TRUE(hello);
  EXPECT_EQ(*hello, "event: hello\ndata: {\"client\":\"" + c + "\",\"label\":\"main\",\"native\":true}\n\n");
  EXPECT_NE(hub.connect("main", true), c);
}

TEST(Events, ArriveInOrderAtEveryListeningPageAndStopAfterUnlisten) {
  EventHub hub;
  std::string kasir = page(hub, "main");
  std::string display = page(hub, "customer_display");
  std::string idle = page(hub, "main");
  auto l1 = hub.listen(kasir, "cart-updated");
  auto l2 = hub.listen(display, "cart-updated");
  ASSERT_TRUE(l1 && l2);
  // All fifty are queued before the first read, so the order checked below is the queue's own. The
  // count has to stay within kMaxQueued, or the pages would be dropped before they read.
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(hub.emit("cart-updated", {{"n", i}}));
  for (int i = 0; i < 50; ++i) {
    Json got = take(hub, display);
    // The id is that of the receiving page's own subscription, not of the other page listening to
    // the same name.
    EXPECT_EQ(got, (Json{{"kind", "event"}, {"event", "cart-updated"}, {"id", *l2}, {"payload", {{"n", i}}}}));
    EXPECT_EQ(take(hub, kasir)["payload"]["n"], i);
  }
  EXPECT_EQ(take(hub, idle), "none");

  ASSERT_TRUE(hub.unlisten(display, "cart-updated", *l2));
  ASSERT_TRUE(hub.emit("cart-updated", 1));
  EXPECT_EQ(take(hub, display), "none");
  EXPECT_EQ(take(hub, kasir)["payload"], 1);
}

TEST(Events, EmitToReachesTheWindowsOfOneLabelOnly) {
  EventHub hub;
  std::string kasir = page(hub, "main");
  std::string display = page(hub, "customer_display");
  ASSERT_TRUE(hub.listen(kasir, "total"));
  ASSERT_TRUE(hub.listen(display, "total"));
  ASSERT_TRUE(hub.emit_to("customer_display", "total", 25000));
  EXPECT_EQ(take(hub, display)["payload"], 25000);
  EXPECT_EQ(take(hub, kasir), "none");
  // A label that no page has is no error: the call succeeds and nothing is queued elsewhere.
  ASSERT_TRUE(hub.emit_to("tidak_ada", "total", 1));
  EXPECT_EQ(take(hub, display), "none");
}

TEST(Events, ACloseRequestReachesOnlyThePagesOfItsLabelAndNoListener) {
  EventHub hub;
  std::string kasir = page(hub, "main");
  std::string display = page(hub, "customer_display");
  std::string second = page(hub, "customer_display");
  // Two pages listen to an event that happens to be named "close". A close request must not pass
  // for that event: it comes as a frame of its own, which `take` returns as raw text because it
  // does not begin with "data: ".
  ASSERT_TRUE(hub.listen(kasir, "close"));
  ASSERT_TRUE(hub.listen(display, "close"));
  EXPECT_TRUE(hub.has_pages("customer_display"));
  EXPECT_FALSE(hub.has_pages("other"));
  hub.close_pages("customer_display");
  EXPECT_EQ(take(hub, display), Json("event: close\ndata: {}\n\n"));
  EXPECT_EQ(take(hub, display), Json("none"));
  EXPECT_EQ(take(hub, second), Json("event: close\ndata: {}\n\n"));
  EXPECT_EQ(take(hub, kasir), Json("none"));
  hub.disconnect(display);
  hub.disconnect(second);
  // The page labelled "main" is still connected here, so the answer depends on the label and not
  // on whether the hub has pages at all.
  EXPECT_FALSE(hub.has_pages("customer_display"));
}

TEST(Events, OnlyThePageThatSubscribedCanEndItsSubscription) {
  EventHub hub;
  std::string a = page(hub, "main");
  std::string b = page(hub, "main");
  auto id = hub.listen(a, "x");
  ASSERT_TRUE(id);
  // Ending another page's subscription reports success yet changes nothing; the emit below shows
  // that the owner still receives.
  ASSERT_TRUE(hub.unlisten(b, "x", *id));
  ASSERT_TRUE(hub.emit("x", nullptr));
  EXPECT_EQ(take(hub, a)["event"], "x");
}

TEST(Events, RefusesBadNamesAndPagesWithoutAStream) {
  EventHub hub;
  std::string a = page(hub, "main");
  for (std::string bad : {"", "dua kata", "a.b", "<script>"}) {
    EXPECT_EQ(hub.listen(a, bad).error(),
              "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.")
        << bad;
    EXPECT_FALSE(hub.emit(bad, 1)) << bad;
  }
  // One name with all four permitted punctuation marks in it.
  EXPECT_TRUE(hub.listen(a, "tauri://x-y_z/1"));
  EXPECT_EQ(hub.listen("tidak-ada", "x").error(), "The event stream of this page is not connected");
  hub.disconnect(a);
  EXPECT_FALSE(hub.connected(a));
  // An id that was once valid is refused after its stream has gone, like one that never existed.
  EXPECT_FALSE(hub.listen(a, "x"));
}

TEST(Events, ChannelMessagesCarryTheirSequenceNumbers) {
  EventHub hub;
  std::string a = page(hub, "main");
  // Each channel counts from 0 by itself: sends to channels 3, 4 and 3 carry the indexes 0, 0 and
  // 1. No subscription is needed, since the client is addressed directly.
  ASSERT_TRUE(hub.channel_send(a, 3, {{"event", "Started"}}));
  ASSERT_TRUE(hub.channel_send(a, 4, {{"event", "Lain"}}));
  ASSERT_TRUE(hub.channel_send(a, 3, {{"event", "Finished"}}));
  EXPECT_EQ(take(hub, a),
            (Json{{"kind", "channel"}, {"channel", 3}, {"index", 0}, {"message", {{"event", "Started"}}}}));
  EXPECT_EQ(take(hub, a)["index"], 0);
  EXPECT_EQ(take(hub, a)["index"], 1);
  EXPECT_FALSE(hub.channel_send("tidak-ada", 3, 1));
}

TEST(Events, AWaitingStreamWakesForANewFrame) {
  EventHub hub;
  std::string a = page(hub, "main");
  ASSERT_TRUE(hub.listen(a, "x"));
  auto frame = frame_after(hub, a, [&] { (void)hub.emit("x", 7); });
  ASSERT_TRUE(frame);
  EXPECT_EQ(Json::parse(frame->substr(6))["payload"], 7);
}

TEST(Events, APageThatStopsReadingIsDroppedInsteadOfGrowingWithoutEnd) {
  EventHub hub;
  std::string a = page(hub, "main");
  ASSERT_TRUE(hub.listen(a, "x"));
  // The loop runs to kMaxQueued inclusive, one frame more than the limit. Every emit still
  // succeeds: a page that does not read is dropped without failing the sender.
  for (std::size_t i = 0; i <= EventHub::kMaxQueued; ++i) ASSERT_TRUE(hub.emit("x", i));
  EXPECT_FALSE(hub.connected(a));
  // The frames already queued go with the page.
  EXPECT_FALSE(hub.next_frame(a, 0ms));
}

}  // namespace
}  // namespace orven::host

namespace orven::host {
namespace {

TEST(Events, AQueueIsBoundedInBytesAsWellAsFrames) {
  EventHub hub;
  std::string a = page(hub, "main");
  ASSERT_TRUE(hub.listen(a, "x"));
  const std::string mib(1 << 20, 'x');
  // One frame more than the whole mebibytes in the limit: were it 8 MiB, i would run from 0 to 8
  // and send nine. This tests the byte limit only while that number stays below kMaxQueued.
  for (std::size_t i = 0; i <= EventHub::kMaxQueuedBytes / mib.size(); ++i) ASSERT_TRUE(hub.emit("x", mib));
  EXPECT_FALSE(hub.connected(a));
}

TEST(Events, AWindowLabelMustBeUtf8) {
  EXPECT_TRUE(valid_window_label("customer_display"));
  // C3 A9 is a complete two-byte UTF-8 sequence, while the bytes FF and FE occur nowhere in UTF-8.
  EXPECT_TRUE(valid_window_label("kasir-\xC3\xA9"));
  EXPECT_FALSE(valid_window_label("\xFF\xFE"));
  // Connecting never fails on the label itself.
  EventHub hub;
  std::string c = hub.connect("\xFF", false);
  EXPECT_TRUE(hub.connected(c));
  hub.disconnect(c);
  EXPECT_FALSE(hub.connected(c));
}

TEST(Events, AStreamOpenedAfterTheStopEndsAtOnce) {
  EventHub hub;
  hub.close_all();
  // A stopped hub stays stopped: connect still returns an id, but no stream stands behind it, so
  // the read below has nothing to wait for.
  std::string late = hub.connect("main", false);
  EXPECT_FALSE(hub.connected(late));
  EXPECT_FALSE(hub.next_frame(late, 60s));
}

TEST(Events, StoppingTheServerEndsEveryWaitingStream) {
  EventHub hub;
  std::string a = page(hub, "main");
  // An empty answer means the stream ended. It cannot come unnoticed from the helper's own
  // disconnect, because the helper records a failure before that.
  EXPECT_FALSE(frame_after(hub, a, [&] { hub.close_all(); }));
  EXPECT_FALSE(hub.connected(a));
}

}  // namespace
}  // namespace orven::host
