/*
 * Checks how sales, returns and purchases are undone in the FIFO tables: stok_batch_fifo holds the
 * layers, stok_batch_keluar the slices a sale took from them, and stok_batch_retur what a return
 * placed back. The tests build a history, mostly through the posting helpers, then run a reversal
 * directly or through a helper and read the rows back. A reversal works from the rows earlier
 * steps left, so the order of steps matters.
 */
#include <gtest/gtest.h>

#include "db/fifo.h"
#include "test_support/fifo_state.h"
#include "test_support/stock_postings.h"
#include "test_support/test_db.h"

namespace orven::db {
namespace {

using test::LayerState;
using test::SliceState;

class FifoReversal : public ::testing::Test {
 protected:
  Db& db() { return t_.db(); }
  // Parses the first row of the dump as a number, so the query must answer at least one row that
  // starts with an integer; at(0) throws on none.
  std::int64_t count(const std::string& sql) { return std::stoll(test::dump_rows(db(), sql).at(0)); }
  // A product bought as 6 units for 6,000 and 4 units for 4,400, then sold 10 in one line.
  void sell_two_layers() {
    // The sale of 10 empties both layers, so whatever they hold later was put there by the step
    // under test. The unit costs differ, 1,000 and 1,100, so a value shows which layer it came
    // from.
    p_ = test::add_product(db(), "P1", "Produk", 0, {{1, 1, 1'000, 0}});
    test::post_purchase(db(), "F-1", {{p_, 1, 6, 1, 1'000}});
    test::post_purchase(db(), "F-2", {{p_, 1, 4, 1, 1'100}});
    line_ = test::post_sale(db(), "INV-1", {{p_, 1, 10, 1, 1'000}})[0];
    ids_ = test::layer_ids_of(db(), p_);
  }
  // GoogleTest builds a new fixture for each test, so no rows carry over; the ids below stay empty
  // until sell_two_layers runs.
  test::TestDb t_;
  std::int64_t p_ = 0, line_ = 0;
  std::vector<std::int64_t> ids_;
};

TEST_F(FifoReversal, ReturnPlacesIntoTheLatestSliceFirstAndReportsWhatItPlaced) {
  sell_two_layers();
  // The return's header is inserted by hand, so the direct call below is the only step that places
  // stock.
  db().query("INSERT INTO retur_penjualan (no_retur, id_penjualan, id_user) VALUES ('RTR-1', 'INV-1', 1)").run();
  std::int64_t id_retur = db().last_insert_id();
  auto placed = return_into_batches(db(), id_retur, "INV-1", p_, 1, 5);
  EXPECT_EQ(placed.jumlah, 5);
  EXPECT_EQ(placed.nilai, 5'400);  // 4 worth 4,400 into the second layer, 1 worth (6,000 + 3) / 6 into the first
  EXPECT_EQ(test::layers_of(db(), p_), (std::vector<LayerState>{{6, 1, 6'000, 1'000}, {4, 4, 4'400, 4'400}}));
  // A slice keeps its full quantity and cost; only its returned count rises, which limits what a
  // later return or undo may give back.
  EXPECT_EQ(test::slices_of(db(), "INV-1"),
            (std::vector<SliceState>{{ids_[0], 6, 1, 6'000, false}, {ids_[1], 4, 4, 4'400, false}}));
  // Ordered by id, the placements show the sequence they were made in: the second layer before the
  // first.
  EXPECT_EQ(test::dump_rows(db(), "SELECT id_batch, jumlah, nilai FROM stok_batch_retur ORDER BY id"),
            (std::vector<std::string>{std::to_string(ids_[1]) + "|4|4400", std::to_string(ids_[0]) + "|1|1000"}));
}

TEST_F(FifoReversal, CancellingAReturnTakesThePlacementsOutAgainAndClearsTheSlices) {
  sell_two_layers();
  auto id_retur = test::post_return(db(), "RTR-1", "INV-1", {{p_, 1, 5, 1, 1'000}});
  EXPECT_EQ(test::dump_rows(db(), "SELECT total_hpp_fifo FROM retur_penjualan"), (std::vector<std::string>{"5400"}));
  test::cancel_return(db(), id_retur);
  EXPECT_EQ(test::layers_of(db(), p_), (std::vector<LayerState>{{6, 0, 6'000, 0}, {4, 0, 4'400, 0}}));
  EXPECT_EQ(test::slices_of(db(), "INV-1"),
            (std::vector<SliceState>{{ids_[0], 6, 0, 6'000, false}, {ids_[1], 4, 0, 4'400, false}}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM stok_batch_retur"), 0);
}

// The return places 4 pieces in the second layer, but the new sale leaves 2 there, so the cancel
// can take out only 2, worth 4,400 × 2 / 4 = 2,200.
TEST_F(FifoReversal, CancellingAfterThePlacedStockWasSoldAgainTakesOnlyWhatTheLayerHolds) {
  sell_two_layers();
  auto id_retur = test::post_return(db(), "RTR-1", "INV-1", {{p_, 1, 5, 1, 1'000}});
  test::post_sale(db(), "INV-2", {{p_, 1, 3, 1, 1'000}});  // 1 from the first layer, 2 from the second
  EXPECT_EQ(test::layers_of(db(), p_), (std::vector<LayerState>{{6, 0, 6'000, 0}, {4, 2, 4'400, 2'200}}));
  test::adjust_stock(db(), p_, 3, "koreksi");  // stock 5 again, 3 at the buying price in a new layer
  cancel_return_batches(db(), id_retur);
  // The first layer holds nothing any more; the second gives up its 2 at its current average cost.
  EXPECT_EQ(test::layers_of(db(), p_),
            (std::vector<LayerState>{{6, 0, 6'000, 0}, {4, 0, 4'400, 0}, {3, 3, 3'000, 3'000}}));
  // The slices drop the whole placement, 1 and 4, even though the layers could give up only 0 and
  // 2.
  EXPECT_EQ(test::slices_of(db(), "INV-1")[0].jumlah_kembali, 0);
  EXPECT_EQ(test::slices_of(db(), "INV-1")[1].jumlah_kembali, 0);
}

TEST_F(FifoReversal, SaleVoidRightAfterTheSaleRestoresEveryLayerExactly) {
  sell_two_layers();
  test::void_sale(db(), "INV-1");
  EXPECT_EQ(test::layers_of(db(), p_), (std::vector<LayerState>{{6, 6, 6'000, 6'000}, {4, 4, 4'400, 4'400}}));
  EXPECT_TRUE(test::slices_of(db(), "INV-1").empty());
  EXPECT_EQ(test::line_cost(db(), line_), std::nullopt);
}

// The layer is worth 0 at first and the slice costs 1,001, so the value given back can come only
// from the slice. Of its 10 pieces 4 are already back, which leaves 6.
TEST_F(FifoReversal, UndoGivesBackOnlyWhatReturnsHaveNotAlreadyPutBack) {
  auto p = test::add_product(db(), "P1", "Produk", 0);
  NewBatch b;
  b.id_produk = p;
  b.jumlah = 10;
  b.nilai = 0;
  b.sumber = "pembelian";
  std::int64_t layer = insert_batch(db(), b).value();
  db().query("UPDATE stok_batch_fifo SET jumlah_sisa = 0 WHERE id = ?1").bind_all(layer).run();
  db().query(
          "INSERT INTO stok_batch_keluar (id_batch, id_penjualan, id_produk, jumlah, jumlah_kembali, hpp_subtotal) "
          "VALUES (?1, 'INV-9', ?2, 10, 4, 1001)")
      .bind_all(layer, p)
      .run();
  undo_sale_batches(db(), "INV-9");
  EXPECT_EQ(test::layers_of(db(), p), (std::vector<LayerState>{{10, 6, 0, 601}}));  // (1,001 × 6 + 5) / 10
  EXPECT_EQ(count("SELECT COUNT(*) FROM stok_batch_keluar"), 0);
}

// The buying price of 900 differs from the purchase price of 1,000, so each value tells which of
// the two was used.
TEST_F(FifoReversal, SaleOfAVoidedPurchaseKeepsItsCostAndItsReturnFallsBackToTheSnapshot) {
  auto p = test::add_product(db(), "P1", "Produk", 0, {{1, 1, 900, 0}});
  auto id_pembelian = test::post_purchase(db(), "F-1", {{p, 1, 5, 1, 1'000}});
  auto line = test::post_sale(db(), "INV-1", {{p, 1, 3, 1, 1'000}})[0];
  // Stock goes 5 − 3 + 3 = 5, and the void brings it to 0; hence the adjustment's layer ends with
  // nothing left.
  test::adjust_stock(db(), p, 3, "stok ditemukan");  // so the void does not drive the stock negative
  test::void_purchase(db(), id_pembelian);
  EXPECT_EQ(test::slices_of(db(), "INV-1"), (std::vector<SliceState>{{std::nullopt, 3, 0, 3'000, false}}));
  EXPECT_EQ(test::line_cost(db(), line), 3'000);

  // The slice no longer names a layer, so nothing can be placed and no placement row is written.
  EXPECT_EQ(return_into_batches(db(), 77, "INV-1", p, 1, 2).jumlah, 0);
  auto id_retur = test::post_return(db(), "RTR-1", "INV-1", {{p, 1, 2, 1, 1'000}});
  EXPECT_EQ(
      test::dump_rows(db(), "SELECT hpp_fifo FROM retur_penjualan_detail WHERE id_retur = " + std::to_string(id_retur)),
      (std::vector<std::string>{"2000"}));  // nothing placed: 2 × 1,000 at the snapshot
  EXPECT_EQ(count("SELECT COUNT(*) FROM stok_batch_retur"), 0);
  // The returned stock is covered by an automatic layer at today's buying price.
  EXPECT_EQ(test::layers_of(db(), p), (std::vector<LayerState>{{3, 0, 2'700, 0}, {2, 2, 1'800, 1'800}}));
}

// The quantity is in base pieces: one box of 6 returns as 6, worth 6 × 500 = 3,000.
TEST_F(FifoReversal, ReturnFindsNothingForABonusLineOrAnotherUnit) {
  auto p = test::add_product(db(), "P1", "Produk", 0, {{1, 1, 500, 0}, {2, 6, 3'000, 0}});
  test::post_purchase(db(), "F-1", {{p, 1, 20, 1, 500}});
  test::post_sale(db(), "INV-1", {{p, 1, 2, 1, 500, true}, {p, 2, 1, 6, 3'000}});
  EXPECT_EQ(return_into_batches(db(), 1, "INV-1", p, 1, 2).jumlah, 0);  // only the bonus line is in unit 1
  auto in_box = return_into_batches(db(), 1, "INV-1", p, 2, 6);
  EXPECT_EQ(in_box.jumlah, 6);
  EXPECT_EQ(in_box.nilai, 3'000);
}

// The first line is for b, though a was created earlier, so the answer b, a follows the purchase
// lines and not the product ids; b's second line adds no repeat.
TEST_F(FifoReversal, PurchaseUndoAnswersItsProductsOnceInOrderOfAppearance) {
  auto a = test::add_product(db(), "A", "A", 0);
  auto b = test::add_product(db(), "B", "B", 0);
  auto id = test::post_purchase(db(), "F-1", {{b, 1, 1, 1, 10}, {a, 1, 1, 1, 10}, {b, 1, 2, 1, 10}});
  EXPECT_EQ(undo_purchase_batches(db(), id), (std::vector<std::int64_t>{b, a}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM stok_batch_fifo"), 0);
  EXPECT_TRUE(undo_purchase_batches(db(), id).empty());  // nothing left, e.g. after a rebuild
}

TEST_F(FifoReversal, DeletingAProductsLayersLeavesOtherProductsAlone) {
  sell_two_layers();
  auto other = test::add_product(db(), "P2", "Lain", 0);
  test::post_purchase(db(), "F-3", {{other, 1, 5, 1, 100}});
  // The sale and this return leave rows in all three tables, so the zero counts below prove a
  // deletion.
  test::post_return(db(), "RTR-1", "INV-1", {{p_, 1, 1, 1, 1'000}});
  delete_product_batches(db(), p_);
  EXPECT_TRUE(test::layers_of(db(), p_).empty());
  EXPECT_EQ(count("SELECT COUNT(*) FROM stok_batch_keluar"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM stok_batch_retur"), 0);
  EXPECT_EQ(test::layers_of(db(), other).size(), 1u);
}

// The answer is the number of products visited. With stocks of 0, 2 and −1 only B holds a layer,
// and the second run still answers 3 without adding another.
TEST_F(FifoReversal, ReconcileCountsEveryProductWhetherOrNotItChanged) {
  EXPECT_EQ(reconcile_all_products(db()).value(), 0);
  test::add_product(db(), "A", "A", 0);
  auto b = test::add_product(db(), "B", "B", 2);
  test::add_product(db(), "C", "C", -1);
  EXPECT_EQ(reconcile_all_products(db()).value(), 3);
  EXPECT_EQ(open_layer_quantity(db(), b), 2);
  EXPECT_EQ(reconcile_all_products(db()).value(), 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM stok_batch_fifo"), 1);
}

}  // namespace
}  // namespace orven::db
