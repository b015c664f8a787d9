// Each index the lists and logs rely on is made at start and is the one their
// statements walk, on a generated shop that carries planner statistics.

#include <gtest/gtest.h>

#include "db/derived/list_indexes.h"
#include "db/mutasi.h"
#include "db/produk.h"
#include "db/stok.h"
#include "db/stok/stok_fixture.h"
#include "test_support/test_db.h"

namespace orven::db {
namespace {

// Captures the query plans behind the product list, the stock list and the movement log, and
// searches their text for the index each one must walk. The suite fills one large shop and gathers
// statistics before its first test; every fixture test opens on that shop, runs a list call
// through all_plans and matches fragments of SQLite's plan wording. ListIndexesMade stands apart
// on its own small database and covers only the making of the indexes.
class ListIndexes : public test::StokTest {
 protected:
  static void SetUpTestSuite() {
    shop_ = prepare_shop([](Db& db) {
      generate_shop(db, 3000);
      // Product ids run from 1 to 3000, matching the count generated above, and days from
      // 2021-01-01 to 1499 days later.
      db.exec(
          "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 20000) "
          "INSERT INTO stok_masuk (id_produk, qty, sumber, tanggal) "
          "SELECT 1 + x % 3000, 1 + x % 5, 'pembelian', date('2021-01-01', '+' || (x % 1500) || ' days') FROM n");
      db.exec(
          "INSERT INTO stok_keluar (id_produk, qty, sumber, tanggal) "
          "SELECT id_produk, 1, 'penjualan', tanggal || ' 10:00:00' FROM stok_masuk WHERE id % 2 = 0");
      // Must come after the bulk inserts, so that the statistics the planner weighs describe the
      // filled tables.
      db.exec("ANALYZE");
    });
  }
  static void TearDownTestSuite() { shop_.reset(); }
  ListIndexes() : StokTest(*shop_) {}

  static inline std::unique_ptr<test::PreparedDataFolder> shop_;

  std::string all_plans(const std::function<void()>& body) {
    std::string all;
    // The separator ends each statement's plan, so text from two plans doesn't run together.
    for (const std::string& p : plans(body)) all += p + "--\n";
    return all;
  }
};

TEST(ListIndexesMade, EveryStartMakesThemOnAFileThatLacksThem) {
  test::TestDb t;
  for (const char* name : {"idx_produk_aktif_nama", "idx_stok_masuk_kartu", "idx_stok_keluar_hari"}) {
    // Without IF EXISTS the drop fails on a missing name, so this also needs a fresh database to
    // hold all three.
    t.db().exec(std::string("DROP INDEX ") + name);
  }
  ensure_list_indexes(t.db());
  // The second call meets indexes that already exist and must leave them in place without an
  // error.
  ensure_list_indexes(t.db());
  EXPECT_EQ(t.db()
                .query("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name IN ('idx_produk_aktif_nama', "
                       "'idx_stok_masuk_kartu', 'idx_stok_keluar_hari')")
                .single_int64(),
            3);
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  // The search resumes one character past each match, so overlapping matches count too: "aa" is
  // found twice in "aaa".
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The page's ids come from an index alone; a key on the product row comes
// sorted from it, so the only sort left is that of the page's own rows.
TEST_F(ListIndexes, AFarProductPageSkipsIdsOnTheStatusAndSortIndex) {
  struct Case {
    const char* field;
    const char* index;
    // False where the ids need a sort of their own before the page's rows are sorted, which makes
    // two in the plan.
    bool sorted;
  };
  for (Case c :
       {Case{"nama_produk", "idx_produk_aktif_nama", true}, Case{"kode_produk", "idx_produk_aktif_kode", true},
        Case{"stok_dasar", "idx_produk_aktif_stok", true}, Case{"nama_kategori", "idx_produk_aktif_kategori", false}}) {
    for (const char* dir : {"asc", "desc"}) {
      // Page 10 of 250 skips 2,250 ids.
      ProdukListRequest request{10, 250, "", 0, c.field, dir, std::nullopt};
      std::string all = all_plans([&] { get_products_paginated(db_, request); });
      EXPECT_TRUE(has(all, std::string("USING COVERING INDEX ") + c.index + " (is_active=?)")) << all;
      EXPECT_EQ(occurrences(all, "USE TEMP B-TREE FOR ORDER BY"), c.sorted ? 1u : 2u) << all;
      // Full product rows are looked up by rowid, after the index has settled the ids.
      EXPECT_TRUE(has(all, "SEARCH p USING INTEGER PRIMARY KEY (rowid=?)")) << all;
    }
  }
}

TEST_F(ListIndexes, TheFirstPageCountsOnceFromAnIndex) {
  ProdukListRequest request{1, 250, "", 0, "nama_produk", "asc", std::nullopt};
  auto all = plans([&] { get_products_paginated(db_, request); });
  // One count, the check for units sharing a conversion, the rows.
  ASSERT_EQ(all.size(), 3u);
  // The index name is left open: any covering index that starts with the status will do.
  EXPECT_TRUE(has(all[0], "SEARCH p USING COVERING INDEX ")) << all[0];
  EXPECT_TRUE(has(all[0], " (is_active=?)")) << all[0];
}

// The price sort walks the kept price keys in order, within the status or
// across all of them; the unit check reads the kept shared-unit table.
TEST_F(ListIndexes, ThePriceSortWalksTheKeptPriceKeys) {
  struct Case {
    std::optional<std::string> status;
    const char* walk;
  };
  // No status and "discontinue" both fix is_active, so they search; "semua" has no status to fix
  // and scans an index without it.
  for (Case c : {Case{std::nullopt, "SEARCH h USING COVERING INDEX idx_urut_harga_produk_aktif (is_active=?)"},
                 Case{"discontinue", "SEARCH h USING COVERING INDEX idx_urut_harga_produk_aktif (is_active=?)"},
                 Case{"semua", "SCAN h USING COVERING INDEX idx_urut_harga_produk"}}) {
    for (const char* dir : {"asc", "desc"}) {
      ProdukListRequest request{5, 250, "", 0, "harga_jual", dir, c.status};
      std::string all = all_plans([&] { get_products_paginated(db_, request); });
      EXPECT_TRUE(has(all, c.walk)) << all;
      EXPECT_EQ(occurrences(all, "USE TEMP B-TREE FOR ORDER BY"), 1u) << all;
      EXPECT_TRUE(has(all, "SCAN k")) << all;
      // Scanning the unit table here would make each page's cost grow with all the units in the
      // shop.
      EXPECT_FALSE(has(all, "SCAN data_produk_satuan")) << all;
    }
  }
}

TEST_F(ListIndexes, AFarStockPageSkipsIdsOnTheCaseInsensitiveNameIndex) {
  // ASSERT_TRUE inside the lambda leaves only the lambda, so the plan checks below still run after
  // a failure.
  std::string all = all_plans([&] { ASSERT_TRUE(get_stock_list(db_, test::kAdmin, {"", std::nullopt, 12, 200})); });
  EXPECT_TRUE(has(all, "USING COVERING INDEX idx_produk_aktif_nama_nc (is_active=?)")) << all;
  EXPECT_EQ(occurrences(all, "USE TEMP B-TREE FOR ORDER BY"), 1u) << all;
}

TEST_F(ListIndexes, TheMovementLogOfAMonthSearchesBothDayIndexes) {
  MutasiStokRequest request;
  // March 2022 is days 424 to 454 of the seeded range, each hit 14 times by the 20,000 rows: 434
  // receipts, well past one page of 50.
  request.date_start = "2022-03-01";
  request.date_end = "2022-03-31";
  request.page = 1;
  request.limit = 50;
  std::string all = all_plans([&] { ASSERT_TRUE(list_stock_movements(db_, test::kAdmin, request)); });
  // Both bounds must appear, since a search with one would read all history on one side of the
  // month.
  EXPECT_TRUE(has(all, "SEARCH stok_masuk USING INDEX idx_stok_masuk_hari (<expr>>? AND <expr><?)")) << all;
  EXPECT_TRUE(has(all, "SEARCH stok_keluar USING INDEX idx_stok_keluar_hari (<expr>>? AND <expr><?)")) << all;
}

}  // namespace
}  // namespace orven::db
