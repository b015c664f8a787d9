/*
 * Drives create_return from input to stored rows: the refund, the two cost figures (the purchase
 * price copied at the sale and the cost of the stock layers used), the stock movements and the
 * return number. Sales are posted first, then returned through the fixture's helpers, and the
 * tables are read back as text rows. Some tests change prices, subtotals or layer links by SQL
 * between these steps, to tell apart values that would otherwise be equal. Refusals are compared
 * by message and by the state() of the database around the call.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <string>

#include "db/retur/retur_fixture.h"
#include "test_support/fifo_state.h"
#include "test_support/stock_postings.h"

namespace orven::db {
namespace {

using Rows = std::vector<std::string>;
using test::kSaleAdmin;
using test::kSaleKasir;

// The members are public because the refusal cases reach them through a Retur& inside lambdas;
// protected members could not be read that way from the class a TEST_F derives.
class Retur : public test::SaleChangeTest {
 public:
  Retur() {
    // Apel has to be created before Beras: expected rows and refusal cases below spell their
    // product ids as 1 and 2.
    apel_ = product("P-A", "Apel", 60, {{1, 1, 1'000, 1'500}, {2, 12, 12'000, 15'000}});
    beras_ = product("P-B", "Beras", 10, {{1, 1, 6'000, 10'000}});
  }
  std::int64_t apel_ = 0, beras_ = 0;
};

// A pack line returned in part: the goods go back in base units in the pack's
// unit, their cost from the sale's own slice; the rest is capped by what is
// left; the cancellation takes the pack out again.
TEST_F(Retur, PartOfAPackLineComesBackAtTheSlicesCostAndTheCancellationTakesItOut) {
  // The pack's buying price rises before the sale: the snapshot cost differs
  // from the layer the sale took its cost from.
  db_.exec("UPDATE data_produk_satuan SET harga_beli = 18000 WHERE id_satuan = 2");
  // Three packs take 36 of the 60 pieces, at a layer cost of 1,000 each.
  std::string sale = posted(this->sale({line(apel_, 2, 15'000, 3)}));
  ASSERT_EQ(stock(apel_), 24);

  ReturResult r = returned(retur(sale, {{apel_, 2, 1}}));
  EXPECT_EQ(r.no_retur, "RTR-20250310-0001");
  EXPECT_EQ(r.total_refund, 15'000);
  EXPECT_EQ(stock(apel_), 36);
  EXPECT_EQ(rows("SELECT id_produk, id_satuan, qty, sumber, no_referensi FROM stok_masuk WHERE sumber = "
                 "'retur_penjualan'"),
            (Rows{"1|2|12|retur_penjualan|RTR-20250310-0001"}));
  // One pack is 12 pieces: the layer cost is 12 x 1,000 = 12,000, while the copied purchase price
  // is the 18,000 set just before the sale. Were the two equal, a mix-up of the columns would go
  // unnoticed.
  EXPECT_EQ(rows("SELECT jumlah, harga_jual, subtotal, konversi_copy, harga_beli_copy, hpp_fifo "
                 "FROM retur_penjualan_detail"),
            (Rows{"1|15000|15000|12|18000|12000"}));
  EXPECT_EQ(rows("SELECT id_penjualan, total_refund, total_hpp, total_hpp_fifo, alasan, id_user, status "
                 "FROM retur_penjualan"),
            (Rows{sale + "|15000|18000|12000|Barang rusak|1|selesai"}));
  // The sale's slice still covers 36 pieces costing 36,000 but now counts 12 of them as returned,
  // and the layer holds 24 + 12 = 36 again.
  EXPECT_EQ(test::slices_of(db_, sale), (std::vector<test::SliceState>{{1, 36, 12, 36'000, false}}));
  EXPECT_EQ(test::layers_of(db_, apel_), (std::vector<test::LayerState>{{60, 36, 60'000, 36'000}}));
  expect_books_balance();

  auto before = state();
  // One of three packs is already back, so asking for 3 exceeds the 2 left. The limit counts in
  // the sold unit, not in pieces.
  auto over = create_return(db_, retur(sale, {{apel_, 2, 3}}));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "Apel: jumlah retur 3 melebihi sisa yang bisa diretur (2 dari 3 terjual)");
  EXPECT_EQ(state(), before);

  // The uneven blanks are deliberate: the reason is stored as "salah input", trimmed at the ends
  // and with inner runs reduced to one space.
  auto cancelled = cancel_return(db_, kSaleAdmin, r.id_retur, "  salah   input ");
  ASSERT_TRUE(cancelled) << cancelled.error();
  EXPECT_TRUE(cancelled->empty());
  EXPECT_EQ(stock(apel_), 24);
  EXPECT_EQ(rows("SELECT id_produk, id_satuan, qty, sumber, no_referensi FROM stok_keluar WHERE sumber = "
                 "'batal_retur'"),
            (Rows{"1|2|12|batal_retur|RTR-20250310-0001"}));
  // The cancelled return keeps its refund and cost totals, so sums over returns have to filter on
  // status.
  EXPECT_EQ(rows("SELECT status, batal_reason, batal_by, batal_at IS NOT NULL, total_refund, total_hpp, "
                 "total_hpp_fifo FROM retur_penjualan"),
            (Rows{"batal|salah input|1|1|15000|18000|12000"}));
  EXPECT_EQ(count("retur_penjualan_detail"), 1);
  // The slice's returned count falls back to 0 and the layer to 24 pieces, exactly as after the
  // sale.
  EXPECT_EQ(test::slices_of(db_, sale), (std::vector<test::SliceState>{{1, 36, 0, 36'000, false}}));
  EXPECT_EQ(test::layers_of(db_, apel_), (std::vector<test::LayerState>{{60, 24, 60'000, 24'000}}));
  EXPECT_EQ(count("stok_batch_retur"), 0);
  // One entry per successful call: the refused return in between wrote none. The cancellation's
  // entry carries the cleaned reason.
  EXPECT_EQ(rows("SELECT user_id, aksi, tabel, ref_id, detail FROM audit_log ORDER BY id"),
            (Rows{"1|retur.create|retur_penjualan|1|{\"no_retur\":\"RTR-20250310-0001\",\"id_penjualan\":\"" + sale +
                      "\",\"total_refund\":15000,\"alasan\":\"Barang rusak\"}",
                  "1|retur.batal|retur_penjualan|1|{\"no_retur\":\"RTR-20250310-0001\",\"id_penjualan\":\"" + sale +
                      "\",\"alasan\":\"salah input\"}"}));
  EXPECT_EQ(count("point_log"), 0);
  expect_books_balance();

  // Once cancelled, all three packs can be returned again.
  EXPECT_EQ(returned(retur(sale, {{apel_, 2, 3}})).no_retur, "RTR-20250310-0002");
  // 24 + 36 pieces: the full opening stock is back.
  EXPECT_EQ(stock(apel_), 60);
  expect_books_balance();
}

// Layers of 10 at 1,000 and 10 at 1,200 give a sale of 15 its cost of 16,000;
// after the buying price rose and a dearer layer came, a return of 5 puts the
// 1,200 layer's share back there, while the snapshot cost stays the sale's.
TEST_F(Retur, AfterAPriceChangeTheGoodsGoBackIntoTheLayerTheyCameFrom) {
  std::int64_t gula = product("P-G", "Gula", 10, {{1, 1, 1'000, 2'000}});
  // A second layer at a dearer price, behind the opening one. The sale of 15 empties the first
  // layer and takes 5 from this one: 10 x 1,000 + 5 x 1,200 = 16,000.
  test::post_purchase(db_, "F-1", {{gula, 1, 10, 1, 1'200}});
  std::string sale = posted(this->sale({line(gula, 1, 2'000, 15)}));
  EXPECT_EQ(scalar("SELECT hpp_fifo FROM penjualan_detail WHERE id_penjualan = '" + sale + "'"), 16'000);
  // Raised after the sale, so a return that read the current price instead of the sale's copy
  // would show 5,000 in harga_beli_copy.
  db_.exec("UPDATE data_produk_satuan SET harga_beli = 5000 WHERE id_produk = " + std::to_string(gula));
  test::post_purchase(db_, "F-2", {{gula, 1, 10, 1, 5'000}});

  returned(retur(sale, {{gula, 1, 5}}));
  // The five pieces go back to the layer used last: 5 x 1,200 = 6,000, against 5 x 1,000 = 5,000
  // by the copied price.
  EXPECT_EQ(rows("SELECT harga_beli_copy, hpp_fifo FROM retur_penjualan_detail"), (Rows{"1000|6000"}));
  EXPECT_EQ(rows("SELECT total_refund, total_hpp, total_hpp_fifo FROM retur_penjualan"), (Rows{"10000|5000|6000"}));
  // The first layer stays empty, the second is full again, and the one bought after the sale is
  // untouched.
  EXPECT_EQ(test::layers_of(db_, gula),
            (std::vector<test::LayerState>{{10, 0, 10'000, 0}, {10, 10, 12'000, 12'000}, {10, 10, 50'000, 50'000}}));
  expect_books_balance();
}

// One refused return. The input is built from the fixture and the sale's id when its turn comes;
// setup and teardown are optional SQL run around the call, and the teardown must restore exactly
// what the setup changed.
struct RefusalCase {
  std::string name;
  std::function<ReturInput(Retur&, const std::string&)> input;
  std::string message;
  std::string setup = {};
  std::string teardown = {};
};

// Every refusal, in the order the checks run; none changes a table or uses up a number.
TEST_F(Retur, RefusalsComeInTheirOrderAndLeaveNothingBehind) {
  // Beras is sold here only as a bonus line, which lets a case ask for a product that is on the
  // sale yet cannot be returned.
  std::string sale = posted(this->sale({line(apel_, 1, 1'500, 5), line(beras_, 1, 0, 1, true)}));
  auto items = [](std::vector<ReturItemInput> items) {
    // Captured by copy, because the returned function outlives this call and its parameter.
    return [items](Retur& t, const std::string& id) { return t.retur(id, items); };
  };
  const std::string long_reason(201, 'x');
  // The cases follow the order of the checks: actor, reason, quantities, an empty selection, the
  // sale and its status, duplicates, lines not on the sale, the quantity left, and last the day's
  // number. A duplicate means the same product and unit: in that case the line of unit 2 does not
  // count as one. Moving a check in create_return can therefore change which message a case gets.
  const std::vector<RefusalCase> cases = {
      {"a Kasir, even with a blank reason",
       [](Retur& t, const std::string& id) {
         return t.retur(id, {{t.apel_, 1, 1}}, kSaleKasir, "  ");
       },
       "Aksi ini hanya untuk Admin"},
      {"nobody signed in",
       [](Retur& t, const std::string& id) {
         return t.retur(id, {{t.apel_, 1, 1}}, 0);
       },
       "Aksi ini hanya untuk Admin"},
      {"an inactive account",
       [](Retur& t, const std::string& id) {
         return t.retur(id, {{t.apel_, 1, 1}}, test::kSaleInactive);
       },
       "Aksi ini hanya untuk Admin"},
      {"a blank reason",
       [](Retur& t, const std::string& id) {
         // The quantity is bad as well, so the message proves that the reason is checked first.
         return t.retur(id, {{t.apel_, 1, -1}}, kSaleAdmin, " \t\n");
       },
       "Alasan retur wajib diisi"},
      {"201 characters",
       [&](Retur& t, const std::string& id) {
         return t.retur(id, {{t.apel_, 1, 1}}, kSaleAdmin, long_reason);
       },
       "Alasan retur maksimal 200 karakter"},
      {"-1 after a good line", items({{1, 1, 1}, {2, 1, -1}}), "Jumlah retur tidak valid"},
      {"1,000,001", items({{1, 1, 1'000'001}}), "Jumlah retur tidak valid"},
      {"quantity before the sale is read",
       [](Retur& t, const std::string&) {
         return t.retur("INV-X", {{t.apel_, 1, -1}});
       },
       "Jumlah retur tidak valid"},
      {"nothing but zeros", items({{1, 1, 0}, {2, 1, 0}}), "Pilih minimal satu item yang diretur"},
      {"no lines", items({}), "Pilih minimal satu item yang diretur"},
      {"no such sale",
       [](Retur& t, const std::string&) {
         // The blanks around the id are trimmed before the lookup, and the message quotes the
         // trimmed form.
         return t.retur(" INV-X ", {{t.apel_, 1, 1}});
       },
       "Transaksi INV-X tidak ditemukan"},
      {"a voided sale", items({{1, 1, 1}}), "Transaksi ini sudah di-void, tidak dapat diretur",
       "UPDATE penjualan SET status = 'void'", "UPDATE penjualan SET status = 'selesai'"},
      {"the same item twice", items({{1, 1, 1}, {1, 2, 0}, {1, 1, 1}}), "Item yang sama dipilih lebih dari sekali"},
      {"a bonus line", items({{2, 1, 1}}), "Item tidak ditemukan pada transaksi ini (atau item bonus)"},
      {"a unit not sold", items({{1, 2, 1}}), "Item tidak ditemukan pada transaksi ini (atau item bonus)"},
      {"a product not sold", items({{1, 1, 1}, {99, 1, 1}}),
       "Item tidak ditemukan pada transaksi ini (atau item bonus)"},
      {"more than sold", items({{1, 1, 6}}), "Apel: jumlah retur 6 melebihi sisa yang bisa diretur (5 dari 5 terjual)"},
      {"1,000,000 passes the quantity rule", items({{1, 1, 1'000'000}}),
       "Apel: jumlah retur 1000000 melebihi sisa yang bisa diretur (5 dari 5 terjual)"},
      {"the day's numbers used up", items({{1, 1, 1}}), "Nomor retur hari ini sudah habis",
       "INSERT INTO retur_penjualan (no_retur, id_penjualan, id_user, status) "
       "SELECT 'RTR-20250310-9007199254740991', id_penjualan, 1, 'batal' FROM penjualan",
       "DELETE FROM retur_penjualan"},
      {"the day's number of twenty digits", items({{1, 1, 1}}), "Nomor retur hari ini sudah habis",
       "INSERT INTO retur_penjualan (no_retur, id_penjualan, id_user, status) "
       "SELECT 'RTR-20250310-99999999999999999999', id_penjualan, 1, 'batal' FROM penjualan",
       "DELETE FROM retur_penjualan"},
  };
  // Taken once for all cases, so a change left behind by one of them would also fail the ones
  // after it.
  auto before = state();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.setup.empty()) db_.exec(c.setup);
    auto r = create_return(db_, c.input(*this, sale));
    // Runs before the assertions: a failing ASSERT leaves the test at once, and the state
    // comparison needs the setup already undone.
    if (!c.teardown.empty()) db_.exec(c.teardown);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.message);
    EXPECT_EQ(state(), before);
  }
  // A line of quantity 0 is left out, the same product in another unit is another line.
  EXPECT_EQ(returned(retur(sale, {{apel_, 1, 0}, {apel_, 1, 2}})).no_retur, "RTR-20250310-0001");
}

TEST_F(Retur, TheRefundIsTheAverageNetPriceAndTheRestIsWhatActiveReturnsLeft) {
  std::string sale = posted(this->sale({line(beras_, 1, 5'000, 2), line(beras_, 1, 4'000, 1)}));
  // Both lines sell the same product and unit, so they form one group: 2 x 5,000 + 4,000 = 14,000
  // for 3 pieces. The average of 4,666 is rounded down, yet the full return refunds 14,000 and not
  // 3 x 4,666 = 13,998.
  ReturResult all = returned(retur("  " + sale + "\t", {{beras_, 1, 3}}));
  EXPECT_EQ(all.total_refund, 14'000);
  EXPECT_EQ(rows("SELECT id_penjualan FROM retur_penjualan"), (Rows{sale}));
  EXPECT_EQ(rows("SELECT harga_jual, subtotal FROM retur_penjualan_detail"), (Rows{"4666|14000"}));
  ASSERT_TRUE(cancel_return(db_, kSaleAdmin, all.id_retur, "batal"));

  std::string five = posted(this->sale({line(apel_, 1, 1'500, 5)}));
  returned(retur(five, {{apel_, 1, 3}}));
  auto r = create_return(db_, retur(five, {{apel_, 1, 3}}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Apel: jumlah retur 3 melebihi sisa yang bisa diretur (2 dari 5 terjual)");
  // The cancelled return holds 0001 and the first return of this sale 0002; the refusal in between
  // used no number.
  EXPECT_EQ(returned(retur(five, {{apel_, 1, 2}})).no_retur, "RTR-20250310-0003");
  expect_books_balance();
}

// A line of 3 pieces whose stored subtotal of 14,000 carries a discount (as
// an older version's or the online edition's file may hold it) refunds its
// subtotal when returned whole, at once or piece by piece: each piece its
// average net price of 4,666, the pieces that leave none of the line what is
// left of it; a cancelled return gives its pieces and their refund back.
TEST_F(Retur, ADiscountedLineReturnedWholeRefundsItsStoredSubtotal) {
  struct Step {
    std::int64_t jumlah = 0;  // returned; 0 cancels the latest return
    std::int64_t refund = 0;
  };
  struct Case {
    std::string what;
    std::vector<Step> steps;
  };
  // 14,000 / 3 rounds down to 4,666. Part returns refund multiples of that, and the one that
  // empties the line gets the remainder: 14,000 - 9,332 = 4,668 after two pieces, 14,000 - 4,666 =
  // 9,334 after one. The steps with 0 show that a cancelled return no longer counts in that
  // remainder.
  const std::vector<Case> cases = {
      {"at once", {{3, 14'000}}},
      {"piece by piece", {{1, 4'666}, {1, 4'666}, {1, 4'668}}},
      {"one, then the rest", {{1, 4'666}, {2, 9'334}}},
      {"two, then the last", {{2, 9'332}, {1, 4'668}}},
      {"two, cancelled, then all", {{2, 9'332}, {0, 0}, {3, 14'000}}},
      {"the last, cancelled, then again", {{2, 9'332}, {1, 4'668}, {0, 0}, {1, 4'668}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string sale = posted(this->sale({line(apel_, 1, 5'000, 3)}));
    // The sale is posted at 3 x 5,000 = 15,000 and then lowered by SQL to the discounted figures.
    // The header total below follows, so a full refund just equals it.
    db_.query("UPDATE penjualan_detail SET diskon = 1000, subtotal = 14000 WHERE id_penjualan = ?1")
        .bind_all(sale)
        .run();
    db_.query("UPDATE penjualan SET total_harga = 14000 WHERE id_penjualan = ?1").bind_all(sale).run();
    // Ids of the returns still active, the latest last; a step of 0 cancels the last one, so it
    // must come after a return.
    std::vector<std::int64_t> made;
    for (const Step& step : c.steps) {
      if (step.jumlah == 0) {
        ASSERT_TRUE(cancel_return(db_, kSaleAdmin, made.back(), "salah"));
        made.pop_back();
        continue;
      }
      // The return dialog previews the refund from the candidates' figures.
      auto candidates = list_return_candidates(db_, kSaleAdmin, sale);
      ASSERT_TRUE(candidates) << candidates.error();
      const ReturKandidatItem& item = candidates->baris.at(0);
      // Below the remaining quantity the refund is quantity times average price; taking all that
      // remains uses sisa_refund. For the last of three pieces that is 4,668 rather than 4,666.
      // Both sides must keep the same rule, or the dialog would promise another amount than is
      // booked.
      std::int64_t preview = step.jumlah < item.sisa ? step.jumlah * item.harga_jual : item.sisa_refund;
      ReturResult r = returned(retur(sale, {{apel_, 1, step.jumlah}}));
      EXPECT_EQ(r.total_refund, step.refund);
      EXPECT_EQ(preview, r.total_refund);
      made.push_back(r.id_retur);
    }
    // The active returns gave back the whole line, to the rupiah, and no more is left.
    EXPECT_EQ(scalar(fmt::format("SELECT SUM(d.subtotal) FROM retur_penjualan_detail d JOIN retur_penjualan r "
                                 "ON r.id_retur = d.id_retur WHERE r.id_penjualan = '{}' AND r.status = 'selesai'",
                                 sale)),
              14'000);
    auto more = create_return(db_, retur(sale, {{apel_, 1, 1}}));
    ASSERT_FALSE(more);
    EXPECT_EQ(more.error(), "Apel: jumlah retur 1 melebihi sisa yang bisa diretur (0 dari 3 terjual)");
  }
  expect_books_balance();
}

// The line subtotals carry no point deduction: a full return of a sale that
// used points is refused, up to its total it passes, active returns count.
TEST_F(Retur, RefundsOfActiveReturnsStayWithinTheSalesTotal) {
  std::int64_t budi = member("Budi", 500);
  std::int64_t teh = product("P-T", "Teh", 20, {{1, 1, 5'000, 10'000}});
  std::string sale = posted(this->sale({line(teh, 1, 10'000, 15)}, budi, 100, 10'000));
  // 15 x 10,000 = 150,000 less the 10,000 deduction.
  ASSERT_EQ(scalar("SELECT total_harga FROM penjualan"), 140'000);

  auto before = state();
  auto all = create_return(db_, retur(sale, {{teh, 1, 15}}));
  ASSERT_FALSE(all);
  EXPECT_EQ(all.error(), "Total retur Rp 150000 melebihi total transaksi Rp 140000 (nota ini memakai potongan)");
  EXPECT_EQ(state(), before);

  // 14 x 10,000 meets the total exactly, which is still allowed.
  ReturResult most = returned(retur(sale, {{teh, 1, 14}}));
  EXPECT_EQ(most.total_refund, 140'000);
  // One piece is left by quantity, so it is the money limit that refuses: 140,000 already refunded
  // + 10,000.
  auto one_more = create_return(db_, retur(sale, {{teh, 1, 1}}));
  ASSERT_FALSE(one_more);
  EXPECT_EQ(one_more.error(), "Total retur Rp 150000 melebihi total transaksi Rp 140000 (nota ini memakai potongan)");
  ASSERT_TRUE(cancel_return(db_, kSaleAdmin, most.id_retur, "salah"));
  // Passes now because the cancelled 140,000 no longer counts towards the limit.
  returned(retur(sale, {{teh, 1, 1}}));
  // A return books no points.
  EXPECT_EQ(count("point_log", "id_penjualan IS NOT NULL"), 2);
  expect_books_balance();
}

TEST_F(Retur, NumbersRunPerDayAndGrowAFifthDigit) {
  std::string sale = posted(this->sale({line(apel_, 1, 1'500, 5)}));
  ReturResult first = returned(retur(sale, {{apel_, 1, 1}}));
  EXPECT_EQ(first.no_retur, "RTR-20250310-0001");
  ASSERT_TRUE(cancel_return(db_, kSaleAdmin, first.id_retur, "batal"));
  // A cancelled return keeps its number; the next one moves on instead of reusing it.
  EXPECT_EQ(returned(retur(sale, {{apel_, 1, 1}})).no_retur, "RTR-20250310-0002");
  // Another day's number must not influence today's. Stored as cancelled and without detail lines,
  // the row takes nothing from the five pieces sold.
  db_.query("INSERT INTO retur_penjualan (no_retur, id_penjualan, id_user, status) VALUES (?1, ?2, 1, 'batal')")
      .bind_all("RTR-20250309-0007", sale)
      .run();
  EXPECT_EQ(returned(retur(sale, {{apel_, 1, 1}})).no_retur, "RTR-20250310-0003");
  db_.query("INSERT INTO retur_penjualan (no_retur, id_penjualan, id_user, status) VALUES (?1, ?2, 1, 'batal')")
      .bind_all("RTR-20250310-9999", sale)
      .run();
  // Four digits are the least width, not a limit. The highest number must be found by value: as
  // text, 10000 would sort before 9999.
  EXPECT_EQ(returned(retur(sale, {{apel_, 1, 1}})).no_retur, "RTR-20250310-10000");
  clock_.set("2025-03-11 08:00:00");
  EXPECT_EQ(returned(retur(sale, {{apel_, 1, 1}})).no_retur, "RTR-20250311-0001");
}

// Goods whose slices lost their layers cost the sale's purchase price and
// come back as a new layer.
TEST_F(Retur, GoodsWithoutALayerToGoBackToCostTheSnapshotAndBecomeALayer) {
  std::string sale = posted(this->sale({line(beras_, 1, 10'000, 4)}));
  // Cuts the link from slice to layer, so the return has no layer to refill and must fall back on
  // the copied price: 2 x 6,000 = 12,000.
  db_.exec("UPDATE stok_batch_keluar SET id_batch = NULL");
  returned(retur(sale, {{beras_, 1, 2}}));
  EXPECT_EQ(rows("SELECT hpp_fifo FROM retur_penjualan_detail"), (Rows{"12000"}));
  EXPECT_EQ(rows("SELECT total_hpp, total_hpp_fifo FROM retur_penjualan"), (Rows{"12000|12000"}));
  EXPECT_EQ(count("stok_batch_retur"), 0);
  // The old layer stays at 6 of 10 pieces, and the two returned ones form a layer of their own
  // worth 12,000.
  EXPECT_EQ(test::layers_of(db_, beras_),
            (std::vector<test::LayerState>{{10, 6, 60'000, 36'000}, {2, 2, 12'000, 12'000}}));
  expect_books_balance();
}

}  // namespace
}  // namespace orven::db
