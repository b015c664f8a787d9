// The counter's reads walk the indexes the schema made for them: the plans of
// the statements they really run, on a generated shop.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "db/derived/product_search.h"
#include "db/kasir.h"
#include "db/produk/produk_fixture.h"
#include "db/store/planner_statistics.h"
#include "test_support/short_search_lists.h"

namespace orven::db {
namespace {

class KasirIndexes : public test::ProdukTest {
 protected:
  static void SetUpTestSuite() {
    shop_ = prepare_shop([](Db& db) { generate_shop(db, 3000); });
  }
  static void TearDownTestSuite() { shop_.reset(); }
  KasirIndexes() : ProdukTest(*shop_) {}

  static inline std::unique_ptr<test::PreparedDataFolder> shop_;
};

TEST_F(KasirIndexes, AScannedCodeIsLookedUpOnTheCodeIndexes) {
  auto hit = plans([&] { (void)find_product_by_barcode(db_, "899000000123"); });
  ASSERT_EQ(hit.size(), 1u);
  EXPECT_TRUE(has(hit[0], "SEARCH ps USING INDEX idx_ps_kode (kode_produk=?)")) << hit[0];
  auto miss = plans([&] { (void)find_product_by_barcode(db_, "PRD-000123"); });
  ASSERT_EQ(miss.size(), 2u);
  // Either binary index on the product code serves it.
  EXPECT_TRUE(has(miss[1], "SEARCH p USING INDEX")) << miss[1];
  EXPECT_TRUE(has(miss[1], "kode_produk=?)")) << miss[1];
  // The units by product, through the product index or the one with the conversion.
  EXPECT_TRUE(has(miss[1], "USING INDEX idx_ps_produk")) << miss[1];
  // Only the three unit names may be read whole.
  for (const std::string& plan : miss) {
    for (const char* table : {"SCAN p", "SCAN ps", "SCAN m"}) EXPECT_FALSE(has(plan, table)) << plan;
  }
}

TEST_F(KasirIndexes, AProductsUnitsAreReadByProduct) {
  auto units = plans([&] { (void)get_product_units(db_, 42); });
  ASSERT_EQ(units.size(), 1u);
  EXPECT_TRUE(has(units[0], "USING INDEX idx_ps_produk")) << units[0];
}

// On a file that carries the planner's statistics, both searches walk a list
// in the answer's order: the whole list by its index (the search sorts
// nothing, the price check only the units of one name), or, for a text with
// grams, the word index in its own order, each entry reaching its product by
// its key, and sort only the few products walked; and they reach each listed
// product, its units and its barcodes by their keys.
TEST_F(KasirIndexes, TheSearchesWalkTheirListsInTheAnswersOrder) {
  refresh_planner_statistics(db_);
  db_.exec("ANALYZE");
  struct Case {
    const char* text;
    const char* walk;
    bool walks_grams;
    bool several_grams;
  };
  const std::vector<Case> cases = {{"123", "SEARCH l USING INTEGER PRIMARY KEY (rowid=?)", true, false},
                                   {"Produk 12", "SEARCH l USING INTEGER PRIMARY KEY (rowid=?)", true, true},
                                   {"12", "SEARCH l USING INTEGER PRIMARY KEY (rowid=?)", true, false},
                                   {"1", "l USING COVERING INDEX idx_cari_produk_urut", false, false},
                                   {"%", "l USING COVERING INDEX idx_cari_produk_urut", false, false}};
  for (const Case& c : cases) {
    for (bool price_check : {false, true}) {
      // The generated shop's lists are all short: walk them together as a
      // large shop's long lists are.
      test::ShortSearchLists lists(c.several_grams ? 0 : kProductSearchShortList);
      auto all = plans([&] {
        if (price_check)
          (void)query_cek_harga(db_, c.text);
        else
          (void)query_products(db_, c.text);
      });
      ASSERT_FALSE(all.empty()) << c.text;
      const std::string& plan = all.back();
      std::string label = std::string(price_check ? "price check " : "search ") + c.text + "\n" + plan;
      EXPECT_TRUE(has(plan, c.walk)) << label;
      EXPECT_TRUE(has(plan, "SEARCH p USING INTEGER PRIMARY KEY (rowid=?)")) << label;
      // The units by product, through the product index or the one with the conversion.
      EXPECT_TRUE(has(plan, "INDEX idx_ps_produk (id_produk=?)") ||
                  has(plan, "INDEX idx_ps_produk_konversi (id_produk=?)"))
          << label;
      EXPECT_EQ(has(plan, "USE TEMP B-TREE FOR ORDER BY"), c.walks_grams) << label;
      EXPECT_EQ(has(plan, "USE TEMP B-TREE FOR RIGHT PART OF ORDER BY"), price_check && !c.walks_grams) << label;
      EXPECT_FALSE(has(plan, "SCAN p")) << label;
      EXPECT_FALSE(has(plan, "SCAN ps")) << label;
      EXPECT_FALSE(has(plan, "SCAN x")) << label;
      if (c.walks_grams) {
        EXPECT_FALSE(has(plan, "SCAN l")) << label;
        bool walks = std::any_of(all.begin(), all.end(), [](const std::string& p) {
          return has(p, "SCAN t VIRTUAL TABLE INDEX") &&
                 has(p, "SEARCH c USING INDEX idx_cari_produk_kunci (kunci=?)") && !has(p, "TEMP B-TREE");
        });
        EXPECT_TRUE(walks) << label;
      }
    }
  }
}

TEST_F(KasirIndexes, TodaysFiguresReadOnlyTodaysSalesThroughTheDateIndex) {
  auto all = plans([&] { (void)get_today_stats(db_); });
  ASSERT_EQ(all.size(), 1u);
  EXPECT_TRUE(has(all[0], "USING INDEX idx_penjualan_tgl (<expr>=?)")) << all[0];
}

}  // namespace
}  // namespace orven::db
