// The stock card and the count's reference read reach the movement tables
// through their indexes, never by scanning them; the consistency sums read
// each table once, from an index that holds every quantity.

#include <gtest/gtest.h>

#include <sstream>

#include "db/stok.h"
#include "db/stok/stok_fixture.h"

namespace orven::db {
namespace {

class StokIndexes : public test::StokTest {
 protected:
  static std::string joined(const std::vector<std::string>& plans) {
    std::string all;
    for (const auto& p : plans) all += p;
    return all;
  }
};

TEST_F(StokIndexes, TheCardSearchesBothMovementTablesByProductAndDay) {
  std::int64_t id = product("G-01", "Gula", 0);
  std::string all =
      joined(plans([&] { ASSERT_TRUE(load_stock_card(db_, test::kAdmin, id, "2025-03-01", "2025-03-31")); }));
  std::istringstream lines(all);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_NE(line.rfind("SCAN stok_", 0), 0u) << line << "\n" << all;
  }
  for (const char* table : {"stok_masuk", "stok_keluar"}) {
    std::string index = std::string("idx_") + table + "_kartu";
    EXPECT_TRUE(
        has(all, "SEARCH " + std::string(table) + " USING COVERING INDEX " + index + " (id_produk=? AND <expr><?)"))
        << all;
    EXPECT_TRUE(
        has(all, "SEARCH " + std::string(table) + " USING INDEX " + index + " (id_produk=? AND <expr>>? AND <expr><?)"))
        << all;
  }
}

TEST_F(StokIndexes, TheConsistencySumsReadEachMovementTableOnceFromItsCoveringIndex) {
  product("G-01", "Gula", 0);
  std::string all = joined(plans([&] { check_stock_consistency(db_); }));
  EXPECT_TRUE(has(all, "SCAN stok_masuk USING COVERING INDEX idx_stok_masuk_kartu")) << all;
  EXPECT_TRUE(has(all, "SCAN stok_keluar USING COVERING INDEX idx_stok_keluar_kartu")) << all;
  EXPECT_FALSE(has(all, "CORRELATED")) << all;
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
