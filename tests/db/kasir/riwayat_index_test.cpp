// The history reads walk the indexes: the created_at index for the range, the
// line index for one sale's lines, the return date index for the returns.

#include <gtest/gtest.h>

#include "db/kasir.h"
#include "db/produk/produk_fixture.h"
#include "db/retur.h"

namespace orven::db {
namespace {

// The program gathers no statistics, so the planner sees the shop as it is here.
class RiwayatIndexes : public test::ProdukTest {
 protected:
  static void SetUpTestSuite() {
    shop_ = prepare_shop([](Db& db) {
      generate_shop(db, 300);
      db.exec(
          "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 2000) "
          "INSERT INTO penjualan (id_penjualan, total_item, total_harga, id_user, status, created_at) "
          "SELECT printf('INV-%06d', x), 1, 1000, 1 + x % 3, CASE WHEN x % 10 = 0 THEN 'void' ELSE 'selesai' END, "
          "datetime('2025-01-01', '+' || (x * 37) || ' minutes') FROM n");
      db.exec(
          "INSERT INTO penjualan_detail (id_penjualan, id_produk, id_satuan, harga_jual, jumlah, subtotal) "
          "SELECT id_penjualan, 1 + rowid % 300, 1, 1000, 1, 1000 FROM penjualan");
    });
  }
  static void TearDownTestSuite() { shop_.reset(); }
  RiwayatIndexes() : ProdukTest(*shop_) {}

  static inline std::unique_ptr<test::PreparedDataFolder> shop_;
  // The sales of the range are searched on created_at: by its own index, or
  // by the status-and-time index where a status is asked for.
  static void searched_by_time(const std::vector<std::string>& all) {
    for (const std::string& plan : all) {
      EXPECT_TRUE(has(plan, "INDEX idx_penjualan_created (created_at>? AND created_at<?)") ||
                  has(plan, "INDEX idx_penjualan_status_created (status=? AND created_at>? AND created_at<?)") ||
                  has(plan, "INDEX idx_penjualan_status_created (ANY(status) AND created_at>? AND created_at<?)"))
          << plan;
      EXPECT_FALSE(has(plan, "SCAN")) << plan;
    }
  }
};

TEST_F(RiwayatIndexes, TheListAndSummaryReadTheRangeThroughTheDateIndex) {
  for (std::optional<std::string> status :
       {std::optional<std::string>(), std::optional<std::string>("selesai"), std::optional<std::string>("void")}) {
    for (std::optional<std::int64_t> id_user : {std::optional<std::int64_t>(), std::optional<std::int64_t>(2)}) {
      auto all = plans([&] {
        (void)get_penjualan_paginated(db_, {"2025-01-05", "2025-01-06", status, id_user}, "desc", 1, 100);
      });
      ASSERT_EQ(all.size(), 3u);
      searched_by_time(all);
    }
  }
  for (std::optional<std::int64_t> id_user : {std::optional<std::int64_t>(), std::optional<std::int64_t>(2)}) {
    auto all = plans([&] { (void)get_penjualan_summary(db_, "2025-01-05", "2025-01-06", id_user); });
    ASSERT_EQ(all.size(), 1u);
    searched_by_time(all);
  }
}

TEST_F(RiwayatIndexes, TheLineReadsFindTheSaleByTheLineIndex) {
  auto all = plans([&] {
    (void)get_penjualan_detail_by_id(db_, "INV-000042");
    (void)get_penjualan_details(db_, "INV-000042");
    (void)get_penjualan_detail_full(db_, "INV-000042");
  });
  ASSERT_EQ(all.size(), 5u);
  for (std::size_t i : {0u, 1u, 3u}) {
    EXPECT_TRUE(has(all[i], "USING INDEX idx_penjualan_detail_penjualan (id_penjualan=?)")) << all[i];
  }
}

TEST_F(RiwayatIndexes, TheReturnListReadsTheRangeThroughTheReturnDateIndex) {
  db_.exec("INSERT INTO users (id, name, email, password, level, is_active) VALUES (900, 'A', 'a@t', 'x', 1, 1)");
  db_.exec(
      "INSERT INTO retur_penjualan (no_retur, id_penjualan, total_refund, id_user, status, created_at) "
      "SELECT 'RTR-' || id_penjualan, id_penjualan, 1000, 900, 'selesai', created_at FROM penjualan "
      "WHERE rowid % 7 = 0");
  ReturListRequest request{"2025-01-05", "2025-01-20", "00", "selesai", 1, 20};
  auto all = plans([&] { (void)list_returns(db_, 900, request); });
  ASSERT_EQ(all.size(), 4u);  // the Admin check, the count, the refunds, the page
  for (std::size_t i = 1; i < all.size(); ++i) {
    EXPECT_TRUE(has(all[i], "USING INDEX idx_retur_penjualan_tgl (created_at>? AND created_at<?)")) << all[i];
  }
}

}  // namespace
}  // namespace orven::db
