#include <gtest/gtest.h>

#include <vector>

#include "db/fifo.h"

namespace orven::db {
namespace {

using Layer = ReplayQueue::Layer;

std::vector<Layer> open_layers(const ReplayQueue& q) { return {q.layers().begin(), q.layers().end()}; }

TEST(ReplayQueue, PartialTakeKeepsTheRemainderOfTheFrontLayer) {
  ReplayQueue q;
  q.push(10, 1'000);
  auto taken = q.take(3, UnitPrice{});
  EXPECT_EQ(taken.nilai, 300);  // (1,000 × 3 + 5) / 10
  EXPECT_FALSE(taken.estimasi);
  EXPECT_EQ(open_layers(q), (std::vector<Layer>{{7, 700}}));
}

TEST(ReplayQueue, TakeAcrossLayersEmptiesWholeLayersAtTheirFullValue) {
  ReplayQueue q;
  q.push(3, 10);
  q.push(5, 1'000);
  auto taken = q.take(4, UnitPrice{});
  EXPECT_EQ(taken.nilai, 10 + 200);  // all of the first, (1,000 + 2) / 5 of the second
  EXPECT_EQ(open_layers(q), (std::vector<Layer>{{4, 800}}));
}

TEST(ReplayQueue, RestBeyondTheQueueIsCostedAtTheLastPushAndPaidOffByTheNextPush) {
  ReplayQueue q;
  q.push(10, 25'000);
  auto taken = q.take(13, UnitPrice{1, 1});
  EXPECT_EQ(taken.nilai, 32'500);  // 25,000 + (3 × 25,000 + 5) / 10
  EXPECT_TRUE(taken.estimasi);
  EXPECT_EQ(q.shortfall(), 3);
  EXPECT_TRUE(q.layers().empty());
}

TEST(ReplayQueue, ShortfallBeforeAnyPushIsCostedAtTheBuyingPriceThenPaidOff) {
  ReplayQueue q;
  EXPECT_EQ(q.take(4, UnitPrice{1'500, 1}).nilai, 6'000);
  EXPECT_EQ(q.shortfall(), 4);
  q.push(10, 20'000);
  EXPECT_EQ(q.shortfall(), 0);
  EXPECT_EQ(open_layers(q), (std::vector<Layer>{{6, 12'000}}));  // 20,000 − (20,000 × 4 + 5) / 10
}

TEST(ReplayQueue, LastPushedLayerIsRememberedBeforeItsPayOff) {
  ReplayQueue q;
  q.push(3, 9'000);
  q.take(3, UnitPrice{});
  EXPECT_EQ(q.take(3, UnitPrice{}).nilai, 9'000);  // empty queue: at the last push's 3,000 a unit
  EXPECT_EQ(q.shortfall(), 3);
  q.push(5, 10'000);  // pays off 3 units: its cost falls by (30,000 + 2) / 5 = 6,000
  EXPECT_EQ(open_layers(q), (std::vector<Layer>{{2, 4'000}}));
  q.take(2, UnitPrice{});
  EXPECT_EQ(q.take(5, UnitPrice{}).nilai, 10'000);  // at 10,000 / 5, not at the paid-off remainder
}

TEST(ReplayQueue, PushSmallerThanTheShortfallIsAbsorbedWhole) {
  ReplayQueue q;
  q.take(5, UnitPrice{100, 1});
  q.push(3, 900);
  EXPECT_TRUE(q.layers().empty());
  EXPECT_EQ(q.shortfall(), 2);
}

TEST(ReplayQueue, QuantitiesBelowOneChangeNothing) {
  ReplayQueue q;
  q.push(0, 500);
  q.push(-2, 500);
  EXPECT_TRUE(q.layers().empty());
  EXPECT_EQ(q.take(0, UnitPrice{100, 1}).nilai, 0);
  EXPECT_EQ(q.take(-1, UnitPrice{100, 1}).nilai, 0);
  EXPECT_EQ(q.shortfall(), 0);
  // No push happened, so a rest is still costed at the buying price.
  EXPECT_EQ(q.take(2, UnitPrice{100, 1}).nilai, 200);
}

TEST(ReplayQueue, QueueEmptiedAndRefilledManyTimesStartsAfreshEachTime) {
  ReplayQueue q;
  for (std::int64_t i = 1; i <= 1'000; ++i) {
    q.push(2, 2 * i);
    ASSERT_EQ(q.take(1, UnitPrice{}).nilai, i);
    ASSERT_EQ(q.take(1, UnitPrice{}).nilai, i);
    ASSERT_TRUE(q.layers().empty());
  }
  q.push(3, 9);
  EXPECT_EQ(open_layers(q), (std::vector<Layer>{{3, 9}}));
  EXPECT_EQ(q.shortfall(), 0);
}

TEST(ReplayQueue, QueueThatNeverRunsDryKeepsItsLayersInReceiptOrder) {
  ReplayQueue q;
  std::vector<Layer> expected;
  // Two receipts for every sale: the open layers pile up while the oldest go.
  for (std::int64_t i = 1; i <= 1'000; ++i) {
    q.push(1, i);
    if (i % 2 == 0) {
      ASSERT_EQ(q.take(1, UnitPrice{}).nilai, i / 2);
    }
  }
  for (std::int64_t i = 501; i <= 1'000; ++i) expected.push_back({1, i});
  EXPECT_EQ(open_layers(q), expected);
  // A take across every open layer and beyond empties it and owes the rest.
  auto taken = q.take(502, UnitPrice{});
  EXPECT_EQ(taken.nilai, (501 + 1'000) * 500 / 2 + 2 * 1'000);
  EXPECT_TRUE(taken.estimasi);
  EXPECT_TRUE(q.layers().empty());
  EXPECT_EQ(q.shortfall(), 2);
}

TEST(ReplayQueue, ResetForgetsLayersShortfallAndLastPush) {
  ReplayQueue q;
  q.push(4, 400);
  q.take(6, UnitPrice{});
  q.reset();
  q.push(5, 50);
  EXPECT_EQ(open_layers(q), (std::vector<Layer>{{5, 50}}));  // no old shortfall to pay off
  q.reset();
  EXPECT_EQ(q.take(2, UnitPrice{70, 1}).nilai, 140);  // at the buying price: no push since the reset
}

}  // namespace
}  // namespace orven::db
