/*
 * Exercises the FIFO cost layers in stok_batch_fifo on a test database: adding layers, consuming
 * them, syncing them to a product's stock, and posting purchases and sales that go through them.
 * Tests set up products and layers, make the call, then compare the returned slices with the rows
 * left behind. A LayerState reads as quantity at entry, quantity left, value at entry, value left.
 * The stock given to a product is set apart from its layers, and that difference is the gap the
 * sync tests close.
 */
#include <gtest/gtest.h>

#include "db/fifo.h"
#include "test_support/fifo_state.h"
#include "test_support/stock_postings.h"
#include "test_support/test_db.h"

namespace orven::db {
namespace {

using test::LayerState;

// GoogleTest builds a new fixture object for each test, so n_ restarts at 0 and product codes need
// to differ only within one test.
class FifoLayers : public ::testing::Test {
 protected:
  Db& db() { return t_.db(); }
  std::int64_t product(std::int64_t stok, std::vector<test::UnitPrices> units = {test::UnitPrices{1, 1, 1'000, 0}}) {
    ++n_;
    return test::add_product(db(), "P" + std::to_string(n_), "Produk " + std::to_string(n_), stok, units);
  }
  // For layers that must be accepted: the result is unwrapped at once, so a refusal has to be
  // tested through insert_batch itself.
  std::int64_t layer(std::int64_t id_produk, std::int64_t jumlah, std::int64_t nilai,
                     std::optional<std::string> tanggal = std::nullopt) {
    NewBatch b;
    b.id_produk = id_produk;
    b.jumlah = jumlah;
    b.nilai = nilai;
    b.sumber = "pembelian";
    b.tanggal_masuk = std::move(tanggal);
    return insert_batch(db(), b).value();
  }
  std::string keterangan_of(std::int64_t id_produk) {
    // The highest id is the layer written last, which matters once a product has more than one.
    return db()
        .query("SELECT keterangan FROM stok_batch_fifo WHERE id_produk = ?1 ORDER BY id DESC LIMIT 1")
        .bind_all(id_produk)
        .first_text()
        .value();
  }
  test::TestDb t_;
  int n_ = 0;
};

TEST_F(FifoLayers, ConsumeTakesTheOldestLayersFirstAcrossLayers) {
  auto p = product(0);
  auto a = layer(p, 3, 10);
  auto b = layer(p, 5, 1'000);
  auto slices = consume_batches(db(), p, 4);
  ASSERT_EQ(slices.size(), 2u);
  EXPECT_EQ(slices[0].id_batch, a);
  EXPECT_EQ(slices[0].jumlah, 3);
  EXPECT_EQ(slices[0].nilai, 10);
  EXPECT_EQ(slices[1].id_batch, b);
  EXPECT_EQ(slices[1].jumlah, 1);
  EXPECT_EQ(slices[1].nilai, 200);  // (1,000 + 2) / 5
  EXPECT_FALSE(slices[1].estimasi);
  // What a slice takes is subtracted from the layer's remaining value, 1,000 − 200 = 800, so
  // slices and remainder still add up to the entry value.
  EXPECT_EQ(test::layers_of(db(), p), (std::vector<LayerState>{{3, 0, 10, 0}, {5, 4, 1'000, 800}}));
}

TEST_F(FifoLayers, PartialTakesRoundHalfUpAndTheLastTakeEmptiesTheValue) {
  auto p = product(0);
  auto q = product(0);
  layer(p, 3, 10);
  layer(q, 3, 10);
  EXPECT_EQ(consume_batches(db(), p, 1)[0].nilai, 3);  // (10 + 1) / 3
  EXPECT_EQ(test::layers_of(db(), p)[0], (LayerState{3, 2, 10, 7}));
  EXPECT_EQ(consume_batches(db(), q, 2)[0].nilai, 7);  // (20 + 1) / 3
  EXPECT_EQ(test::layers_of(db(), q)[0], (LayerState{3, 1, 10, 3}));
  // The share is taken from what is left, 7 for 2 pieces, not from the entry figures, 10 for 3,
  // which would give 3 again. The takes of 3, 4 and 3 add up to 10, so rounding loses nothing.
  EXPECT_EQ(consume_batches(db(), p, 1)[0].nilai, 4);  // (7 + 1) / 2
  EXPECT_EQ(consume_batches(db(), p, 1)[0].nilai, 3);  // whatever is left
  EXPECT_EQ(test::layers_of(db(), p)[0], (LayerState{3, 0, 10, 0}));
}

TEST_F(FifoLayers, EqualEntryTimesAreTakenInIdOrderAndRebuiltLayersComeFirst) {
  auto p = product(0);
  auto first = layer(p, 1, 100, "2024-05-01 10:00:00");
  auto second = layer(p, 1, 200, "2024-05-01 10:00:00");
  // Inserted last and yet consumed first: the entry time outranks the id, which only breaks ties.
  auto rebuilt = layer(p, 1, 300, std::string(kRebuildLayerTime));
  auto slices = consume_batches(db(), p, 3);
  ASSERT_EQ(slices.size(), 3u);
  EXPECT_EQ(slices[0].id_batch, rebuilt);
  EXPECT_EQ(slices[1].id_batch, first);
  EXPECT_EQ(slices[2].id_batch, second);
}

TEST_F(FifoLayers, RestBeyondTheOpenLayersIsEstimatedAtTheLatestLayersUnitCost) {
  auto p = product(0);
  auto open = layer(p, 5, 2'500);
  auto latest = layer(p, 4, 10'000);
  // Empties the newest layer but keeps its entry figures, 4 pieces for 10,000. The rest is priced
  // from those at 2,500 a piece; the open layer's 500 a piece would give 1,000 instead of 5,000.
  db().query("UPDATE stok_batch_fifo SET jumlah_sisa = 0, nilai_sisa = 0 WHERE id = ?1").bind_all(latest).run();
  auto slices = consume_batches(db(), p, 7);
  ASSERT_EQ(slices.size(), 2u);
  EXPECT_EQ(slices[0].id_batch, open);
  EXPECT_EQ(slices[0].nilai, 2'500);
  EXPECT_EQ(slices[1].id_batch, std::nullopt);
  EXPECT_EQ(slices[1].jumlah, 2);
  EXPECT_EQ(slices[1].nilai, 5'000);  // (2 × 10,000 + 2) / 4
  EXPECT_TRUE(slices[1].estimasi);
  // Nothing is written for the rest.
  EXPECT_EQ(test::layers_of(db(), p), (std::vector<LayerState>{{5, 0, 2'500, 0}, {4, 0, 10'000, 0}}));
}

TEST_F(FifoLayers, RestWithoutAnyLayerIsEstimatedAtTheBuyingPriceOrZero) {
  auto boxed = product(0, {{2, 12, 60'000, 0}});
  auto slices = consume_batches(db(), boxed, 3);
  ASSERT_EQ(slices.size(), 1u);
  EXPECT_EQ(slices[0].nilai, 15'000);  // (3 × 60,000 + 6) / 12
  EXPECT_TRUE(slices[0].estimasi);
  // An unknown product still yields one slice for the full quantity, worth 0, rather than a
  // failure.
  auto missing = consume_batches(db(), 999, 3);
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0].nilai, 0);
  EXPECT_TRUE(consume_batches(db(), boxed, 0).empty());
}

TEST_F(FifoLayers, InsertRefusesAnEmptyLayerAndStoresANegativeValueAsZero) {
  auto p = product(0);
  NewBatch b;
  b.id_produk = p;
  b.jumlah = 0;
  b.sumber = "penyesuaian";
  auto refused = insert_batch(db(), b);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Qty batch harus lebih dari 0");
  EXPECT_TRUE(test::layers_of(db(), p).empty());
  layer(p, 2, -50);
  // Only the value is raised to 0; the quantity of 2 is kept.
  EXPECT_EQ(test::layers_of(db(), p)[0], (LayerState{2, 2, 0, 0}));
}

TEST_F(FifoLayers, SyncAddsTheGapAtTheSmallestUnitsBuyingPrice) {
  // Older data without a unit of conversion 1: the box of 12 is the smallest unit.
  auto p = product(10, {{3, 24, 100'000, 0}, {2, 12, 60'000, 0}});
  // The larger unit is listed first, so the choice has to follow the conversion and not the list
  // order. Pricing by the box of 24 would give 41,667.
  ASSERT_TRUE(sync_product_batches(db(), p, "penyesuaian"));
  EXPECT_EQ(test::layers_of(db(), p), (std::vector<LayerState>{{10, 10, 50'000, 50'000}}));  // (600,000 + 6) / 12
  EXPECT_EQ(db().query("SELECT id_satuan FROM stok_batch_fifo WHERE id_produk = ?1").bind_all(p).first_int64(), 2);
  EXPECT_EQ(keterangan_of(p), "Penyesuaian stok (otomatis)");
}

TEST_F(FifoLayers, SyncNamesTheLayerByItsExactSource) {
  const std::pair<const char*, const char*> cases[] = {
      {"stok_awal", "Stok awal"},
      {"Stok_Awal", "Penyesuaian stok (otomatis)"},
      {"penyesuaian", "Penyesuaian stok (otomatis)"},
  };
  for (const auto& [sumber, keterangan] : cases) {
    // A new product with stock 1 and no layer has a gap of 1, so each source text gets a layer of
    // its own to check.
    auto p = product(1);
    ASSERT_TRUE(sync_product_batches(db(), p, sumber));
    EXPECT_EQ(keterangan_of(p), keterangan) << sumber;
    EXPECT_EQ(db().query("SELECT sumber FROM stok_batch_fifo WHERE id_produk = ?1").bind_all(p).first_text(), sumber);
  }
}

TEST_F(FifoLayers, SyncConsumesTheExcessAndLeavesNegativeStockWithoutOpenQuantity) {
  auto p = product(-5);
  layer(p, 4, 400);
  ASSERT_TRUE(sync_product_batches(db(), p, "penyesuaian"));
  // The target is max(0, −5) = 0, so all 4 pieces are consumed and the shortage of 5 is not
  // written as a layer.
  EXPECT_EQ(test::layers_of(db(), p), (std::vector<LayerState>{{4, 0, 400, 0}}));
  EXPECT_EQ(open_layer_quantity(db(), p), 0);
}

TEST_F(FifoLayers, SyncOfAProductWithoutUnitsWritesAnUnvaluedLayerWithoutUnit) {
  auto p = product(3, {});
  ASSERT_TRUE(sync_product_batches(db(), p, "penyesuaian"));
  EXPECT_EQ(test::layers_of(db(), p), (std::vector<LayerState>{{3, 3, 0, 0}}));
  EXPECT_EQ(test::dump_rows(db(), "SELECT id_satuan FROM stok_batch_fifo"), (std::vector<std::string>{"NULL"}));
  ASSERT_TRUE(sync_product_batches(db(), 999, "penyesuaian"));  // no product: nothing
  // Counts the whole table: the 1 is the first product's layer, so the call for 999 added none.
  EXPECT_EQ(test::dump_rows(db(), "SELECT COUNT(*) FROM stok_batch_fifo"), (std::vector<std::string>{"1"}));
}

TEST_F(FifoLayers, PurchaseLayerCoversOnlyTheGapLeftByNegativeStock) {
  auto p = product(-4);
  test::post_purchase(db(), "F-1", {{p, 1, 10, 1, 10'000}});
  // Stock goes from −4 to 6, so 4 of the 10 pieces bought fill the shortage and only 6 × 10,000
  // becomes a layer.
  EXPECT_EQ(test::layers_of(db(), p), (std::vector<LayerState>{{6, 6, 60'000, 60'000}}));
  auto q = product(0);
  test::post_purchase(db(), "F-2", {{q, 1, 3, 1, 1'000}, {q, 2, 2, 12, 9'000}});
  // Each purchase line gets its own layer, counted in pieces: 2 boxes of 12 are 24 pieces for 2 ×
  // 9,000.
  EXPECT_EQ(test::layers_of(db(), q), (std::vector<LayerState>{{3, 3, 3'000, 3'000}, {24, 24, 18'000, 18'000}}));
}

TEST_F(FifoLayers, SaleLineCostRecordsItsSlicesAndTheLineCost) {
  auto p = product(0, {{1, 1, 1'000, 0}});
  test::post_purchase(db(), "F-1", {{p, 1, 6, 1, 1'000}});
  test::post_purchase(db(), "F-2", {{p, 1, 4, 1, 1'100}});
  auto lines = test::post_sale(db(), "INV-1", {{p, 1, 10, 1, 1'000}});
  // The sum of both slices, 6 × 1,000 + 4 × 1,100; a flat 1,000 a piece would give 10,000.
  EXPECT_EQ(test::line_cost(db(), lines[0]), 10'400);
  auto ids = test::layer_ids_of(db(), p);
  EXPECT_EQ(test::slices_of(db(), "INV-1"),
            (std::vector<test::SliceState>{{ids[0], 6, 0, 6'000, false}, {ids[1], 4, 0, 4'400, false}}));
  EXPECT_EQ(open_layer_quantity(db(), p), 0);
}

}  // namespace
}  // namespace orven::db
