// Seeded random stories of a shop, posted through the program's own postings
// (cash and credit sales, voids, edits, returns and their cancellations,
// purchases and their voids, payments and their cancellations, expenses and
// their voids, adjustments both ways), with the accounting statements checked
// at several dates as the story goes. Refusals among them are part of the
// story. A failure names its seed; the same seed replays the same story.

#include <gtest/gtest.h>

#include <random>

#include "db/akuntansi/invariants.h"
#include "db/kredit.h"
#include "db/pembelian.h"
#include "db/produk.h"
#include "db/retur.h"
#include "db/retur/retur_fixture.h"
#include "db/stok.h"

namespace orven::db {
namespace {

// Plays a random shop and checks that its accounting statements agree. Each step draws one
// operation, picks its target from the records now in the database, posts it and counts it if
// accepted. The test runs eight steps a day for twelve days, checking all dates so far after every
// fourth day, then once more under the snapshot cost method. All draws come from one generator
// seeded by the test's parameter, so adding, removing or reordering a draw changes every story
// after it.
constexpr std::int64_t kStoryAdmin = test::kSaleAdmin;

class AkuntansiCerita : public test::SaleChangeTest, public ::testing::WithParamInterface<std::uint64_t> {
 protected:
  void SetUp() override {
    rng_.seed(GetParam());
    // Only the first product has a second unit, a pack of 6, which is why lines sells packs of
    // that product alone.
    products_ = {product("A", "Kopi", 40, {{1, 1, 1'000, 1'500}, {2, 6, 6'000, 8'500}}),
                 product("B", "Teh", 30, {{1, 1, 700, 1'000}}), product("C", "Gula", 25, {{1, 1, 1'200, 1'600}})};
    members_ = {member("Ani"), member("Budi")};
    db_.exec("INSERT INTO supplier (id_supplier, nama) VALUES (1, 'Pemasok')");
  }

  // Both ends are included. The standard fixes the generator's sequence but not the
  // distribution's, so a seed may tell another story with a different standard library.
  std::int64_t pick(std::int64_t lo, std::int64_t hi) {
    return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng_);
  }
  bool chance(int percent) { return pick(1, 100) <= percent; }
  template <class T>
  const T& any_of(const std::vector<T>& v) {
    // The list must not be empty: the range would then be 0 to -1, which the distribution doesn't
    // allow. Callers check for that first. The result refers into the list, which has to outlive
    // its use.
    return v[pick(0, static_cast<std::int64_t>(v.size()) - 1)];
  }

  std::vector<CheckoutItem> lines() {
    std::vector<CheckoutItem> items;
    for (std::int64_t n = pick(1, 3); n > 0; --n) {
      std::int64_t id = any_of(products_);
      bool dus = id == products_[0] && chance(30);
      bool bonus = chance(10);
      // A bonus line costs nothing; others go up to 200 below 8500 for a pack or 1500 for a single
      // unit, whichever product it is.
      std::int64_t harga = bonus ? 0 : (dus ? 8'500 : 1'500) - pick(0, 200);
      items.push_back(line(id, dus ? 2 : 1, harga, pick(1, 3), bonus));
    }
    return items;
  }
  static std::int64_t sum_of(const std::vector<CheckoutItem>& items) {
    std::int64_t s = 0;
    for (const auto& i : items) s += i.subtotal;
    return s;
  }
  std::vector<std::string> ids(const std::string& sql) { return rows(sql); }

  void step() {
    // Thirteen equally likely draws, two of them for a checkout, so that later steps find sales to
    // work on.
    switch (pick(0, 12)) {
      case 0:
      case 1: {
        CheckoutInput in = sale(lines());
        if (chance(35)) {
          in.id_member = any_of(members_);
          in.kredit = true;
          // At most the sale's total, as a larger down payment would unbalance the statements by
          // the excess.
          in.bayar = static_cast<double>(pick(0, static_cast<std::int64_t>(in.total_harga)));
          in.jatuh_tempo = "2026-12-31";
        }
        count(checkout(db_, in), "checkout");
        break;
      }
      case 2: {
        // Sorted, like the other lists, so that the same draw picks the same record on a replay.
        auto live = ids("SELECT id_penjualan FROM penjualan WHERE status = 'selesai' ORDER BY 1");
        if (!live.empty()) count(void_sale(db_, kStoryAdmin, any_of(live), "acak"), "void");
        break;
      }
      case 3: {
        auto cash = ids("SELECT id_penjualan FROM penjualan WHERE status = 'selesai' AND kredit = 0 ORDER BY 1");
        if (cash.empty()) break;
        UpdatePenjualanInput in{any_of(cash), kStoryAdmin, std::nullopt, 0, 0, 0, 0, lines()};
        // The new lines are paid exactly, with no change due.
        in.total_harga = in.bayar = in.diterima = static_cast<double>(sum_of(in.items));
        count(update_sale(db_, in), "edit");
        break;
      }
      case 4: {
        auto live = ids("SELECT id_penjualan FROM penjualan WHERE status = 'selesai' ORDER BY 1");
        if (live.empty()) break;
        std::string id = any_of(live);
        // The first line that isn't a bonus, read as one text: "3 1" is product 3 in unit 1, split
        // at the space below.
        auto first = rows(
            "SELECT id_produk || ' ' || id_satuan FROM penjualan_detail WHERE is_bonus = 0 AND "
            "id_penjualan = '" +
            id + "' ORDER BY id_penjualan_detail LIMIT 1");
        if (first.empty()) break;
        std::int64_t id_produk = std::stoll(first[0]);
        std::int64_t id_satuan = std::stoll(first[0].substr(first[0].find(' ') + 1));
        count(create_return(db_, retur(id, {{id_produk, id_satuan, 1}})), "return");
        break;
      }
      case 5: {
        auto active = ids("SELECT id_retur FROM retur_penjualan WHERE status = 'selesai' ORDER BY 1");
        if (!active.empty())
          count(cancel_return(db_, kStoryAdmin, std::stoll(any_of(active)), "acak"), "cancel return");
        break;
      }
      case 6: {
        PurchaseRequest in;
        in.id_supplier = 1;
        // Numbered from a counter, so no two purchases share an invoice number.
        in.no_faktur = "F-" + std::to_string(++faktur_);
        std::int64_t id = any_of(products_);
        std::int32_t qty = static_cast<std::int32_t>(pick(1, 12));
        std::int64_t harga = pick(600, 1'300);
        in.items.push_back({id, "", 1, "", 1, qty, harga, 1'500, harga * qty, std::nullopt});
        // At most the price of one unit, and at least one is bought, so the amount left to pay
        // can't fall below zero. It must be set before the payment, which is drawn from what
        // remains.
        in.diskon = chance(30) ? pick(0, harga) : 0;
        in.bayar = chance(50) ? harga * qty - in.diskon : pick(0, harga * qty - in.diskon);
        // A due date is given only when something is still owed.
        if (in.bayar < harga * qty - in.diskon) in.jatuh_tempo = "2026-12-31";
        count(create_purchase(db_, in, kStoryAdmin), "purchase");
        break;
      }
      case 7: {
        auto live = ids("SELECT id_pembelian FROM pembelian WHERE status = 'selesai' ORDER BY 1");
        if (!live.empty()) count(void_purchase(db_, kStoryAdmin, std::stoll(any_of(live)), "acak"), "void purchase");
        break;
      }
      case 8: {
        bool piutang = chance(50);
        // Sales are listed without regard to what is still owed, so a payment can be tried on one
        // already paid in full.
        auto open = ids(piutang ? "SELECT id_penjualan FROM penjualan WHERE status = 'selesai' AND kredit = 1 "
                                  "ORDER BY 1"
                                : "SELECT id_pembelian FROM pembelian WHERE status = 'selesai' AND "
                                  "total_harga - diskon > bayar ORDER BY 1");
        if (open.empty()) break;
        count(pay_bill(db_, kStoryAdmin, piutang ? "piutang" : "hutang", any_of(open), pick(1, 3'000), std::nullopt,
                       std::nullopt),
              "payment");
        break;
      }
      case 9: {
        auto active = ids("SELECT id FROM pembayaran_kredit WHERE status = 'aktif' ORDER BY 1");
        if (!active.empty())
          count(cancel_bill_payment(db_, kStoryAdmin, std::stoll(any_of(active)), "acak"), "cancel payment");
        break;
      }
      case 10: {
        // Includes one category in two spellings that differ in case and spaces.
        const std::vector<std::string> kategori = {"Gaji",      " Sewa ", "sewa", "Listrik / Air / Internet",
                                                   "Lain-lain", "Parkir"};
        count(create_expense(db_, kStoryAdmin, {clock_.today(), any_of(kategori), "Biaya", pick(100, 5'000)}),
              "expense");
        break;
      }
      case 11: {
        auto active = ids("SELECT id_pengeluaran FROM pengeluaran WHERE status = 'aktif' ORDER BY 1");
        if (!active.empty()) count(void_expense(db_, kStoryAdmin, std::stoll(any_of(active)), "acak"), "void expense");
        break;
      }
      default: {
        AdjustStokInput in{any_of(products_), chance(50) ? "tambah" : "kurang", 1, pick(1, 5), "acak"};
        count(adjust_product_stock(db_, kStoryAdmin, in), "adjust");
        break;
      }
    }
  }

  template <class R>
  void count(const R& r, const std::string& kind) {
    // A refusal is passed over without failing the test; only accepted postings count towards the
    // kinds required at the end.
    if (r) ++done_[kind];
  }

  std::mt19937_64 rng_;
  std::vector<std::int64_t> products_;
  std::vector<std::int64_t> members_;
  std::map<std::string, int> done_;
  int faktur_ = 0;
};

TEST_P(AkuntansiCerita, TheStatementsAgreeThroughoutTheStory) {
  // Begins with the day before the story.
  std::vector<std::string> dates = {clock_.date_in(-1)};
  for (int day = 0; day < 12; ++day) {
    for (int i = 0; i < 8; ++i) step();
    // Taken before the clock moves on, so the date is the one the day's steps were posted on.
    dates.push_back(clock_.today());
    clock_.advance_days(1);
    // True on days 3, 7 and 11, so the last check covers the finished story. Earlier dates are
    // checked again each time, because a later void or edit can touch older records.
    if (day % 4 == 3) test::expect_accounts_agree(db_, kStoryAdmin, dates, "seed " + std::to_string(GetParam()));
  }
  // Switched only after the story, so the same records are checked under the other cost method.
  db_.exec("UPDATE sync_metadata SET value = 'snapshot' WHERE key = 'cfg.metode_hpp'");
  EXPECT_GT(test::expect_accounts_agree(db_, kStoryAdmin, dates, "snapshot, seed " + std::to_string(GetParam())), 0);
  // The story touched every kind of record.
  for (const char* kind : {"checkout", "void", "edit", "return", "purchase", "payment", "expense", "adjust"}) {
    // A kind that never succeeded reads as 0 here and fails. With 96 steps a story, a change to
    // the odds or a new seed can leave a kind out.
    EXPECT_GT(done_[kind], 0) << kind << ", seed " << GetParam();
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, AkuntansiCerita, ::testing::Values(1u, 2u, 3u, 4u, 5u));

}  // namespace
}  // namespace orven::db
