#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>

#include "db/fifo.h"
#include "db/fifo/costs_held.h"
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
  // Posts a shop through the writers' steps, in which neither check finds
  // anything.
  void post_writers_shop(const std::function<void()>& post) {
    {
      Transaction txn(db(), Transaction::Mode::Immediate);
      post();
      txn.commit();
    }
    ASSERT_TRUE(check_fifo_consistency(db()).empty());
    ASSERT_TRUE(check_stock_consistency(db()).empty());
  }
  // Alters the shop by SQL directly in a transaction left uncommitted, so
  // the next alteration starts from the shop as it was: answers what the
  // check lists then, once it has held that the stock book (which counts
  // pieces) has nothing to say, that the sales paired in the order their
  // rows are stored list what they list paired through their documents, and
  // that a rebuild from the history leaves the check nothing to list.
  std::vector<FifoTidakSinkronRow> listed_until_rebuilt(const std::string& sql) {
    Transaction txn(db(), Transaction::Mode::Immediate);
    db().exec(sql);
    std::vector<FifoTidakSinkronRow> rows = check_fifo_consistency(db());
    EXPECT_EQ(products_with_sale_costs_off_their_records(db(), SalesPairing::InStoredOrder),
              products_with_sale_costs_off_their_records(db(), SalesPairing::ByDocument));
    EXPECT_TRUE(check_stock_consistency(db()).empty());
    EXPECT_TRUE(rebuild_fifo(db()));
    EXPECT_TRUE(check_fifo_consistency(db()).empty());
    return rows;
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
  post_writers_shop([&] {
    test::open_stock(db(), kopi, 10);                              // layer 1: 10 at 1,000
    test::post_purchase(db(), "F-1", {{kopi, 2, 2, 12, 11'000}});  // layer 2: 24 for 22,000
    test::post_sale(db(), "INV-1", {{kopi, 1, 12, 1, 1'000}});     // all of 1, 2 of 2
    test::adjust_stock(db(), kopi, 3, "Kiriman");                  // layer 3: 3 at 1,000
  });
  ASSERT_FALSE(HasFatalFailure());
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
    auto rows = listed_until_rebuilt(c.sql);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id_produk, kopi);
    EXPECT_EQ(rows[0].stok_dasar, 25);
    EXPECT_EQ(rows[0].sisa_batch, 25);
    EXPECT_EQ(rows[0].selisih, 0);
  }
  EXPECT_TRUE(check_fifo_consistency(db()).empty());
}

// A shop the writers made, its sale, return and purchase records then altered
// by SQL directly, each where the rebuild reads it: the check lists the
// product whose cost its own records no longer hold, though its stock and
// layers agree, and a rebuild from the history prices it again.
TEST_F(FifoPeriksa, ACostItsOwnRecordsDoNotHoldIsListedAndTheRebuildMendsIt) {
  auto kopi = test::add_product(db(), "KOPI", "Kopi", 0, {{1, 1, 1'000, 1'500}, {2, 12, 11'000, 16'000}});
  auto teh = test::add_product(db(), "TEH", "Teh", 0, {{1, 1, 500, 800}});
  post_writers_shop([&] {
    test::open_stock(db(), kopi, 10);
    test::open_stock(db(), teh, 4);
    test::post_purchase(db(), "F-1", {{kopi, 1, 5, 1, 1'000}});
    test::post_sale(db(), "INV-1", {{kopi, 1, 3, 1, 1'000}});
    test::post_return(db(), "RTR-1", "INV-1", {{kopi, 1, 1, 1, 1'000}});
    // Two lines of one product and unit, whose stock-outs of one moment the
    // rebuild matches to them by id.
    test::post_sale(db(), "INV-2", {{kopi, 1, 2, 1, 1'000}, {kopi, 1, 1, 1, 1'000, true}});
    db().exec("UPDATE stok_keluar SET tanggal = '2026-01-05 10:00:00' WHERE no_referensi = 'INV-2'");
  });
  ASSERT_FALSE(HasFatalFailure());
  struct Altered {
    std::string what;
    std::string sql;
    std::vector<std::int64_t> listed;  // by name
  };
  const std::vector<Altered> cases = {
      {"the sale line's cost a rupiah past what its slices took",
       "UPDATE penjualan_detail SET hpp_fifo = hpp_fifo + 1",
       {kopi}},
      {"the sale line moved to a product its slices are not of, its return left without its line",
       fmt::format("UPDATE penjualan_detail SET id_produk = {}", teh),
       {kopi, teh}},
      {"the sale's stock-out naming another sale", "UPDATE stok_keluar SET no_referensi = 'INV-0'", {kopi}},
      {"the sale's stock-out without its source", "UPDATE stok_keluar SET sumber = NULL", {kopi}},
      {"the sale's stock-out in another unit", "UPDATE stok_keluar SET id_satuan = 2", {kopi}},
      {"the first stock-out of the sale's two lines numbered after the second",
       "UPDATE stok_keluar SET id = 1000 WHERE id = (SELECT MIN(id) FROM stok_keluar WHERE no_referensi = 'INV-2')",
       {kopi}},
      {"the return line of two pieces beside its stock-in of one",
       "UPDATE retur_penjualan_detail SET jumlah = 2",
       {kopi}},
      {"the return's buying price other than its sale line's",
       "UPDATE retur_penjualan_detail SET harga_beli_copy = 2",
       {kopi}},
      {"the purchase line's buying price apart from its subtotal",
       "UPDATE pembelian_detail SET harga_beli = 1001",
       {kopi}},
      // The rows of a sale stored apart from one another, or the sales in
      // another order on one side, as no writer stores them: the check pairs
      // them through their documents instead.
      {"the first sale's slices stored after the second's",
       "UPDATE stok_batch_retur SET id_keluar = id_keluar + 1000;"
       "UPDATE stok_batch_keluar SET id = id + 1000 WHERE id_penjualan = 'INV-1'",
       {}},
      {"the first sale's cost a rupiah past its slices, stored after the second's",
       "UPDATE stok_batch_retur SET id_keluar = id_keluar + 1000;"
       "UPDATE stok_batch_keluar SET id = id + 1000 WHERE id_penjualan = 'INV-1';"
       "UPDATE penjualan_detail SET hpp_fifo = hpp_fifo + 1 WHERE id_penjualan = 'INV-1'",
       {kopi}},
      {"the second sale's first line numbered after its second",
       "UPDATE penjualan_detail SET id_penjualan_detail = id_penjualan_detail + 1000 WHERE id_penjualan_detail = "
       "(SELECT MIN(id_penjualan_detail) FROM penjualan_detail WHERE id_penjualan = 'INV-2')",
       {kopi}},
  };
  for (const Altered& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::int64_t> listed;
    for (const FifoTidakSinkronRow& row : listed_until_rebuilt(c.sql)) {
      listed.push_back(row.id_produk);
      EXPECT_EQ(row.selisih, 0);
    }
    EXPECT_EQ(listed, c.listed);
  }
  EXPECT_TRUE(check_fifo_consistency(db()).empty());
}

}  // namespace
}  // namespace orven::db
