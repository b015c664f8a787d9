#include <gtest/gtest.h>

#include "db/fifo.h"
#include "db/stok.h"
#include "test_support/stock_postings.h"
#include "test_support/test_db.h"

namespace orven::db {
namespace {

class FifoPeriksa : public ::testing::Test {
 protected:
  Db& db() { return t_.db(); }
  void layer(std::int64_t id_produk, std::int64_t sisa, std::int64_t nilai,
             const std::string& tanggal = "2024-01-01 00:00:00") {
    db().query(
            "INSERT INTO stok_batch_fifo (id_produk, tanggal_masuk, jumlah_awal, jumlah_sisa, nilai_awal, nilai_sisa, "
            "sumber) VALUES (?1, ?2, ?3, ?3, ?4, ?4, 'pembelian')")
        .bind_all(id_produk, tanggal, sisa, nilai)
        .run();
  }
  test::TestDb t_;
};

TEST_F(FifoPeriksa, ListsEveryKindOfMismatchOrderedByName) {
  auto in_line = test::add_product(db(), "A", "Aman", 4);
  layer(in_line, 4, 400);
  test::add_product(db(), "N", "Negatif tanpa layer", -3);  // max(0, −3) = 0: in line
  auto negative = test::add_product(db(), "M", "Minus", -3);
  layer(negative, 2, 20);
  auto over = test::add_product(db(), "L", "Lebih", 5);
  layer(over, 3, 30);
  layer(over, 4, 40);
  test::add_product(db(), "K", "Kurang", 5);
  auto bad_value = test::add_product(db(), "B", "Bernilai minus", 1);
  layer(bad_value, 1, -10);
  auto rows = check_fifo_consistency(db());
  ASSERT_EQ(rows.size(), 4u);
  // Plain text order: upper-case letters before lower-case ones.
  EXPECT_EQ(rows[0].nama_produk, "Bernilai minus");
  EXPECT_EQ(rows[0].selisih, 0);
  EXPECT_EQ(rows[1].nama_produk, "Kurang");
  EXPECT_EQ(rows[1].sisa_batch, 0);
  EXPECT_EQ(rows[1].selisih, -5);
  EXPECT_EQ(rows[2].kode_produk, "L");
  EXPECT_EQ(rows[2].sisa_batch, 7);
  EXPECT_EQ(rows[2].selisih, 2);
  EXPECT_EQ(rows[3].id_produk, negative);
  EXPECT_EQ(rows[3].stok_dasar, -3);
  EXPECT_EQ(rows[3].selisih, 2);

  ASSERT_EQ(reconcile_all_products(db()).value(), 6);
  rows = check_fifo_consistency(db());
  ASSERT_EQ(rows.size(), 1u);  // the negative value stays for the administrator to see
  EXPECT_EQ(rows[0].id_produk, bad_value);
}

TEST_F(FifoPeriksa, ASpentLayerThatKeepsAValueIsReportedThoughStockAndLayersAgree) {
  // Its pieces moved to a layer of their own: the quantities agree, and only
  // the value left behind in the spent layer is wrong.
  auto spent = test::add_product(db(), "S", "Sisa nol bernilai", 5);
  layer(spent, 0, 100'000'000);
  layer(spent, 5, 50'000);
  auto clean = test::add_product(db(), "T", "Tanpa sisa", 5);
  layer(clean, 0, 0);
  layer(clean, 5, 50'000);
  auto rows = check_fifo_consistency(db());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].id_produk, spent);
  EXPECT_EQ(rows[0].sisa_batch, 5);
  EXPECT_EQ(rows[0].selisih, 0);
}

TEST_F(FifoPeriksa, OpenLayersComeInConsumptionOrderWithAHalfUpUnitCost) {
  auto p = test::add_product(db(), "P", "Produk", 0);
  layer(p, 3, 11, "2024-05-01 10:00:00");
  layer(p, 3, 10, "2024-05-01 10:00:00");
  layer(p, 0, 0, "2000-01-01 00:00:00");  // exhausted: not listed
  layer(p, 2, 5, "2000-01-01 00:00:00");
  auto rows = read_open_layers(db(), p);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].tanggal, "2000-01-01 00:00:00");
  EXPECT_EQ(rows[0].per_unit, 3);  // (5 + 1) / 2
  EXPECT_EQ(rows[1].total, 11);
  EXPECT_EQ(rows[1].per_unit, 4);  // (11 + 1) / 3
  EXPECT_EQ(rows[2].per_unit, 3);  // (10 + 1) / 3
  EXPECT_EQ(rows[2].sumber, "pembelian");
  EXPECT_EQ(rows[2].qty_awal, 3);
  EXPECT_TRUE(read_open_layers(db(), 999).empty());
}

// A shop the writers made, its layers then altered by SQL directly: the
// check lists the product whose layer is worth other than its source priced
// it, though its stock and layers agree (the stock book, which counts pieces,
// has nothing to say), and a rebuild from the history prices it again.
TEST_F(FifoPeriksa, ALayerWorthOtherThanItsSourcePricedItIsListedAndTheRebuildMendsIt) {
  auto kopi = test::add_product(db(), "KOPI", "Kopi", 0, {{1, 1, 1'000, 1'500}, {2, 12, 11'000, 16'000}});
  {
    Transaction txn(db(), Transaction::Mode::Immediate);
    test::open_stock(db(), kopi, 10);                              // layer 1: 10 at 1,000
    test::post_purchase(db(), "F-1", {{kopi, 2, 2, 12, 11'000}});  // layer 2: 24 for 22,000
    test::post_sale(db(), "INV-1", {{kopi, 1, 12, 1, 1'000}});     // all of 1, 2 of 2
    test::adjust_stock(db(), kopi, 3, "Kiriman");                  // layer 3: 3 at 1,000
    txn.commit();
  }
  ASSERT_TRUE(check_fifo_consistency(db()).empty());
  ASSERT_TRUE(check_stock_consistency(db()).empty());
  struct Altered {
    std::string what;
    std::string sql;
  };
  const std::vector<Altered> cases = {
      {"the purchase's layer at 100,030,000 for its 22,000",
       "UPDATE stok_batch_fifo SET nilai_awal = 100030000, nilai_sisa = 100030000 WHERE id = 2"},
      {"the purchase's layer a rupiah past its share",
       "UPDATE stok_batch_fifo SET nilai_awal = nilai_awal + 1 WHERE id = 2"},
      {"what is left of the purchase's layer at 1", "UPDATE stok_batch_fifo SET nilai_sisa = 1 WHERE id = 2"},
      {"the adjustment's layer a rupiah more", "UPDATE stok_batch_fifo SET nilai_sisa = nilai_sisa + 1 WHERE id = 3"},
      {"the adjustment's layer kept whole at 1",
       "UPDATE stok_batch_fifo SET nilai_awal = 1, nilai_sisa = 1 WHERE id = 3"},
      {"the adjustment's layer kept whole at 0", "UPDATE stok_batch_fifo SET nilai_sisa = 0 WHERE id = 3"},
  };
  for (const Altered& c : cases) {
    SCOPED_TRACE(c.what);
    Transaction txn(db(), Transaction::Mode::Immediate);
    db().exec(c.sql);
    auto rows = check_fifo_consistency(db());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id_produk, kopi);
    EXPECT_EQ(rows[0].stok_dasar, 25);
    EXPECT_EQ(rows[0].sisa_batch, 25);
    EXPECT_EQ(rows[0].selisih, 0);
    EXPECT_TRUE(check_stock_consistency(db()).empty());
    ASSERT_TRUE(rebuild_fifo(db()));
    EXPECT_TRUE(check_fifo_consistency(db()).empty());
    // Left uncommitted: the next case starts from the writers' shop again.
  }
  EXPECT_TRUE(check_fifo_consistency(db()).empty());
}

}  // namespace
}  // namespace orven::db
