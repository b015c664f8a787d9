// The counter's reads walk the indexes the schema made for them: the plans of
// the statements they really run, on a generated shop.

#include <gtest/gtest.h>

#include "db/kasir.h"
#include "db/produk/produk_fixture.h"

namespace orven::db {
namespace {

class KasirIndexes : public test::ProdukTest {
 protected:
  KasirIndexes() { generate_shop(3000); }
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

TEST_F(KasirIndexes, TheSearchesScanProductsAndReachTheirUnitsByProduct) {
  for (auto search : {std::function<void()>([&] { (void)query_products(db_, "123"); }),
                      std::function<void()>([&] { (void)query_cek_harga(db_, "123"); })}) {
    auto all = plans(search);
    ASSERT_EQ(all.size(), 1u);
    // The products are read once: the table, or the active ones through a
    // status index.
    EXPECT_TRUE(has(all[0], "SCAN p") || has(all[0], "SEARCH p USING INDEX idx_produk_aktif_")) << all[0];
    EXPECT_TRUE(has(all[0], "USING INDEX idx_ps_produk")) << all[0];
    EXPECT_FALSE(has(all[0], "SCAN ps")) << all[0];
    EXPECT_TRUE(has(all[0], "LIST SUBQUERY")) << all[0] << "the barcodes are matched in one pass";
    EXPECT_FALSE(has(all[0], "SCAN m")) << all[0];
  }
  auto units = plans([&] { (void)get_product_units(db_, 42); });
  ASSERT_EQ(units.size(), 1u);
  EXPECT_TRUE(has(units[0], "USING INDEX idx_ps_produk")) << units[0];
}

TEST_F(KasirIndexes, TodaysFiguresReadOnlyTodaysSalesThroughTheDateIndex) {
  auto all = plans([&] { (void)get_today_stats(db_); });
  ASSERT_EQ(all.size(), 1u);
  EXPECT_TRUE(has(all[0], "USING INDEX idx_penjualan_tgl (<expr>=?)")) << all[0];
}

}  // namespace
}  // namespace orven::db
