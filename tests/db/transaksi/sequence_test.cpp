// Many sales in a row, and many at once: after every step the stock, its
// movements, the FIFO slices, the point ledger and the day's numbers agree.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <latch>
#include <map>
#include <random>
#include <thread>

#include "db/fifo.h"
#include "db/point.h"
#include "db/store/connection.h"
#include "db/transaksi/checkout_fixture.h"

namespace orven::db {
namespace {

using Rows = std::vector<std::string>;

struct Unit {
  std::int64_t id_satuan;
  // Base units in one of this unit: 2 packs with a konversi of 10 take 20 from the stock.
  std::int64_t konversi;
  std::int64_t harga_jual;
};

struct Product {
  std::int64_t id = 0;
  std::vector<Unit> units;
  bool uniform_cost = false;  // every layer at this cost per base unit
  std::int64_t unit_cost = 0;
};

// The test keeps its own model of stock and point balances, moved by plain arithmetic, and
// check_invariants() compares the database with it after each step. A product or member that is
// missing from the model goes unchecked.
class CheckoutSequence : public test::CheckoutTest {
 protected:
  Product add(const std::string& kode, std::int64_t stock, std::vector<test::UnitPrices> units_in, bool uniform) {
    Product p;
    p.id = product(kode, "Produk " + kode, stock, units_in);
    for (const auto& s : units_in) p.units.push_back({s.id_satuan, s.konversi, s.harga_jual});
    p.uniform_cost = uniform;
    // The first unit must be the base unit, since its buying price is taken as the cost of one
    // piece. For a uniform product the pack price has to match: 10 × 500 = 5,000.
    p.unit_cost = units_in.front().harga_beli;
    model_stock_[p.id] = stock;
    return p;
  }

  // The invariants that hold after every step, posted or refused.
  void check_invariants(int posted_count) {
    for (const auto& [id, qty] : model_stock_) EXPECT_EQ(stock(id), qty) << "product " << id;
    EXPECT_TRUE(check_fifo_consistency(db_).empty());
    // One stock-out row per line, carrying the line's base quantity.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM stok_keluar WHERE sumber = 'penjualan'"),
              scalar("SELECT COUNT(*) FROM penjualan_detail"));
    // EXCEPT leaves the sale and product pairs whose sold quantity has no equal in the stock-out
    // rows, so an empty result means they agree. The sums are needed because one sale can hold the
    // same product on several lines.
    EXPECT_EQ(rows("SELECT d.id_penjualan, d.id_produk, SUM(d.jumlah * d.konversi_copy) FROM penjualan_detail d "
                   "GROUP BY 1, 2 EXCEPT SELECT no_referensi, id_produk, SUM(qty) FROM stok_keluar GROUP BY 1, 2"),
              Rows{});
    // The slices of every line add up to its base quantity and to its cost.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM penjualan_detail d WHERE d.hpp_fifo IS NULL OR "
                     "d.jumlah * d.konversi_copy != (SELECT COALESCE(SUM(k.jumlah), 0) FROM stok_batch_keluar k "
                     "WHERE k.id_penjualan_detail = d.id_penjualan_detail) OR "
                     "d.hpp_fifo != (SELECT COALESCE(SUM(k.hpp_subtotal), 0) FROM stok_batch_keluar k "
                     "WHERE k.id_penjualan_detail = d.id_penjualan_detail)"),
              0);
    for (const auto& p : products_) {
      // Products delivered at changing prices have no single cost to compare with; for those only
      // the sum of the slices is checked.
      if (!p.uniform_cost) continue;
      // With one cost in every layer it does not matter which layers were used: 2 packs of 10 at
      // 500 must cost 10,000.
      EXPECT_EQ(scalar(fmt::format("SELECT COUNT(*) FROM penjualan_detail WHERE id_produk = {} AND "
                                   "hpp_fifo != {} * jumlah * konversi_copy",
                                   p.id, p.unit_cost)),
                0)
          << "product " << p.id;
    }
    // Each ledger row starts where the member's previous one ended.
    for (std::int64_t m : members_) {
      auto chain =
          rows(fmt::format("SELECT saldo_sebelum, saldo_sesudah FROM point_log WHERE id_member = {} ORDER BY id", m));
      // A chain starts from 0, so an opening balance must itself be a ledger row that begins at 0.
      // A member without rows ends at 0 too.
      std::string last = "0";
      for (const std::string& link : chain) {
        EXPECT_EQ(link.substr(0, link.find('|')), last) << "member " << m;
        last = link.substr(link.find('|') + 1);
      }
      EXPECT_EQ(last, std::to_string(model_balance_[m]));
      EXPECT_EQ(active_point_balance(db_, m), model_balance_[m]);
      EXPECT_EQ(scalar(fmt::format("SELECT total_point FROM member WHERE id_member = {}", m)), model_balance_[m]);
    }
    // The numbers must run from 1 to posted_count without a gap, so a refused checkout may not use
    // one up.
    Rows numbers;
    for (int n = 1; n <= posted_count; ++n) numbers.push_back(number(n));
    EXPECT_EQ(rows("SELECT id_penjualan FROM penjualan ORDER BY id_penjualan"), numbers);
  }

  std::vector<Product> products_;
  std::vector<std::int64_t> members_;
  // Expected stock in base units, by product id.
  std::map<std::int64_t, std::int64_t> model_stock_;
  // Expected points by member id, the opening balance included.
  std::map<std::int64_t, std::int64_t> model_balance_;
};

TEST_F(CheckoutSequence, SeededRandomSalesKeepStockCostAndPointsConsistent) {
  const unsigned seed = 20250310;
  SCOPED_TRACE(fmt::format("seed {}", seed));
  std::mt19937 rng(seed);
  // Both ends are included, and lo must not exceed hi. The engine yields the same numbers
  // everywhere, but the distribution may differ between standard libraries, so a seed repeats a
  // run only with the same library.
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };

  // Soap is scarce between deliveries, so short stock is met now and then.
  products_ = {add("GULA", 2'000, {{1, 1, 500, 700}, {2, 10, 5'000, 6'500}}, true),
               add("KOPI", 1'500, {{1, 1, 1'200, 1'500}}, true),
               add("MINYAK", 300, {{1, 1, 14'000, 16'000}, {3, 12, 160'000, 180'000}}, false),
               add("TELUR", 600, {{1, 1, 1'800, 2'000}, {4, 30, 52'000, 58'000}}, false),
               add("SABUN", 60, {{1, 1, 3'000, 4'000}}, false)};
  for (std::int64_t balance : {0, 35, 120}) {
    std::int64_t m = member("M" + std::to_string(balance), balance);
    members_.push_back(m);
    model_balance_[m] = balance;
  }

  int posted_count = 0;
  for (int step = 0; step < 160; ++step) {
    SCOPED_TRACE(fmt::format("step {}", step));
    // This holds at steps 19, 39 and so on up to 159. The indexes 2, 3 and 4 are the products
    // added with uniform set to false, so the other two keep their single cost.
    if (step % 20 == 19) {  // new goods at a new price for the products whose cost moves
      Transaction txn(db_);
      for (int i : {2, 3, 4}) {
        std::int64_t qty = pick(20, 200);
        test::post_purchase(db_, fmt::format("F-{}-{}", step, i), {{products_[i].id, 1, qty, 1, pick(1'000, 20'000)}});
        model_stock_[products_[i].id] += qty;
      }
      txn.commit();
    }

    std::vector<CheckoutItem> items;
    std::map<std::int64_t, std::int64_t> demand;
    for (int n = pick(1, 6); n > 0; --n) {
      const Product& p = products_[pick(0, static_cast<int>(products_.size()) - 1)];
      const Unit& u = p.units[pick(0, static_cast<int>(p.units.size()) - 1)];
      bool bonus = pick(0, 5) == 0;
      std::int64_t qty = u.konversi > 1 ? pick(1, 2) : pick(1, 12);
      items.push_back(line(p.id, u.id_satuan, bonus ? 0 : u.harga_jual, qty, bonus));
      // Stock is short or not for the product as a whole: 2 packs of 10 and 5 singles ask for 25.
      // Bonus lines cost nothing but take stock as well.
      demand[p.id] += qty * u.konversi;
    }
    std::optional<std::int64_t> id_member;
    if (pick(0, 2) > 0) id_member = members_[pick(0, static_cast<int>(members_.size()) - 1)];
    std::int64_t points = 0;
    // The smallest redemption tried is 10 points, and the same test keeps the range given to
    // pick() from running backwards.
    if (id_member && model_balance_[*id_member] >= 10 && pick(0, 2) == 0) {
      points = pick(10, static_cast<int>(model_balance_[*id_member]));
    }
    CheckoutInput in = sale(items, id_member, points, points * 100);

    // A deliberate fault now and then.
    bool expect_ok = true;
    // Cases 0 to 3 of twelve put in a fault, so about two thirds of the steps are left as they
    // are.
    switch (pick(0, 11)) {
      case 0:
        in.items[0].subtotal += 1;
        expect_ok = false;
        break;
      case 1:
        // The payment rises with the total, so that the total not matching its lines is the only
        // fault.
        in.total_harga += 1;
        in.bayar += 1;
        expect_ok = false;
        break;
      case 2:
        // The products here have units 1 to 4 only.
        in.items.back().id_satuan = 99;
        expect_ok = false;
        break;
      case 3:
        if (id_member) {
          // The sale is built again with the larger discount so that its totals agree, and only
          // the balance, short by 10, is wrong.
          in.point_digunakan = model_balance_[*id_member] + 10;
          in.potongan_point = in.point_digunakan * 100;
          in = sale(in.items, id_member, in.point_digunakan, in.potongan_point);
          expect_ok = false;
        }
        break;
      default:
        break;
    }
    for (const auto& [id, qty] : demand) {
      // Short stock refuses a sale that is otherwise correct.
      if (qty > model_stock_[id]) expect_ok = false;
    }

    auto answer = post(in);
    ASSERT_EQ(answer.ok(), expect_ok) << (answer ? answer->id_penjualan : answer.error());
    if (answer) {
      ++posted_count;
      EXPECT_EQ(answer->id_penjualan, number(posted_count));
      for (const auto& [id, qty] : demand) model_stock_[id] -= qty;
      if (id_member) {
        std::int64_t base = 0;
        for (const auto& i : in.items) base += i.is_bonus ? 0 : i.subtotal;
        // Points are earned on the lines that are not a bonus, before the discount and rounded
        // down. A base of 27,500 with 10 points used turns a balance of 35 into 35 + 2 - 10 = 27.
        model_balance_[*id_member] += base / 10'000 - in.point_digunakan;
        EXPECT_EQ(answer->point_didapat, base / 10'000);
      }
    }
    check_invariants(posted_count);
    // Later steps would only repeat the first mismatch, so the run stops at the step named in the
    // trace.
    if (HasFatalFailure() || HasNonfatalFailure()) break;
  }
  // Without this the test could pass with nearly every sale refused, proving little.
  EXPECT_GT(posted_count, 60) << "the sequence should mostly post";
}

TEST_F(CheckoutSequence, TenSalesAtOnceTakeTenConsecutiveNumbers) {
  std::int64_t id = product("P-A", "Apel", 100);
  constexpr int kSales = 10;
  std::vector<std::string> ids(kSales);
  // The latch opens when the tenth thread arrives, so that no checkout starts before all threads
  // are running.
  std::latch start(kSales);
  std::vector<std::thread> threads;
  for (int i = 0; i < kSales; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      // Each waits for its turn here, not inside SQLite.
      Db db = open_posting_connection(app_.app());
      auto r = checkout(db, sale({line(id, 1, 10'000, 1)}));
      // Each thread writes only its own slot, so no lock is needed. A refusal is kept as text and
      // then shows up in the comparison.
      ids[i] = r ? r->id_penjualan : "refused: " + r.error();
    });
  }
  for (auto& t : threads) t.join();
  // The threads finish in no fixed order; only the set of numbers counts.
  std::sort(ids.begin(), ids.end());
  Rows expected;
  for (int n = 1; n <= kSales; ++n) expected.push_back(number(n));
  EXPECT_EQ(ids, expected);
  EXPECT_EQ(stock(id), 100 - kSales);
  EXPECT_TRUE(check_fifo_consistency(db_).empty());
}

}  // namespace
}  // namespace orven::db
