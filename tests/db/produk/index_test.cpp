// The product reads walk the indexes the schema made for them: the plans of
// the statements they really run, on a generated shop.

#include <gtest/gtest.h>

#include "db/master.h"
#include "db/produk.h"
#include "db/produk/produk_fixture.h"

namespace orven::db {
namespace {

class ProdukIndexes : public test::ProdukTest {
 protected:
  ProdukIndexes() { generate_shop(5000); }
};

TEST_F(ProdukIndexes, TheDefaultListWalksTheNameIndexAndSearchesUnitsByProduct) {
  ProdukListRequest request;
  request.page = 3;
  request.limit = 250;
  request.sort_field = "nama_produk";
  request.sort_dir = "asc";
  auto all = plans([&] { get_products_paginated(db_, request); });
  ASSERT_EQ(all.size(), 3u);
  const std::string& rows = all[2];
  EXPECT_TRUE(has(rows, "SCAN p USING INDEX idx_produk_nama")) << rows;
  EXPECT_FALSE(has(rows, "TEMP B-TREE")) << rows;
  EXPECT_TRUE(has(rows, "USING INDEX idx_ps_produk (id_produk=?)")) << rows;
  for (const std::string& plan : all) {
    EXPECT_FALSE(has(plan, "SCAN data_produk_satuan")) << plan;
    EXPECT_FALSE(has(plan, "SCAN dps2")) << plan;
    EXPECT_FALSE(has(plan, "AUTOMATIC")) << plan;
  }
}

TEST_F(ProdukIndexes, TheSubstringSearchScansProductsAndReachesBarcodesByProduct) {
  ProdukListRequest request;
  request.limit = 250;
  request.search = "123";
  auto all = plans([&] { get_products_paginated(db_, request); });
  ASSERT_EQ(all.size(), 3u);
  EXPECT_TRUE(has(all[2], "SEARCH sx USING INDEX idx_ps_produk (id_produk=?)")) << all[2];
  EXPECT_FALSE(has(all[2], "SCAN sx")) << all[2];
}

TEST_F(ProdukIndexes, TheCodeOwnerLookupUsesBothCaseInsensitiveIndexes) {
  auto all = plans([&] { (void)find_code_owner(db_, "prd-000123", 7); });
  ASSERT_EQ(all.size(), 1u);
  EXPECT_TRUE(has(all[0], "USING INDEX idx_produk_kode_nc (kode_produk=?)")) << all[0];
  EXPECT_TRUE(has(all[0], "USING INDEX idx_ps_kode_nc (kode_produk=?)")) << all[0];
  EXPECT_FALSE(has(all[0], "SCAN")) << all[0];
}

TEST_F(ProdukIndexes, TheGeneratorsPatternIsARangeOnTheCaseInsensitiveIndex) {
  auto all = plans([&] { ASSERT_EQ(generate_product_code(db_).value(), "PRD-005001"); });
  ASSERT_FALSE(all.empty());
  EXPECT_TRUE(has(all[0], "USING COVERING INDEX idx_produk_kode_nc (kode_produk>? AND kode_produk<?)")) << all[0];
}

}  // namespace
}  // namespace orven::db
