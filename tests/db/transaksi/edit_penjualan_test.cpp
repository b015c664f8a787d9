/*
 * Edits posted sales through update_sale and compares what the database then holds with figures
 * worked out by hand. The fixture stocks two products and two members; a test posts a sale, builds
 * the replacement cart with edit() and hands it over, through edited() where success is expected
 * and directly where a refusal is. A refusal must give its exact message and leave state() equal
 * to the copy taken just before. Accepted edits are followed into stock, cost layers, movements
 * and the header, some of them on through a return or a void.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "db/point.h"
#include "db/retur/retur_fixture.h"
#include "test_support/fifo_state.h"

namespace orven::db {
namespace {

using Rows = std::vector<std::string>;
using test::kSaleAdmin;
using test::kSaleKasir;

// Each test starts from the same small shop, so the literal stock and cost figures below depend on
// the quantities and prices set in the constructor.
class EditPenjualan : public test::SaleChangeTest {
 public:
  // The order of creation matters: Apel must come first and Beras second, because the tests write
  // their ids as 1 and 2 in SQL and in expected rows. Apel has a second unit of 12 base units, so
  // one of it moves the stock by 12.
  EditPenjualan() {
    apel_ = product("P-A", "Apel", 60, {{1, 1, 1'000, 1'500}, {2, 12, 12'000, 15'000}});
    beras_ = product("P-B", "Beras", 10, {{1, 1, 6'000, 10'000}});
    ani_ = member("Ani", 500);
    budi_ = member("Budi");
  }

  // The whole new cart, paid exactly.
  static UpdatePenjualanInput edit(const std::string& id, std::vector<CheckoutItem> items,
                                   std::optional<std::int64_t> id_member = {}, std::int64_t potongan_point = 0) {
    // Adds the subtotals as handed in, without recomputing price × quantity, so a test can pass a
    // wrong or discounted subtotal through. The point discount comes off with a floor of zero: 2 ×
    // 1,500 less 1,000 gives 2,000, while a single 100 less 1,000 gives 0.
    std::int64_t sum = 0;
    for (const auto& i : items) sum += i.subtotal;
    double total = static_cast<double>(std::max<std::int64_t>(0, sum - potongan_point));
    return UpdatePenjualanInput{id, kSaleAdmin, id_member, total, 0, total, total, std::move(items)};
  }

  // A refusal is recorded as a failure without ending the test, and an empty result comes back, so
  // callers can read fields without checking first.
  UpdatePenjualanResult edited(const UpdatePenjualanInput& in) {
    auto r = update_sale(db_, in);
    if (!r) ADD_FAILURE() << r.error();
    return r ? *r : UpdatePenjualanResult{};
  }

  // The sale's line of Apel carries a discount of 300 in its subtotal, as an
  // older version or the online edition stored it.
  void discount(const std::string& id_penjualan) {
    // Changes the line alone. The header's total_harga stays as it was, so a test that needs the
    // two to agree must lower it by 300 itself.
    db_.query(
           "UPDATE penjualan_detail SET diskon = 300, subtotal = subtotal - 300 WHERE id_penjualan = ?1 AND "
           "id_produk = ?2")
        .bind_all(id_penjualan, apel_)
        .run();
  }

  std::int64_t apel_ = 0, beras_ = 0, ani_ = 0, budi_ = 0;
};

// Old lines out, new lines in: the stock and layers follow the new cart, the
// movements are the new lines' only, the header carries the new figures.
TEST_F(EditPenjualan, TheNewCartReplacesTheOldOneInPlace) {
  // The local string hides the fixture's sale() from its own declaration on, hence this->. One
  // pack and two Beras leave the stock at 48 and 8 before the edit.
  std::string sale = posted(this->sale({line(apel_, 2, 15'000, 1), line(beras_, 1, 10'000, 2)}));
  Rows header = rows("SELECT id_user, created_at, status, kredit FROM penjualan");
  // Set to 1 beforehand so that the 0 expected below can come only from the edit.
  db_.exec("UPDATE penjualan SET is_synced = 1");

  // Apel comes to 5 × 1,500 = 7,500 and the bonus Beras adds nothing to the total, yet it still
  // takes one from stock.
  UpdatePenjualanInput in = edit(sale, {line(apel_, 1, 1'500, 5), line(beras_, 1, 0, 1, true)});
  // Paid, received and total all differ, so a mix-up of columns would show. The payment check
  // looks at bayar: receiving 5,000 against 7,500 is accepted because bayar is 10,000.
  in.bayar = 10'000;
  in.diterima = 5'000;
  // The half rupiah is stored rounded up, as 251, and the discount is not taken off total_harga,
  // which stays 7,500.
  in.diskon = 250.5;
  UpdatePenjualanResult r = edited(in);
  EXPECT_EQ(r.point_didapat, 0);
  EXPECT_TRUE(r.warnings.empty());
  EXPECT_EQ(stock(apel_), 55);
  EXPECT_EQ(stock(beras_), 9);
  // total_item is 1 although the cart has two lines, the second being the bonus; the audit entry
  // further down counts both.
  EXPECT_EQ(rows("SELECT total_item, total_harga, diskon, bayar, diterima, id_member, is_synced FROM penjualan"),
            (Rows{"1|7500|251|10000|5000|NULL|0"}));
  EXPECT_EQ(rows("SELECT id_user, created_at, status, kredit FROM penjualan"), header);
  EXPECT_EQ(rows("SELECT id_produk, id_satuan, qty FROM stok_keluar WHERE sumber = 'penjualan' ORDER BY id"),
            (Rows{"1|1|5", "2|1|1"}));
  EXPECT_EQ(count("stok_masuk", "sumber <> 'stok_awal'"), 0);
  // The bonus line is costed like any other: one Beras at its buying price of 6,000, although it
  // sold for 0.
  EXPECT_EQ(rows("SELECT id_produk, jumlah, hpp_fifo FROM penjualan_detail ORDER BY id_penjualan_detail"),
            (Rows{"1|5|5000", "2|1|6000"}));
  // The 12 went back into the opening layer before the 5 were drawn, so there is still one layer,
  // with 55 left at 1,000 each.
  EXPECT_EQ(test::layers_of(db_, apel_), (std::vector<test::LayerState>{{60, 55, 60'000, 55'000}}));
  EXPECT_EQ(rows("SELECT user_id, aksi, tabel, ref_id, detail FROM audit_log"),
            (Rows{"1|penjualan.update|penjualan|0|{\"id_penjualan\":\"" + sale + "\",\"items\":2,\"total\":7500}"}));
  expect_books_balance();
}

// The old quantities are given back before the new ones are checked.
TEST_F(EditPenjualan, TheStockCheckCountsTheOldLinesAsGivenBack) {
  // Two sales of five use up all ten Beras, so the edit can pass only by counting this sale's own
  // five as free again. Six then fails, with 0 + 5 available.
  std::string sale = posted(this->sale({line(beras_, 1, 10'000, 5)}));
  posted(this->sale({line(beras_, 1, 10'000, 5)}));
  ASSERT_EQ(stock(beras_), 0);
  edited(edit(sale, {line(beras_, 1, 10'000, 5)}));
  EXPECT_EQ(stock(beras_), 0);
  auto before = state();
  auto more = update_sale(db_, edit(sale, {line(beras_, 1, 10'000, 6)}));
  ASSERT_FALSE(more);
  EXPECT_EQ(more.error(), "Stok Beras tidak cukup: butuh 6, tersedia 5 (satuan dasar)");
  EXPECT_EQ(state(), before);
  expect_books_balance();
}

// The old lines' cost snapshots stay with their product and unit; a new
// product or unit takes today's price; an old line without a copy gives none.
TEST_F(EditPenjualan, CostSnapshotsCarryOverByProductAndUnit) {
  std::string sale = posted(this->sale({line(apel_, 1, 1'500, 2), line(beras_, 1, 10'000, 1)}));
  // Marks the Apel line as estimated to see whether the flag travels with the snapshot, as it
  // should for the same product and unit.
  db_.exec("UPDATE penjualan_detail SET hpp_estimasi = 1 WHERE id_produk = 1");
  db_.exec("UPDATE penjualan_detail SET harga_beli_copy = NULL WHERE id_produk = 2");
  // Tripled prices tell old from new: a kept Apel snapshot reads 1,000, while a fresh pack reads
  // 36,000 and a fresh Beras 18,000.
  db_.exec("UPDATE data_produk_satuan SET harga_beli = harga_beli * 3");
  edited(edit(sale, {line(apel_, 1, 1'500, 3), line(apel_, 2, 15'000, 1), line(beras_, 1, 10'000, 1)}));
  EXPECT_EQ(rows("SELECT id_produk, id_satuan, harga_beli_copy, hpp_estimasi FROM penjualan_detail "
                 "ORDER BY id_penjualan_detail"),
            (Rows{"1|1|1000|1", "1|2|36000|0", "2|1|18000|0"}));
}

TEST_F(EditPenjualan, RefusalsComeInTheirOrderAndChangeNothing) {
  // Ani's sale used 10 points for 1,000 off, so its total is 2,000. The two sales to Budi take one
  // Beras each and leave 8, the figure in the stock refusal below.
  std::string sale = posted(this->sale({line(apel_, 1, 1'500, 2)}, ani_, 10, 1'000));
  CheckoutInput credit_in = this->sale({line(beras_, 1, 10'000, 1)}, budi_);
  credit_in.kredit = true;
  credit_in.bayar = 0;
  credit_in.jatuh_tempo = "2025-04-10";
  std::string credit = posted(credit_in);
  std::string cash = posted(this->sale({line(beras_, 1, 10'000, 1)}, budi_));
  // Starts from an edit that would pass and lets the case spoil it, so the message can be traced
  // to the fields changed.
  auto good = [&](std::function<void(UpdatePenjualanInput&)> change) {
    UpdatePenjualanInput in = edit(sale, {line(apel_, 1, 1'500, 2)}, ani_, 1'000);
    change(in);
    return in;
  };
  // Every ordered comparison with NaN is false, so a check for a negative discount alone would let
  // it through.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::string name;
    UpdatePenjualanInput input;
    std::string message, setup = {}, teardown = {};
  };
  // Some cases break two rules at once to fix which is checked first: the Kasir also sends a bad
  // total, the bad total comes with a bad discount, and the voided sale is also a credit sale.
  const std::vector<Case> cases = {
      {"a Kasir", good([](auto& in) { in.actor_id = kSaleKasir, in.total_harga = -1; }), "Aksi ini hanya untuk Admin"},
      {"total", good([](auto& in) { in.total_harga = -1, in.diskon = -1; }), "Total tidak valid"},
      {"discount", good([&](auto& in) { in.diskon = nan; }), "Diskon tidak valid"},
      {"paid", good([](auto& in) { in.bayar = -0.6; }), "Bayar tidak valid"},
      {"received", good([](auto& in) { in.diterima = -1; }), "Uang diterima tidak valid"},
      {"paid one short", good([](auto& in) { in.bayar = 1'999; }), "Pembayaran kurang dari total"},
      {"member deleted", good([](auto& in) { in.id_member = 999; }), "Member tidak ditemukan (mungkin sudah dihapus)"},
      {"no such sale", good([](auto& in) { in.id_penjualan = "INV-X"; }), "Transaksi INV-X tidak ditemukan"},
      {"a voided credit sale", edit(credit, {line(beras_, 1, 10'000, 1)}, budi_),
       "Transaksi yang sudah di-void tidak dapat diedit", "UPDATE penjualan SET status = 'void' WHERE kredit = 1",
       "UPDATE penjualan SET status = 'selesai'"},
      {"a credit sale without payments", edit(credit, {line(beras_, 1, 10'000, 1)}, budi_),
       "Transaksi kredit tidak dapat diedit. Void lalu buat ulang transaksinya."},
      {"an active return", edit(cash, {line(beras_, 1, 10'000, 1)}, budi_),
       "Transaksi ini memiliki retur aktif. Batalkan retur terlebih dahulu di menu Retur Penjualan.",
       "INSERT INTO retur_penjualan (no_retur, id_penjualan, id_user) VALUES ('R-1', '" + cash + "', 1)",
       "DELETE FROM retur_penjualan"},
      {"another member on a point sale", good([&](auto& in) { in.id_member = budi_; }),
       "Member tidak dapat diubah karena transaksi ini memakai point"},
      {"no member on a point sale", good([](auto& in) { in.id_member.reset(); }),
       "Member tidak dapat diubah karena transaksi ini memakai point"},
      {"the total without the stored point discount", good([](auto& in) { in.total_harga = 3'000, in.bayar = 3'000; }),
       "Total Rp 3000 tidak sesuai dengan rincian item Rp 2000"},
      {"an empty cart after the total check",
       good([](auto& in) { in.items.clear(), in.total_harga = 0, in.bayar = 0, in.diterima = 0; }), "Keranjang kosong"},
      {"short of stock", good([&](auto& in) {
         // Both lines count towards one product, 9 + 1 bonus = 10. The edited sale holds no Beras,
         // so nothing is given back to the 8 in stock. The total is 9 × 1,000 less the 1,000 point
         // discount, so the total check passes first.
         in.items = {line(beras_, 1, 1'000, 9), line(beras_, 1, 0, 1, true)}, in.total_harga = 8'000, in.bayar = 8'000;
       }),
       "Stok Beras tidak cukup: butuh 10, tersedia 8 (satuan dasar)"},
  };
  auto before = state();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.setup.empty()) db_.exec(c.setup);
    auto r = update_sale(db_, c.input);
    // The teardown runs before the assertions because state() is compared with a copy taken before
    // any setup.
    if (!c.teardown.empty()) db_.exec(c.teardown);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.message);
    EXPECT_EQ(state(), before);
  }
  // The same member passes; the stored point discount sets the total.
  UpdatePenjualanInput same = edit(sale, {line(apel_, 1, 1'500, 6)}, ani_, 1'000);
  EXPECT_EQ(same.total_harga, 8000.0);
  edited(same);
  // 1,500 − 1,000 leaves 500. The input names no points, so the stored 10 points and 1,000 must
  // survive both edits.
  edited(edit(sale, {line(apel_, 1, 1'500, 1)}, ani_, 1'000));
  EXPECT_EQ(
      rows("SELECT total_harga, point_digunakan, potongan_point FROM penjualan WHERE id_penjualan = '" + sale + "'"),
      (Rows{"500|10|1000"}));
  // A cart worth less than the point discount is accepted at a total of 0, not a negative one.
  EXPECT_EQ(edited(edit(sale, {line(apel_, 1, 100, 1)}, ani_, 1'000)).point_didapat, 0);
  EXPECT_EQ(scalar("SELECT total_harga FROM penjualan WHERE id_penjualan = '" + sale + "'"), 0);
  expect_books_balance();
}

// A return holds the sale; once it is cancelled the edit passes and gives
// nothing back twice.
TEST_F(EditPenjualan, AnActiveReturnHoldsTheSaleUntilItIsCancelled) {
  // Two packs take 24 and leave 36; the return of one pack brings the stock to 48, and cancelling
  // it takes those 12 out again.
  std::string sale = posted(this->sale({line(apel_, 2, 15'000, 2)}));
  ReturResult r = returned(retur(sale, {{apel_, 2, 1}}));
  ASSERT_EQ(stock(apel_), 48);
  auto before = state();
  auto refused = update_sale(db_, edit(sale, {line(apel_, 2, 15'000, 1)}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), std::string(kReturAktif));
  EXPECT_EQ(state(), before);

  ASSERT_TRUE(cancel_return(db_, kSaleAdmin, r.id_retur, "batal"));
  ASSERT_EQ(stock(apel_), 36);
  // 36 + 24 given back − 12 for the new cart = 48. Had the cancelled return still counted, the
  // figure would be off by a pack.
  edited(edit(sale, {line(apel_, 2, 15'000, 1)}));
  EXPECT_EQ(stock(apel_), 48);
  expect_books_balance();
  ASSERT_TRUE(void_sale(db_, kSaleAdmin, sale, "x"));
  EXPECT_EQ(stock(apel_), 60);
  EXPECT_EQ(test::layers_of(db_, apel_), (std::vector<test::LayerState>{{60, 60, 60'000, 60'000}}));
  expect_books_balance();
}

// A line brought in from an older version or the online edition may carry a
// discount in its subtotal. Handed back as stored it keeps that subtotal and
// its own discount, and the sale's total with it; a line changed is priced as a new one is, and a
// stored line stands for one line handed back, of its own sale only.
TEST_F(EditPenjualan, AStoredLineHandedBackUnchangedKeepsTheDiscountInItsSubtotal) {
  struct Case {
    std::string name;
    std::vector<CheckoutItem> items;
    std::string message;  // empty: saved
    Rows lines = {};
  };
  // Matches the stored line after discount(): 2 × 1,500 = 3,000, less 300.
  CheckoutItem kept = line(apel_, 1, 1'500, 2);
  kept.subtotal = 2'700;
  // Three at 1,500 should come to 4,500, and no stored line has this quantity, so 2,700 has
  // nothing to vouch for it.
  CheckoutItem more = kept;
  more.jumlah = 3;
  // When the line is handed back twice, the first copy uses up the stored line, so the error names
  // item 2. A bonus flag also stops a line from matching the stored one.
  const std::vector<Case> cases = {
      {"both lines as stored", {kept, line(beras_, 1, 10'000, 1)}, "", Rows{"1|1500|2|2700|300", "2|10000|1|10000|0"}},
      {"the discounted line last",
       {line(beras_, 1, 10'000, 1), kept},
       "",
       Rows{"2|10000|1|10000|0", "1|1500|2|2700|300"}},
      {"its quantity raised and priced anew", {line(apel_, 1, 1'500, 3)}, "", Rows{"1|1500|3|4500|0"}},
      {"its quantity raised keeping the discounted subtotal", {more}, "Item #1: subtotal tidak sesuai harga × jumlah"},
      {"handed back twice", {kept, kept}, "Item #2: subtotal tidak sesuai harga × jumlah"},
      {"handed back as a bonus line",
       {CheckoutItem{apel_, 1, 1'500, 2, 2'700, true}},
       "Item #1: subtotal tidak sesuai harga × jumlah"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case posts its own sale into the same database, so the queries below filter by sale id.
    std::string sale = posted(this->sale({line(apel_, 1, 1'500, 2), line(beras_, 1, 10'000, 1)}));
    discount(sale);
    db_.query("UPDATE penjualan SET total_harga = total_harga - 300 WHERE id_penjualan = ?1").bind_all(sale).run();
    auto before = state();
    auto r = update_sale(db_, edit(sale, c.items));
    if (!c.message.empty()) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), c.message);
      EXPECT_EQ(state(), before);
      continue;
    }
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(
        rows("SELECT id_produk, harga_jual, jumlah, subtotal, diskon FROM penjualan_detail WHERE id_penjualan = '" +
             sale + "' ORDER BY id_penjualan_detail"),
        c.lines);
    std::int64_t sum = 0;
    for (const CheckoutItem& i : c.items) sum += i.subtotal;
    EXPECT_EQ(rows("SELECT total_harga FROM penjualan WHERE id_penjualan = '" + sale + "'"), Rows{std::to_string(sum)});
    expect_books_balance();
  }
}

// The discounted line of one sale vouches for no line of another.
TEST_F(EditPenjualan, AnotherSalesDiscountedLineIsNoStoredLineOfThisOne) {
  // The copied line equals this sale's discounted line in product, unit, price, quantity and
  // subtotal; only the sale it is sent to differs.
  std::string first = posted(this->sale({line(apel_, 1, 1'500, 2)}));
  std::string second = posted(this->sale({line(beras_, 1, 10'000, 1)}));
  discount(first);
  CheckoutItem copied = line(apel_, 1, 1'500, 2);
  copied.subtotal = 2'700;
  auto before = state();
  auto r = update_sale(db_, edit(second, {copied}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Item #1: subtotal tidak sesuai harga × jumlah");
  EXPECT_EQ(state(), before);
}

// An edit writes no stock-in row; its void then brings the stock back to the start once.
TEST_F(EditPenjualan, EditThenVoidBringsTheStockBackOnce) {
  std::string sale = posted(this->sale({line(apel_, 1, 1'500, 3), line(beras_, 1, 10'000, 2)}, ani_));
  // The member may change here because the sale used no points.
  edited(edit(sale, {line(apel_, 2, 15'000, 2), line(apel_, 1, 1'500, 1)}, budi_));
  EXPECT_EQ(count("stok_masuk", "sumber <> 'stok_awal'"), 0);
  ASSERT_TRUE(void_sale(db_, kSaleAdmin, sale, "x"));
  EXPECT_EQ(stock(apel_), 60);
  EXPECT_EQ(stock(beras_), 10);
  // The void returns the edited cart, not the first one: 2 packs as 24 base units and 1 single,
  // with no row for Beras, which the edit had already put back.
  EXPECT_EQ(rows("SELECT id_produk, id_satuan, qty FROM stok_masuk WHERE sumber = 'void_penjualan' ORDER BY id"),
            (Rows{"1|2|24", "1|1|1"}));
  expect_books_balance();
}

}  // namespace
}  // namespace orven::db
