// The stock card and the count's reference read reach the movement tables
// through their indexes, never by scanning them; the consistency check reads
// each product's quantities from their kept totals.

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

// The products come in storage order, never through a name index that would
// fetch each row from a random place; each product's movements are one seek
// of their kept totals, never a read of the movements themselves; only the
// disagreeing rows are sorted.
TEST_F(StokIndexes, TheConsistencyCheckScansProductsAndSeeksEachOnesKeptTotals) {
  for (int i = 0; i < 40; ++i) product("G-" + std::to_string(i), i % 3 == 0 ? "Gula" : "Teh", 0);
  std::string all = joined(plans([&] { check_stock_consistency(db_); }));
  EXPECT_TRUE(has(all, "SCAN p\n")) << all;
  EXPECT_TRUE(has(all, "SEARCH t USING INTEGER PRIMARY KEY (rowid=?)")) << all;
  EXPECT_TRUE(has(all, "USE TEMP B-TREE FOR ORDER BY")) << all;
  EXPECT_FALSE(has(all, "stok_masuk")) << all;
  EXPECT_FALSE(has(all, "stok_keluar")) << all;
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
