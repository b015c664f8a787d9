// Seeded random sequences of earnings, redemptions, reward exchanges, void
// take-backs, clean-ups and days passing, with the ledger's invariants checked
// after every step. A failure names its seed and step; the same seed replays
// the same sequence.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "db/point.h"
#include "db/transaksi.h"
#include "point_fixture.h"

namespace orven::db {
namespace {

// What the run expects of one sale. An earning sale keeps used at 0 and a redemption sale keeps
// earned at 0, so the void step applies the same sums to both kinds. Once live is false the sale
// is not picked again.
struct SaleModel {
  std::int64_t member = 0;
  std::int64_t earned = 0;
  std::int64_t used = 0;
  bool live = true;
};

class PointSequence : public test::PointTest {
 protected:
  void run(unsigned seed, int steps) {
    std::mt19937 rng(seed);
    // The standard fixes the engine's numbers but not how a distribution maps them, so a seed
    // replays the same steps only with the same standard library.
    auto pick = [&](std::int64_t lo, std::int64_t hi) {
      return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng);
    };
    clock_.set("2025-01-01 09:00:00");
    // Days pass in about a quarter of the steps, 6.5 at a time on average, so 200 steps cover some
    // 325 days, many times this 30.
    set_setting("expired_hari", 30);
    set_setting("nominal_per_point", 1000);
    std::vector<std::int64_t> members = {add_member("Ani"), add_member("Budi"), add_member("Citra")};
    std::map<std::int64_t, std::int64_t> expected_total;  // credits − debits: every writer's delta, unfloored
    // Set once a member's expected total has been below zero and not cleared again in the run.
    // Earn 50, spend 50 and void the sale: the sum is −50 while the balance stays at 0, so exact
    // comparisons end there for that member.
    std::map<std::int64_t, bool> floor_hit;
    PointHadiahInput payung{std::nullopt, "Payung", std::nullopt, std::nullopt, 40, 3, 1};
    PointHadiahInput gelas{std::nullopt, "Gelas", std::nullopt, std::nullopt, 15, -1, 1};
    std::vector<std::int64_t> rewards = {*save_point_hadiah(db_, payung), *save_point_hadiah(db_, gelas)};
    std::map<std::string, SaleModel> sales;
    // Ids are an S and a number because the queries below bind the number alone and rebuild the id
    // in SQL. Both kinds of sale draw from this counter, so no id repeats.
    int serial = 0;

    for (int step = 0; step < steps; ++step) {
      SCOPED_TRACE(::testing::Message() << "seed " << seed << " step " << step << " on " << clock_.today());
      std::int64_t m = members[pick(0, 2)];
      std::int64_t before = active_point_balance(db_, m);
      int op = static_cast<int>(pick(0, 9));
      if (op <= 2) {  // a sale earns points
        std::string id = "S" + std::to_string(++serial);
        add_sale(id, m);
        auto earned = tambah_point_penjualan(db_, id, m, pick(0, 60'000), false);
        ASSERT_TRUE(earned.ok()) << earned.error();
        sales[id] = SaleModel{m, *earned, 0, true};
        expected_total[m] += *earned;
        // A credit pays what a take-back still owes before it adds to the balance.
        std::int64_t after = active_point_balance(db_, m);
        EXPECT_LE(after, before + *earned);
        EXPECT_GE(after, before);
      } else if (op <= 4) {  // a discount redemption on a new sale
        std::string id = "S" + std::to_string(++serial);
        add_sale(id, m);
        // Reaches 20 past the balance so that refusals come up too: with 30 points, 1 to 30 must
        // go through and 31 to 50 must be refused.
        std::int64_t want = pick(1, before + 20);
        Status redeemed = redeem_point_diskon(db_, id, m, want);
        if (want <= before) {
          ASSERT_TRUE(redeemed.ok()) << redeemed.error();
          sales[id] = SaleModel{m, 0, want, true};
          expected_total[m] -= want;
          EXPECT_EQ(active_point_balance(db_, m), before - want);
        } else {
          EXPECT_EQ(redeemed.error(), fmt::format("Saldo point tidak cukup. Saldo: {}, diminta: {}", before, want));
        }
      } else if (op == 5) {  // a reward exchange
        std::int64_t reward = rewards[pick(0, 1)];
        auto result = tukar_point_hadiah(db_, m, reward);
        ASSERT_TRUE(result.ok()) << result.error();
        std::int64_t price = reward == rewards[0] ? payung.harga_point : gelas.harga_point;
        if (result->sukses) {
          EXPECT_GE(before, price) << "a spend above the balance went through";
          EXPECT_EQ(result->saldo_sesudah, before - price);
          expected_total[m] -= price;
        } else if (result->message.starts_with("Point tidak cukup")) {
          EXPECT_LT(before, price);
          EXPECT_EQ(result->saldo_sesudah, before);
        }
        // Also covers a refusal for another reason than the balance, such as the stock of 3
        // running out: the balance must not move.
        EXPECT_EQ(active_point_balance(db_, m), before - (result->sukses ? price : 0));
      } else if (op == 6 &&
                 pick(0, 1) == 0) {  // a sale is voided: its points are taken back, its redemption given back
        // Collected in the map's key order, which is the same on each replay, so the index drawn
        // below picks the same sale again.
        std::vector<std::string> live;
        for (auto& [id, s] : sales) {
          if (s.live) live.push_back(id);
        }
        if (live.empty()) continue;
        std::string id = live[pick(0, static_cast<std::int64_t>(live.size()) - 1)];
        SaleModel& s = sales[id];
        m = s.member;
        // What the clean-up wrote off of the sale's points is not taken back again.
        std::int64_t written_before = written_off_of_sale(id);
        ASSERT_TRUE(reverse_sale_points(db_, id, m));
        // If a sale earned 40 and the clean-up wrote off 15 of them, the take-back must be 25. For
        // a redemption sale, which earned nothing, it must be 0.
        std::int64_t taken = scalar(
            "SELECT COALESCE(SUM(jumlah_point), 0) FROM point_log WHERE tipe = 'debit' AND jenis_redeem IS NULL "
            "AND id_penjualan = 'S' || ?1",
            std::stoll(id.substr(1)));
        EXPECT_EQ(taken + written_before, s.earned);
        expected_total[m] += s.used - taken;
        s.live = false;
      } else if (op == 7) {  // the expiry clean-up
        std::map<std::int64_t, std::int64_t> balances;
        // Expired points must already be missing from the active balance before the clean-up runs,
        // so writing them off may not move it.
        for (std::int64_t x : members) balances[x] = active_point_balance(db_, x);
        std::map<std::int64_t, std::int64_t> written_before;
        for (std::int64_t x : members) written_before[x] = written_off(x);
        clean_expired_points(db_);
        for (std::int64_t x : members) {
          EXPECT_EQ(active_point_balance(db_, x), balances[x]) << "the clean-up changed a balance";
          expected_total[x] -= written_off(x) - written_before[x];
        }
        EXPECT_EQ(clean_expired_points(db_), 0) << "a second clean-up found more";
        // Exact totals are compared only here: between clean-ups the expected total still holds
        // expired credits that have not been written off, while the active balance leaves them
        // out.
        for (std::int64_t x : members) {
          if (expected_total[x] < 0) floor_hit[x] = true;
          if (floor_hit[x]) continue;
          EXPECT_EQ(credits_less_debits(x), expected_total[x]);
          EXPECT_EQ(active_point_balance(db_, x), expected_total[x]) << "member " << x;
          EXPECT_EQ(total_point(x), expected_total[x]) << "member " << x;
        }
      } else {  // days pass
        clock_.advance_days(static_cast<int>(pick(1, 12)));
      }
      // Looks at all three members after the step, so that a dip below zero between two clean-ups
      // is remembered even if later credits make up for it.
      for (std::int64_t x : members) {
        if (expected_total[x] < 0) floor_hit[x] = true;
        EXPECT_GE(active_point_balance(db_, x), 0);
      }
    }
  }

  std::int64_t written_off(std::int64_t m) {
    return scalar(
        "SELECT COALESCE(SUM(jumlah_point), 0) FROM point_log WHERE id_member = ?1 "
        "AND keterangan LIKE 'EXPIRE:%'",
        m);
  }
  // A write-off names the credit row it cancels, as in 'EXPIRE:12' for row 12, and only that
  // credit row is matched to the sale here.
  std::int64_t written_off_of_sale(const std::string& id) {
    return scalar(
        "SELECT COALESCE(SUM(w.jumlah_point), 0) FROM point_log w JOIN point_log c ON w.keterangan = 'EXPIRE:' || c.id "
        "WHERE c.id_penjualan = 'S' || ?1",
        std::stoll(id.substr(1)));
  }
  // Takes no account of dates, so a credit past its expiry counts until a write-off row cancels
  // it.
  std::int64_t credits_less_debits(std::int64_t m) {
    return scalar(
        "SELECT COALESCE(SUM(CASE tipe WHEN 'kredit' THEN jumlah_point ELSE -jumlah_point END), 0) "
        "FROM point_log WHERE id_member = ?1",
        m);
  }
};

TEST_F(PointSequence, Seed1) { run(1, 200); }
TEST_F(PointSequence, Seed7) { run(7, 200); }
TEST_F(PointSequence, Seed2025) { run(2025, 200); }

}  // namespace
}  // namespace orven::db
