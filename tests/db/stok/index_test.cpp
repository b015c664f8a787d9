// The stock card, the consistency sums and the count's reference read reach
// the movement tables through their indexes, never by scanning them.

#include <gtest/gtest.h>

#include <sstream>

#include "db/stok.h"
#include "db/stok/stok_fixture.h"

namespace orven::db {
namespace {

class StokIndexes : public test::StokTest {
 protected:
  // Neither movement table (aliased m and k in the consistency sums) is ever
  // scanned; both are searched through their product index.
  static void expect_product_search(const std::vector<std::string>& plans) {
    std::string all;
    for (const auto& p : plans) all += p;
    std::istringstream lines(all);
    for (std::string line; std::getline(lines, line);) {
      for (const char* table : {"stok_masuk", "stok_keluar", "m", "k"}) {
        std::string scan = std::string("SCAN ") + table;
        EXPECT_FALSE(line == scan || line.rfind(scan + " ", 0) == 0) << line << "\n" << all;
      }
    }
    EXPECT_TRUE(has(all, "SEARCH stok_masuk USING INDEX idx_stok_masuk_produk (id_produk=?)") ||
                has(all, "SEARCH m USING INDEX idx_stok_masuk_produk (id_produk=?)"))
        << all;
    EXPECT_TRUE(has(all, "SEARCH stok_keluar USING INDEX idx_stok_keluar_produk (id_produk=?)") ||
                has(all, "SEARCH k USING INDEX idx_stok_keluar_produk (id_produk=?)"))
        << all;
  }
};

TEST_F(StokIndexes, TheCardSearchesBothMovementTablesByProduct) {
  std::int64_t id = product("G-01", "Gula", 0);
  expect_product_search(
      plans([&] { ASSERT_TRUE(load_stock_card(db_, test::kAdmin, id, "2025-03-01", "2025-03-31")); }));
}

TEST_F(StokIndexes, TheConsistencySumsSearchBothMovementTablesByProduct) {
  product("G-01", "Gula", 0);
  expect_product_search(plans([&] { check_stock_consistency(db_); }));
}

TEST_F(StokIndexes, TheCountsReferenceReadUsesTheReferenceIndexes) {
  std::int64_t id = product("G-01", "Gula", 0);
  auto all = plans([&] { ASSERT_TRUE(post_stock_count(db_, test::kAdmin, {{id, 0}}, std::nullopt)); });
  // The one statement that reads both movement tables is the reference read.
  std::vector<std::string> reads;
  for (const auto& p : all) {
    if (has(p, "stok_masuk") && has(p, "stok_keluar")) reads.push_back(p);
  }
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_TRUE(has(reads[0], "SEARCH stok_masuk USING COVERING INDEX idx_stok_masuk_ref")) << reads[0];
  EXPECT_TRUE(has(reads[0], "SEARCH stok_keluar USING COVERING INDEX idx_stok_keluar_ref")) << reads[0];
}

}  // namespace
}  // namespace orven::db
