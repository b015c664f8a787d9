// The checkout takes its cost from the layers without summing them first when
// they already equal the stock; where they differ (stock moved around the
// postings, a layer below zero) it still brings them to the stock before the
// take, and a short stock is still refused with nothing written.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "db/transaksi/checkout_fixture.h"

namespace orven::db {
namespace {

using Rows = std::vector<std::string>;

struct LayerCase {
  std::string name;
  std::string setup;  // SQL on product 1, opened with 10 at 6,000 each
  std::int64_t jumlah;
  Rows layers;  // sumber|jumlah_awal|jumlah_sisa|nilai_sisa, by id
  Rows slices;  // id_batch|jumlah|hpp_subtotal|estimasi, by id
};

void PrintTo(const LayerCase& c, std::ostream* os) { *os << c.name; }

class CheckoutLayers : public test::CheckoutTest {
 protected:
  CheckoutLayers() { teh_ = product("P-T", "Teh", 10, {{1, 1, 6'000, 10'000}}); }
  std::int64_t teh_ = 0;
};

class CheckoutLayerCases : public CheckoutLayers, public ::testing::WithParamInterface<LayerCase> {};

TEST_P(CheckoutLayerCases, LayersThatDifferFromTheStockAreBroughtToItBeforeTheTake) {
  const LayerCase& c = GetParam();
  if (!c.setup.empty()) db_.exec(c.setup);
  std::int64_t before = stock(teh_);
  posted(sale({line(teh_, 1, 10'000, c.jumlah)}));
  EXPECT_EQ(rows("SELECT sumber, jumlah_awal, jumlah_sisa, nilai_sisa FROM stok_batch_fifo ORDER BY id"), c.layers);
  EXPECT_EQ(rows("SELECT id_batch, jumlah, hpp_subtotal, estimasi FROM stok_batch_keluar ORDER BY id"), c.slices);
  EXPECT_EQ(stock(teh_), before - c.jumlah);
}

const std::vector<LayerCase> kCheckoutLayerCases = {
    {"layers equal the stock", "", 3, {"stok_awal|10|7|42000"}, {"1|3|18000|0"}},
    {"stock raised around the postings",
     "UPDATE data_produk SET stok_dasar = 14",
     12,
     {"stok_awal|10|0|0", "penyesuaian|4|2|12000"},
     {"1|10|60000|0", "2|2|12000|0"}},
    {"stock lowered around the postings",
     "UPDATE data_produk SET stok_dasar = 6",
     3,
     {"stok_awal|10|3|18000"},
     {"1|3|18000|0"}},
    // The open layers alone add up to the stock; the one below zero does not.
    {"a layer below zero",
     "INSERT INTO stok_batch_fifo (id_produk, tanggal_masuk, jumlah_awal, jumlah_sisa, nilai_awal, nilai_sisa, "
     "sumber) VALUES (1, '2025-01-01 08:00:00', 2, -2, 12000, -12000, 'penyesuaian')",
     10,
     {"stok_awal|10|0|0", "penyesuaian|2|-2|-12000", "penyesuaian|2|2|12000"},
     {"1|10|60000|0"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, CheckoutLayerCases, ::testing::ValuesIn(kCheckoutLayerCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(CheckoutLayers, AShortStockIsRefusedFromTheReadOfTheLineWithNothingWritten) {
  for (const char* setup : {"", "UPDATE data_produk SET stok_dasar = 4"}) {
    db_.exec(setup);
    auto clean = snapshot();
    std::int64_t have = stock(teh_);
    auto r = post(sale({line(teh_, 1, 10'000, 3), line(teh_, 1, 10'000, have - 2)}));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), fmt::format("Stok Teh tidak cukup: butuh {}, tersedia {} (satuan dasar)", have + 1, have));
    EXPECT_EQ(snapshot(), clean);
  }
}

}  // namespace
}  // namespace orven::db
