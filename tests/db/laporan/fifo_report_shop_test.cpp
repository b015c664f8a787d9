// The FIFO cost report on a generated shop: its inventory read from the kept
// totals of the open layers gives the rows of the sums over the layers
// themselves, and the answer that of a recount, in both cost methods, after
// every kind of posting that writes layers.

#include <gtest/gtest.h>

#include "bench_support/fifo_reference.h"
#include "bench_support/shop.h"
#include "db/derived/fifo_open_totals.h"
#include "db/fifo.h"
#include "db/laporan.h"
#include "db/pembelian.h"
#include "db/retur.h"
#include "db/transaksi.h"
#include "test_support/test_db.h"

namespace orven::db {
namespace {

using bench::GeneratedShop;

class LaporanFifoToko : public ::testing::Test {
 protected:
  LaporanFifoToko() : shop_(plan()), db_(shop_.open()) {}

  static bench::ShopPlan plan() {
    bench::ShopPlan p;
    p.products = 300;
    p.categories = 5;
    p.sales = 600;
    p.varied_sales = true;
    p.posted_stock = true;
    return p;
  }

  // The report's answer, whole, under the method given.
  std::string answer(std::string_view metode) {
    db_.query("UPDATE sync_metadata SET value = ?1 WHERE key = ?2").bind_all(metode, kMetodeHppKey).run();
    auto r = fifo_cost_report(db_, GeneratedShop::kAdmin, "2025-01-01", "2025-12-31");
    EXPECT_TRUE(r) << (r ? "" : r.error());
    return r ? to_json(*r).dump() : "";
  }

  // The inventory read equals the sums over the layers, and each method's
  // answer equals the answer after the totals are counted afresh.
  void expect_report_follows_layers(std::string_view after) {
    SCOPED_TRACE(after);
    std::vector<FifoStockRow> rows = read_fifo_stock(db_).rows();
    EXPECT_EQ(rows, read_fifo_stock_statement(db_, bench::fifo_inventory_from_layers_sql()));
    std::string fifo = answer(kMetodeFifo);
    std::string snapshot = answer(kMetodeSnapshot);
    {
      Transaction txn(db_, Transaction::Mode::Immediate);
      clear_fifo_open_totals(db_);
      refill_fifo_open_totals(db_);
      txn.commit();
    }
    EXPECT_EQ(answer(kMetodeFifo), fifo);
    EXPECT_EQ(answer(kMetodeSnapshot), snapshot);
    EXPECT_GT(rows.size(), 100u);
  }

  // A product with stock to sell, and its first unit's selling price.
  std::pair<std::int64_t, std::int64_t> product_in_stock(std::int64_t skip) {
    std::int64_t id = db_.query(
                             "SELECT id_produk FROM data_produk WHERE stok_dasar >= 5 ORDER BY id_produk LIMIT 1 "
                             "OFFSET ?1")
                          .bind_all(skip)
                          .single_int64();
    std::int64_t harga = db_.query("SELECT harga_jual FROM data_produk_satuan WHERE id_produk = ?1 AND id_satuan = 1")
                             .bind_all(id)
                             .single_int64();
    return {id, harga};
  }

  std::string sell(std::int64_t skip, std::int32_t qty) {
    auto [product, harga] = product_in_stock(skip);
    CheckoutInput in;
    in.actor_id = GeneratedShop::kAdmin;
    in.items.push_back({product, 1, harga, qty, qty * harga, false});
    in.total_harga = in.bayar = in.diterima = static_cast<double>(qty * harga);
    auto sold = checkout(db_, in);
    EXPECT_TRUE(sold) << (sold ? "" : sold.error());
    return sold ? sold->id_penjualan : "";
  }

  GeneratedShop shop_;
  Db db_;
};

TEST_F(LaporanFifoToko, TheInventoryFollowsEveryWriterOfLayersInBothMethods) {
  expect_report_follows_layers("as generated");

  std::string sold = sell(0, 3);
  expect_report_follows_layers("a sale");

  ReturInput retur;
  retur.id_penjualan = sold;
  retur.actor_id = GeneratedShop::kAdmin;
  retur.alasan = "Rusak";
  retur.items.push_back({product_in_stock(0).first, 1, 1});
  auto returned = create_return(db_, retur);
  ASSERT_TRUE(returned) << returned.error();
  expect_report_follows_layers("a return");

  std::string voided = sell(1, 2);
  Status void_done = void_sale(db_, GeneratedShop::kAdmin, voided, "Salah input");
  ASSERT_TRUE(void_done) << void_done.error();
  expect_report_follows_layers("a void");

  auto [product, harga] = product_in_stock(2);
  PurchaseRequest purchase;
  purchase.id_supplier = 1;
  purchase.no_faktur = "F-LAPORAN-1";
  PembelianDetailItem line;
  line.id_produk = product;
  line.id_satuan = 1;
  line.qty = 7;
  line.harga_beli = harga / 2 + 1;
  line.harga_jual = harga;
  line.subtotal = 7 * line.harga_beli;
  purchase.items.push_back(line);
  purchase.bayar = line.subtotal;
  auto bought = create_purchase(db_, purchase, GeneratedShop::kAdmin);
  ASSERT_TRUE(bought) << bought.error();
  expect_report_follows_layers("a purchase");

  {
    Transaction txn(db_, Transaction::Mode::Immediate);
    auto rebuilt = rebuild_fifo(db_);
    ASSERT_TRUE(rebuilt) << rebuilt.error();
    txn.commit();
  }
  expect_report_follows_layers("a rebuild of every layer");
}

}  // namespace
}  // namespace orven::db
