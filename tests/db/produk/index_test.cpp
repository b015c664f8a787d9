// The product reads walk the indexes the schema made for them: the plans of
// the statements they really run, on a generated shop.

#include <gtest/gtest.h>

#include "db/produk.h"
#include "db/produk/produk_fixture.h"
#include "test_support/short_search_lists.h"

namespace orven::db {
namespace {

class ProdukIndexes : public test::ProdukTest {
 protected:
  static void SetUpTestSuite() {
    shop_ = prepare_shop([](Db& db) { generate_shop(db, 5000); });
  }
  static void TearDownTestSuite() { shop_.reset(); }
  ProdukIndexes() : ProdukTest(*shop_) {}

  static inline std::unique_ptr<test::PreparedDataFolder> shop_;
};

TEST_F(ProdukIndexes, TheDefaultListWalksTheNameIndexAndSearchesUnitsByProduct) {
  ProdukListRequest request;
  request.page = 3;
  request.limit = 250;
  request.sort_field = "nama_produk";
  request.sort_dir = "asc";
  auto all = plans([&] { get_products_paginated(db_, request); });
  // The count, the check for units sharing a conversion, the rows.
  ASSERT_EQ(all.size(), 3u);
  const std::string& rows = all[2];
  EXPECT_TRUE(has(rows, "USING COVERING INDEX idx_produk_aktif_nama (is_active=?)")) << rows;
  // The ids come sorted from the index; only the page's own rows are sorted.
  EXPECT_EQ(rows.find("TEMP B-TREE"), rows.rfind("TEMP B-TREE")) << rows;
  EXPECT_TRUE(has(rows, "SEARCH p USING INTEGER PRIMARY KEY (rowid=?)")) << rows;
  EXPECT_TRUE(has(rows, "(id_produk=?)")) << rows;
  for (const std::string& plan : {all[0], all[2]}) {
    EXPECT_FALSE(has(plan, "SCAN data_produk_satuan")) << plan;
    EXPECT_FALSE(has(plan, "SCAN dps2")) << plan;
    EXPECT_FALSE(has(plan, "AUTOMATIC")) << plan;
  }
}

// The search among active products reads the counter's candidates of the
// text's grams from the word index and probes each one's units; across every
// status it reads the unit codes once into a list, instead of probing the
// units of every product.
TEST_F(ProdukIndexes, TheSubstringSearchReadsCandidatesOrTheUnitCodesOnce) {
  ProdukListRequest request;
  request.limit = 250;
  request.search = "123";
  auto active = plans([&] { get_products_paginated(db_, request); });
  // Whether the lists stand still, the two counts, the check for units
  // sharing a conversion, the rows.
  ASSERT_EQ(active.size(), 5u);
  for (const std::string& plan : {active[2], active[4]}) {
    EXPECT_TRUE(has(plan, "SCAN t VIRTUAL TABLE INDEX")) << plan;
    EXPECT_TRUE(has(plan, "SEARCH g USING COVERING INDEX idx_cari_produk_kunci (kunci=?)")) << plan;
    EXPECT_TRUE(has(plan, "SEARCH p USING INTEGER PRIMARY KEY (rowid=?)")) << plan;
    EXPECT_FALSE(has(plan, "SCAN data_produk_satuan")) << plan;
    EXPECT_FALSE(has(plan, "SCAN sx")) << plan;
  }

  request.status = "semua";
  auto all = plans([&] { get_products_paginated(db_, request); });
  ASSERT_EQ(all.size(), 4u);
  EXPECT_TRUE(has(all[1], "LIST SUBQUERY")) << all[1];
  EXPECT_FALSE(has(all[1], "CORRELATED")) << all[1];
  EXPECT_TRUE(has(all[3], "LIST SUBQUERY")) << all[3];
}

// A text whose gram lists are all long (a common word on a large shop) is
// still narrowed to the candidates of its grams, not searched over every unit.
TEST_F(ProdukIndexes, ATextWhoseGramListsAreAllLongStillReadsCandidates) {
  test::ShortSearchLists lists(0);
  ProdukListRequest request;
  request.limit = 250;
  request.search = "1234";
  auto active = plans([&] { get_products_paginated(db_, request); });
  const std::string& rows = active.back();
  EXPECT_TRUE(has(rows, "SCAN t VIRTUAL TABLE INDEX")) << rows;
  EXPECT_FALSE(has(rows, "SCAN sx")) << rows;
  EXPECT_FALSE(has(rows, "SCAN data_produk_satuan")) << rows;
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
