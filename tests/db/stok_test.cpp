#include "db/stok.h"

#include <gtest/gtest.h>

#include "support/test_db.h"

namespace orven::db {
namespace {

TEST(Stok, StockChangesByDeltaAndAMissingProductReadsAsNone) {
  test::TestDb t;
  Db& db = t.db();
  auto p = test::add_product(db, "P1", "Gula", 5);
  add_base_stock(db, p, -8);
  EXPECT_EQ(read_base_stock(db, p), -3);
  add_base_stock(db, p, 10);
  EXPECT_EQ(read_base_stock(db, p), 7);
  add_base_stock(db, 999, 4);  // changes nothing, fails nothing
  EXPECT_EQ(read_base_stock(db, 999), std::nullopt);
}

}  // namespace
}  // namespace orven::db
