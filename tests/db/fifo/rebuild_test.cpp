/*
 * Checks the FIFO rebuild case by case, with amounts worked out by hand. The fixture writes stock
 * movements and their documents straight into the tables, runs the rebuild, and reads back the
 * layers, the sale line costs and the counts. A movement finds its document line by reference,
 * product and unit, so a test has to write both with the same three values. A product's stock is
 * set apart from its history, and where the two differ the closing reconcile changes the layers.
 * The last test reaches the same rebuild through the migrations of an older file instead.
 */
#include <gtest/gtest.h>

#include "db/fifo.h"
#include "db/schema.h"
#include "test_support/fifo_state.h"
#include "test_support/own_path.h"
#include "test_support/test_db.h"

namespace orven::db {
namespace {

using test::LayerState;

// A stock history written row by row, as an older file holds it.
class FifoRebuild : public ::testing::Test {
 protected:
  Db& db() { return t_.db(); }
  // The stock given here is stored on the product without any movement behind it. Tests that are
  // not about the reconcile pass the quantity their history leaves. By default the product has one
  // base unit bought at 1,500, the price used when a receipt has no line.
  std::int64_t product(std::int64_t stok, std::vector<test::UnitPrices> units = {test::UnitPrices{1, 1, 1'500, 0}}) {
    ++n_;
    return test::add_product(db(), "P" + std::to_string(n_), "Produk " + std::to_string(n_), stok, units);
  }
  void masuk(std::int64_t id_produk, std::int64_t qty, const std::string& sumber, const std::string& ref,
             const std::string& tanggal, std::int64_t id_satuan = 1) {
    movement("stok_masuk", id_produk, qty, sumber, ref, tanggal, id_satuan);
  }
  void keluar(std::int64_t id_produk, std::int64_t qty, const std::string& sumber, const std::string& ref,
              const std::string& tanggal, std::int64_t id_satuan = 1) {
    movement("stok_keluar", id_produk, qty, sumber, ref, tanggal, id_satuan);
  }
  // The quantity is in base units even when id_satuan names a larger unit; the unit only serves to
  // find the document line. The table name is joined into the text because SQL cannot bind it as a
  // parameter.
  void movement(const std::string& table, std::int64_t id_produk, std::int64_t qty, const std::string& sumber,
                const std::string& ref, const std::string& tanggal, std::int64_t id_satuan) {
    db().query_uncached("INSERT INTO " + table +
                        " (id_produk, id_satuan, qty, sumber, no_referensi, tanggal) VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
        .bind_all(id_produk, id_satuan, qty, sumber, ref, tanggal)
        .run();
  }
  // Writes one purchase with one line and no stock movement, so a test must add the matching
  // masuk() itself. Here jumlah counts the line's own unit: 2 boxes of 12 go with a movement of
  // 24.
  void purchase(const std::string& no_faktur, std::int64_t id_produk, std::int64_t id_satuan, std::int64_t jumlah,
                std::int64_t harga_beli, const std::string& status = "selesai") {
    db().query(
            "INSERT INTO pembelian (id_supplier, total_item, total_harga, no_faktur, status) VALUES (1, 1, 0, ?1, ?2)")
        .bind_all(no_faktur, status)
        .run();
    // The last insert id is still that of the purchase when the values are bound, which ties the
    // line to its header.
    db().query(
            "INSERT INTO pembelian_detail (id_pembelian, id_produk, konversi_copy, harga_copy, id_satuan, harga_beli, "
            "jumlah, subtotal) VALUES (?1, ?2, 1, 0, ?3, ?4, ?5, 0)")
        .bind_all(db().last_insert_id(), id_produk, id_satuan, harga_beli, jumlah)
        .run();
  }
  // Returns the id of the new line, for looking up its cost later. Calling it again with the same
  // sale id adds a second line to that sale, and the status from the first call stays. The line's
  // quantity is always 1, as the cost follows the quantity of the stock movement.
  std::int64_t sale_line(const std::string& id_penjualan, std::int64_t id_produk,
                         const std::string& status = "selesai") {
    db().query("INSERT OR IGNORE INTO penjualan (id_penjualan, total_item, total_harga, status) VALUES (?1, 1, 0, ?2)")
        .bind_all(id_penjualan, status)
        .run();
    db().query(
            "INSERT INTO penjualan_detail (id_penjualan, id_produk, id_satuan, harga_jual, jumlah, subtotal) "
            "VALUES (?1, ?2, 1, 0, 1, 0)")
        .bind_all(id_penjualan, id_produk)
        .run();
    return db().last_insert_id();
  }
  // Each call writes a new return with a single line. All of them hang on one placeholder sale
  // 'X', which is created on the first call and left alone afterwards.
  void return_line(const std::string& no_retur, std::int64_t id_produk, std::int64_t jumlah,
                   std::int64_t harga_beli_copy, const std::string& status = "selesai") {
    db().query("INSERT OR IGNORE INTO penjualan (id_penjualan, total_item, total_harga) VALUES ('X', 1, 0)").run();
    db().query("INSERT INTO retur_penjualan (no_retur, id_penjualan, id_user, status) VALUES (?1, 'X', 1, ?2)")
        .bind_all(no_retur, status)
        .run();
    db().query(
            "INSERT INTO retur_penjualan_detail (id_retur, id_produk, id_satuan, jumlah, harga_jual, subtotal, "
            "harga_beli_copy) VALUES (?1, ?2, 1, ?3, 0, 0, ?4)")
        .bind_all(db().last_insert_id(), id_produk, jumlah, harga_beli_copy)
        .run();
  }
  // A failed rebuild is recorded with its error text and the test goes on with default counts, so
  // the later checks still report.
  FifoRebuildCounts rebuild() {
    auto r = rebuild_fifo(db());
    EXPECT_TRUE(r) << (r ? "" : r.error());
    return r ? *r : FifoRebuildCounts{};
  }
  // GoogleTest builds a new fixture for each test, so each one starts with its own database and
  // numbering.
  test::TestDb t_;
  int n_ = 0;
};

// Of the four stocks 5, 0, -2 and 1, only the positive ones get a layer from the reconcile, which
// makes two adjusted products. Those layers are worth 5 × 1,500 and 1 × 1,500 and are not part of
// the batch count, which stays 0.
TEST_F(FifoRebuild, EmptyHistoryWipesEverythingAndTheReconcileCoversTheStock) {
  auto a = product(5);
  product(0);
  product(-2);
  auto b = product(1);
  // A leftover layer of 9 that has no movement behind it. If the wipe missed it, product a would
  // not end with the single layer of 5.
  NewBatch stale;
  stale.id_produk = a;
  stale.jumlah = 9;
  stale.sumber = "pembelian";
  ASSERT_TRUE(insert_batch(db(), stale));
  db().query("INSERT INTO stok_batch_keluar (id_batch, id_produk, jumlah, hpp_subtotal) VALUES (1, 1, 1, 1)").run();
  db().query("INSERT INTO stok_batch_retur (id_retur, id_keluar, jumlah, nilai) VALUES (1, 1, 1, 1)").run();
  auto counts = rebuild();
  EXPECT_EQ(counts.batch, 0);
  EXPECT_EQ(counts.baris_penjualan, 0);
  EXPECT_EQ(counts.produk_disesuaikan, 2);
  EXPECT_EQ(test::layers_of(db(), a), (std::vector<LayerState>{{5, 5, 7'500, 7'500}}));
  EXPECT_EQ(test::layers_of(db(), b), (std::vector<LayerState>{{1, 1, 1'500, 1'500}}));
  EXPECT_EQ(test::dump_rows(db(),
                            "SELECT (SELECT COUNT(*) FROM stok_batch_keluar) + (SELECT COUNT(*) FROM "
                            "stok_batch_retur)"),
            (std::vector<std::string>{"0"}));
}

// With no receipt yet, the sale of 4 is costed at the product's buying price. The later receipt of
// 10 at 2,000 first covers those 4 units and loses 8,000 of its value, and the cost already given
// to the sale is not revised.
TEST_F(FifoRebuild, AStockOutBeforeAnyReceiptIsPaidOffByTheNextReceipt) {
  auto p = product(6);
  auto line = sale_line("INV-1", p);
  keluar(p, 4, "penjualan", "INV-1", "2024-01-01 09:00:00");
  purchase("F-1", p, 1, 10, 2'000);
  masuk(p, 10, "pembelian", "F-1", "2024-01-02 09:00:00");
  auto counts = rebuild();
  EXPECT_EQ(test::line_cost(db(), line), 6'000);  // 4 × 1,500
  // 20,000 − (20,000 × 4 + 5) / 10
  EXPECT_EQ(test::layers_of(db(), p), (std::vector<LayerState>{{6, 6, 12'000, 12'000}}));
  EXPECT_EQ(counts.batch, 1);
  EXPECT_EQ(counts.baris_penjualan, 1);
  EXPECT_EQ(counts.produk_disesuaikan, 0);
  // What remains of the purchase is stored as an opening balance with a fixed date and no link to
  // the purchase line.
  EXPECT_EQ(test::dump_rows(db(),
                            "SELECT tanggal_masuk, sumber, keterangan, id_satuan, id_pembelian_detail FROM "
                            "stok_batch_fifo"),
            (std::vector<std::string>{"2000-01-01 00:00:00|stok_awal|Saldo awal FIFO (dari riwayat stok)|1|NULL"}));
}

// The 3 units beyond the queue cost 2,500 each, as in the last receipt, and not the product's own
// 1,500, which would give 29,500 in all. The shortfall is remembered, so the later receipt of 3
// leaves no layer.
TEST_F(FifoRebuild, AStockOutBeyondTheQueueIsCostedAtTheLastReceiptsUnitCost) {
  auto p = product(0);
  auto line = sale_line("INV-1", p);
  purchase("F-1", p, 1, 10, 2'500);
  masuk(p, 10, "pembelian", "F-1", "2024-01-01 09:00:00");
  keluar(p, 13, "penjualan", "INV-1", "2024-01-02 09:00:00");
  masuk(p, 3, "opname", "OPN-1", "2024-01-03 09:00:00");  // absorbed whole by the shortfall of 3
  auto counts = rebuild();
  EXPECT_EQ(test::line_cost(db(), line), 32'500);  // 25,000 + (3 × 25,000 + 5) / 10
  EXPECT_TRUE(test::layers_of(db(), p).empty());
  EXPECT_EQ(counts.batch, 0);
}

// The line is 2 boxes at 120,000, so 240,000 for the 24 base units of the movement. Multiplying
// the movement's quantity by the box price would give 2,880,000. The movement has to carry unit 2,
// or it would not find the line.
TEST_F(FifoRebuild, PurchaseLinesValueTheirReceiptInTheLinesOwnUnit) {
  auto p = product(24, {{1, 1, 10'000, 0}, {2, 12, 120'000, 0}});
  purchase("F-1", p, 2, 2, 120'000);
  masuk(p, 24, "pembelian", "F-1", "2024-01-01 09:00:00", 2);
  rebuild();
  EXPECT_EQ(test::layers_of(db(), p), (std::vector<LayerState>{{24, 24, 240'000, 240'000}}));
}

TEST_F(FifoRebuild, AReceiptWithoutItsLineIsValuedPerBaseUnitOfTheSmallestUnit) {
  // Older data whose smallest unit is a box of 12 at 60,000: 10 units are worth 50,000, not 600,000.
  auto p = product(10, {{2, 12, 60'000, 0}});
  // No purchase F-404 is written, so the value falls back to the buying price: 60,000 / 12 = 5,000
  // per base unit, times 10.
  masuk(p, 10, "pembelian", "F-404", "2024-01-01 09:00:00");
  rebuild();
  EXPECT_EQ(test::layers_of(db(), p), (std::vector<LayerState>{{10, 10, 50'000, 50'000}}));
}

// Valued at 3 × 1,200 from the return line; the product's current price would give 4,500.
TEST_F(FifoRebuild, ReturnLinesValueTheirReceiptAtTheCopiedBuyingPrice) {
  auto p = product(3);
  return_line("RTR-1", p, 3, 1'200);
  masuk(p, 3, "retur_penjualan", "RTR-1", "2024-01-01 09:00:00");
  rebuild();
  EXPECT_EQ(test::layers_of(db(), p), (std::vector<LayerState>{{3, 3, 3'600, 3'600}}));
}

// INV-1 counts as midnight, after the receipt of the evening before, and takes its 1,500. INV-2
// then gets the 4,000 unit received at the same minute. Had the stock-out gone first, it would
// have met an empty queue and been costed at the last receipt's 1,500.
TEST_F(FifoRebuild, ReplayOrdersByTimeWithBareDatesAtMidnightAndReceiptsFirst) {
  auto p = product(0);
  auto late = sale_line("INV-2", p);
  auto early = sale_line("INV-1", p);
  // Written out of order: ids say nothing about time.
  keluar(p, 1, "penjualan", "INV-2", "2024-03-01 08:15:00");
  keluar(p, 1, "penjualan", "INV-1", "2024-03-01");
  masuk(p, 1, "penyesuaian", "a", "2024-02-29 23:00:00");  // 1,500 at the buying price
  purchase("F-1", p, 1, 1, 4'000);
  masuk(p, 1, "pembelian", "F-1", "2024-03-01 08:15:00");  // same moment as INV-2: replayed before it
  rebuild();
  EXPECT_EQ(test::line_cost(db(), early), 1'500);
  EXPECT_EQ(test::line_cost(db(), late), 4'000);
}

// Both stock-outs share reference, product, unit and time, so only their ids order them. The first
// takes the 1,000 layer and goes to the line with the lower id, the second takes the 3,000 layer
// and goes to the other.
TEST_F(FifoRebuild, TwoLinesOfOneSaleAreCostedInLineOrder) {
  auto p = product(0);
  auto first = sale_line("INV-1", p);
  auto second = sale_line("INV-1", p);
  purchase("F-1", p, 1, 1, 1'000);
  masuk(p, 1, "pembelian", "F-1", "2024-01-01 09:00:00");
  purchase("F-2", p, 1, 1, 3'000);
  masuk(p, 1, "pembelian", "F-2", "2024-01-01 10:00:00");
  keluar(p, 1, "penjualan", "INV-1", "2024-01-02 09:00:00");
  keluar(p, 1, "penjualan", "INV-1", "2024-01-02 09:00:00");
  EXPECT_EQ(rebuild().baris_penjualan, 2);
  EXPECT_EQ(test::line_cost(db(), first), 1'000);
  EXPECT_EQ(test::line_cost(db(), second), 3'000);
}

// Each void or cancelled document appears with both its movement and the one that reversed it, and
// all six are left out. Only the adjustment of 5 remains, at 5 × 1,500 = 7,500, equal to the
// stock, so the reconcile has nothing to add.
TEST_F(FifoRebuild, VoidedAndCancelledDocumentsPlayNoPart) {
  auto p = product(5);
  auto voided = sale_line("INV-V", p, "void");
  purchase("F-V", p, 1, 100, 9'999, "void");
  return_line("RTR-B", p, 7, 9'999, "batal");
  masuk(p, 5, "penyesuaian", "awal", "2024-01-01 08:00:00");
  masuk(p, 100, "pembelian", "F-V", "2024-01-01 09:00:00");
  keluar(p, 100, "void_pembelian", "F-V", "2024-01-01 10:00:00");
  keluar(p, 2, "penjualan", "INV-V", "2024-01-01 11:00:00");
  masuk(p, 2, "void_penjualan", "INV-V", "2024-01-01 12:00:00");
  masuk(p, 7, "retur_penjualan", "RTR-B", "2024-01-01 13:00:00");
  keluar(p, 7, "batal_retur", "RTR-B", "2024-01-01 14:00:00");
  // Quantities of 0 and below are passed over in both directions.
  masuk(p, 0, "penyesuaian", "nol", "2024-01-01 15:00:00");
  keluar(p, -3, "penyesuaian", "negatif", "2024-01-01 16:00:00");
  auto counts = rebuild();
  EXPECT_EQ(test::line_cost(db(), voided), std::nullopt);
  EXPECT_EQ(test::layers_of(db(), p), (std::vector<LayerState>{{5, 5, 7'500, 7'500}}));
  EXPECT_EQ(counts.batch, 1);
  EXPECT_EQ(counts.baris_penjualan, 0);
}

// A product without units still gets its layer, with a NULL unit and a value of 0. So does product
// 4242, which has no row in data_produk: its history counts as a batch, while the reconcile leaves
// it alone and no product row is created for it.
TEST_F(FifoRebuild, ProductsWithoutUnitsOrRowsGetUnvaluedLayersAndNoStockChanges) {
  auto no_units = product(4, {});
  masuk(no_units, 4, "stok_awal", "P1", "2024-01-01 09:00:00");
  masuk(4242, 3, "stok_awal", "GONE", "2024-01-01 09:00:00");  // a product deleted long ago
  auto counts = rebuild();
  EXPECT_EQ(counts.batch, 2);
  EXPECT_EQ(counts.produk_disesuaikan, 0);
  EXPECT_EQ(
      test::dump_rows(db(), "SELECT id_produk, id_satuan, jumlah_sisa, nilai_sisa FROM stok_batch_fifo ORDER BY id"),
      (std::vector<std::string>{std::to_string(no_units) + "|NULL|4|0", "4242|NULL|3|0"}));
  EXPECT_EQ(test::dump_rows(db(), "SELECT stok_dasar FROM data_produk"), (std::vector<std::string>{"4"}));
}

// The purchase of 10 at 1,999 leaves 7 units after the sale and the return adds 1, which makes two
// layers and matches the stock of 8. The return costs are first set to 5, so that finding NULL
// afterwards proves the rebuild cleared them.
TEST_F(FifoRebuild, ClearsTheReturnCostsAndRunsTwiceToTheSameResult) {
  auto p = product(8);
  auto line = sale_line("INV-1", p);
  return_line("RTR-1", p, 1, 2'000);
  db().query("UPDATE retur_penjualan SET total_hpp_fifo = 5").run();
  db().query("UPDATE retur_penjualan_detail SET hpp_fifo = 5").run();
  purchase("F-1", p, 1, 10, 1'999);
  masuk(p, 10, "pembelian", "F-1", "2024-01-01 09:00:00");
  keluar(p, 3, "penjualan", "INV-1", "2024-01-02 09:00:00");
  masuk(p, 1, "retur_penjualan", "RTR-1", "2024-01-03 09:00:00");
  rebuild();
  // The row id only sorts and is not selected, so the two runs are compared by content and order
  // alone.
  const std::string layers_sql =
      "SELECT id_produk, id_satuan, tanggal_masuk, jumlah_awal, jumlah_sisa, nilai_awal, nilai_sisa, sumber, "
      "keterangan FROM stok_batch_fifo ORDER BY id";
  auto layers = test::dump_rows(db(), layers_sql);
  EXPECT_EQ(layers.size(), 2u);
  EXPECT_EQ(test::line_cost(db(), line), 5'997);  // (19,990 × 3 + 5) / 10
  EXPECT_EQ(test::dump_rows(db(),
                            "SELECT total_hpp_fifo FROM retur_penjualan UNION ALL SELECT hpp_fifo FROM "
                            "retur_penjualan_detail"),
            (std::vector<std::string>{"NULL", "NULL"}));
  // The second run starts from the layers and costs the first one wrote, so anything not wiped
  // would show up here as a difference.
  rebuild();
  EXPECT_EQ(test::dump_rows(db(), layers_sql), layers);
  EXPECT_EQ(test::line_cost(db(), line), 5'997);
}

// The stored stock wins over the history in both directions: 5 units are cut down to 2, and 5 are
// raised to 9. The batch count stays at the 2 layers that came from the history.
TEST_F(FifoRebuild, CountsTheProductsTheReconcileBringsIntoLine) {
  auto more = product(2);  // history says 5
  masuk(more, 5, "stok_awal", "P1", "2024-01-01 09:00:00");
  auto fewer = product(9);  // history says 5
  masuk(fewer, 5, "stok_awal", "P2", "2024-01-01 09:00:00");
  auto counts = rebuild();
  EXPECT_EQ(counts.batch, 2);
  EXPECT_EQ(counts.produk_disesuaikan, 2);
  EXPECT_EQ(open_layer_quantity(db(), more), 2);
  EXPECT_EQ(open_layer_quantity(db(), fewer), 9);
  EXPECT_TRUE(check_fifo_consistency(db()).empty());
}

}  // namespace
}  // namespace orven::db

namespace orven::db {
namespace {

TEST(FifoUpgrade, StepNineBuildsTheLayersOfAFileWithStockHistory) {
  // Declared before the database, so it is destroyed after it and the directory outlives the open
  // file.
  test::TempDir dir;
  Db db = Db::open(test::own_path(dir / "pos.db"));
  // Stops at version 8 so that the rows below are already in the file when step nine runs.
  migrate_to(db, 8);
  // Gula has a full history that ends at its stock: 5 + 24 - 7 - 2 = 20, with the voided sale of 3
  // and its reversal left out. Teh has a stock of 4 and no movements, so its layer can only come
  // from the reconcile, at 4 × 2,500 = 10,000.
  db.exec(R"(
    INSERT INTO data_produk (id_produk, kode_produk, nama_produk, stok_dasar) VALUES (1, 'P1', 'Gula', 20);
    INSERT INTO data_produk (id_produk, kode_produk, nama_produk, stok_dasar) VALUES (2, 'P2', 'Teh', 4);
    INSERT OR IGNORE INTO data_satuan (id_satuan, nama_satuan) VALUES (1, 'PCS'), (2, 'BOX');
    INSERT INTO data_produk_satuan (id_produk, id_satuan, harga_beli, konversi) VALUES
      (1, 1, 1000, 1), (1, 2, 11400, 12), (2, 1, 2500, 1);
    INSERT INTO pembelian (id_pembelian, id_supplier, total_item, total_harga, no_faktur) VALUES (1, 1, 1, 22800, 'F-1');
    INSERT INTO pembelian_detail (id_pembelian, id_produk, konversi_copy, harga_copy, id_satuan, harga_beli, jumlah,
      subtotal) VALUES (1, 1, 12, 11400, 2, 11400, 2, 22800);
    INSERT INTO penjualan (id_penjualan, total_item, total_harga) VALUES ('INV-1', 1, 0);
    INSERT INTO penjualan (id_penjualan, total_item, total_harga, status) VALUES ('INV-2', 1, 0, 'void');
    INSERT INTO penjualan_detail (id_penjualan_detail, id_penjualan, id_produk, id_satuan, harga_jual, jumlah, subtotal)
      VALUES (1, 'INV-1', 1, 1, 2000, 7, 14000), (2, 'INV-2', 1, 1, 2000, 3, 6000);
    INSERT INTO stok_masuk (id_produk, id_satuan, qty, sumber, no_referensi, tanggal) VALUES
      (1, 1, 5, 'stok_awal', 'P1', '2024-01-01 08:00:00'),
      (1, 2, 24, 'pembelian', 'F-1', '2024-01-02 08:00:00'),
      (1, 1, 3, 'void_penjualan', 'INV-2', '2024-01-04 09:00:00');
    INSERT INTO stok_keluar (id_produk, id_satuan, qty, sumber, no_referensi, tanggal) VALUES
      (1, 1, 7, 'penjualan', 'INV-1', '2024-01-03 08:00:00'),
      (1, 1, 3, 'penjualan', 'INV-2', '2024-01-04 08:00:00'),
      (1, 1, 2, 'opname', 'OPN-20240105-0001', '2024-01-05');
  )");

  auto outcome = run_migrations(db, std::nullopt);
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(outcome->to_version, 10);
  // 5 at 1,000 and 24 at 22,800; the sale takes 5,000 + (22,800 × 2 + 12) / 24 = 6,900, the count
  // (20,900 × 2 + 11) / 22 = 1,900; the voided sale plays no part.
  EXPECT_EQ(
      test::dump_rows(db,
                      "SELECT id_produk, id_satuan, tanggal_masuk, jumlah_awal, jumlah_sisa, nilai_awal, "
                      "nilai_sisa, sumber, keterangan FROM stok_batch_fifo ORDER BY id"),
      (std::vector<std::string>{
          "1|1|2000-01-01 00:00:00|20|20|19000|19000|stok_awal|Saldo awal FIFO (dari riwayat stok)",
          "2|1|" + db.query("SELECT tanggal_masuk FROM stok_batch_fifo WHERE id_produk = 2").first_text().value() +
              "|4|4|10000|10000|penyesuaian|Penyesuaian stok (otomatis)",
      }));
  // The line of the voided sale keeps NULL, not 0, which tells an uncosted line from one that cost
  // nothing.
  EXPECT_EQ(test::dump_rows(db, "SELECT id_penjualan_detail, hpp_fifo FROM penjualan_detail ORDER BY 1"),
            (std::vector<std::string>{"1|6900", "2|NULL"}));
  // The replay leaves no record of single withdrawals or returns, only the final layers and the
  // sale line costs.
  EXPECT_EQ(test::dump_rows(db,
                            "SELECT (SELECT COUNT(*) FROM stok_batch_keluar) + (SELECT COUNT(*) FROM "
                            "stok_batch_retur)"),
            (std::vector<std::string>{"0"}));
  // The reconcile fits the layers to the stock and never the other way round.
  EXPECT_EQ(test::dump_rows(db, "SELECT stok_dasar FROM data_produk ORDER BY id_produk"),
            (std::vector<std::string>{"20", "4"}));
}

}  // namespace
}  // namespace orven::db
