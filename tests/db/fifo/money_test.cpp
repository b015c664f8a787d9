#include <gtest/gtest.h>

#include <limits>

#include "db/fifo.h"
#include "db/store/money.h"

namespace orven::db {
namespace {

constexpr std::int64_t kFifoMoneyMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kFifoMoneyMin = std::numeric_limits<std::int64_t>::min();

TEST(FifoMoney, ProrataShareRoundsHalfUpAndNeverOverflows) {
  struct Case {
    std::int64_t value, part, whole, expected;
  };
  const Case cases[] = {
      {10, 1, 3, 3},                                                 // (10 + 1) / 3
      {10, 2, 3, 7},                                                 // (20 + 1) / 3
      {6'000, 1, 6, 1'000},                                          // (6,000 + 3) / 6
      {25'000, 3, 10, 7'500},                                        // rest beyond a layer at its unit cost
      {10'000, 2, 4, 5'000},                                         // (20,000 + 2) / 4
      {5, 1, 2, 3},                                                  // exactly half goes up
      {1'000, 3, 10, 300},                                           // (3,000 + 5) / 10
      {7, 5, 0, 0},                                                  // no whole: nothing
      {7, 5, -2, 0},                                                 //
      {kFifoMoneyMax, kFifoMoneyMax, kFifoMoneyMax, kFifoMoneyMax},  // the product needs 127 bits
      {kFifoMoneyMax, 3, 2, kFifoMoneyMax},                          // more than the whole: saturated
      {kFifoMoneyMin, 3, 2, kFifoMoneyMin},                          //
      {-10, 1, 3, -3},                                               // truncation toward zero of (−10 + 1) / 3
  };
  for (const auto& c : cases) {
    EXPECT_EQ(prorata_share(c.value, c.part, c.whole), c.expected) << c.value << " " << c.part << "/" << c.whole;
  }
}

TEST(FifoMoney, ValueAtTheBuyingPriceDividesByTheSmallestUnitsConversion) {
  struct Case {
    UnitPrice price;
    std::int64_t qty, expected;
  };
  const Case cases[] = {
      {{60'000, 12}, 10, 50'000},  // (600,000 + 6) / 12: older data whose smallest unit is a box
      {{1'500, 1}, 4, 6'000},
      {{1'500, 0}, 4, 6'000},  // a conversion below 2 counts as 1
      {{1'500, -3}, 4, 6'000},
      {{100, 3}, 1, 33},  // (100 + 1) / 3
      {{100, 3}, 2, 67},  // (200 + 1) / 3
      {{0, 1}, 9, 0},
      {{kFifoMoneyMax, 1}, 2, kFifoMoneyMax},          // the product saturates instead of overflowing
      {{kFifoMoneyMax, 2}, 4, kFifoMoneyMax / 2 + 1},  // saturated, then halved half up
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.price.value_of(c.qty), c.expected) << c.price.harga_beli << "/" << c.price.konversi << " x" << c.qty;
  }
}

TEST(FifoMoney, UnplacedPartOfAReturnIsValuedAtTheLinesSnapshotCost) {
  // 5 units returned, 2 placed into layers: 3 of 5 units of 1 × 10,000 (a line of one box of 5).
  EXPECT_EQ(unplaced_return_cost(5, 2, 1, 10'000), 6'000);
  EXPECT_EQ(unplaced_return_cost(5, 5, 1, 10'000), 0);
  EXPECT_EQ(unplaced_return_cost(0, 0, 1, 10'000), 0);
  EXPECT_EQ(unplaced_return_cost(3, 0, 3, 1'000), 3'000);
}

TEST(FifoMoney, SaturatingArithmeticStopsAtTheLimits) {
  EXPECT_EQ(saturating_mul(kFifoMoneyMax, 2), kFifoMoneyMax);
  EXPECT_EQ(saturating_mul(kFifoMoneyMax, -2), kFifoMoneyMin);
  EXPECT_EQ(saturating_mul(3, 4), 12);
  EXPECT_EQ(saturating_add(kFifoMoneyMax, 1), kFifoMoneyMax);
  EXPECT_EQ(saturating_add(kFifoMoneyMin, -1), kFifoMoneyMin);
}

}  // namespace
}  // namespace orven::db
