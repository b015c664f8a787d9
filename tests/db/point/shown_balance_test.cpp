// The balance the counter's member picker and the reward screen show is the
// ledger's, the one an exchange or a redemption is checked against, in every
// sequence of earning, spending and voiding; and an exchange keeps the
// member's kept totals within their bounds.

#include <gtest/gtest.h>

#include "db/kasir.h"
#include "db/point.h"
#include "db/transaksi.h"
#include "point_fixture.h"

namespace orven::db {
namespace {

constexpr std::int64_t kLargest = 9'007'199'254'740'991;  // 2^53 − 1

class ShownBalance : public test::PointTest {
 protected:
  // The balance each way a screen reads a member, which must agree.
  std::int64_t shown(std::int64_t id_member) {
    std::vector<MemberKasirRow> found = search_member(db_, "Ani");
    EXPECT_EQ(found.size(), 1u);
    std::optional<MemberKasirRow> by_code = get_member_by_code(db_, "MBR-Ani");
    EXPECT_TRUE(by_code.has_value());
    if (found.size() != 1 || !by_code) return -1;
    EXPECT_EQ(found[0].total_point, by_code->total_point);
    EXPECT_EQ(found[0].total_point, active_point_balance(db_, id_member));
    return found[0].total_point;
  }
};

TEST_F(ShownBalance, EarnExchangeVoidTheEarningSaleAndEarnAgainShowsTheLedgersZero) {
  set_setting("nominal_per_point", 1000);
  std::int64_t ani = add_member("Ani");
  std::int64_t payung = *save_point_hadiah(db_, {std::nullopt, "Payung", std::nullopt, std::nullopt, 50, -1, 1});
  auto earn = [&](const std::string& sale) {
    add_sale(sale, ani);
    ASSERT_TRUE(tambah_point_penjualan(db_, sale, ani, 50'000, false).ok());
  };
  auto exchange = [&] {
    auto r = tukar_point_hadiah(db_, ani, payung);
    return r.ok() && r->sukses;
  };
  struct Step {
    const char* what;
    std::function<void()> run;
    std::int64_t balance;
  };
  const Step steps[] = {
      {"earn 50", [&] { earn("S1"); }, 50},
      {"exchange 50", [&] { EXPECT_TRUE(exchange()); }, 0},
      {"void the earning sale", [&] { ASSERT_TRUE(reverse_sale_points(db_, "S1", ani).ok()); }, 0},
      {"earn 50 again: it pays what the void still owed", [&] { earn("S2"); }, 0},
      {"no reward is offered", [&] { EXPECT_FALSE(exchange()); }, 0},
      {"two more sales", [&] { earn("S3"), earn("S4"); }, 100},
      {"exchange 50", [&] { EXPECT_TRUE(exchange()); }, 50},
  };
  for (const Step& s : steps) {
    s.run();
    EXPECT_EQ(shown(ani), s.balance) << s.what;
  }
}

TEST_F(ShownBalance, AnExchangeNeverTakesTheKeptTotalBelowZero) {
  // A member brought in whose ledger holds more than its kept total says.
  std::int64_t ani = add_member("Ani");
  add_row(ani, test::RawRow{kTipeKredit, kLargest, "2025-03-09", std::nullopt, std::nullopt, std::nullopt,
                            "Point dari pembelian"});
  set_totals(ani, 2, 2, 0);
  std::int64_t mahal = *save_point_hadiah(db_, {std::nullopt, "Mobil", std::nullopt, std::nullopt, kLargest, -1, 1});
  auto r = tukar_point_hadiah(db_, ani, mahal);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(r->sukses) << r->message;
  EXPECT_EQ(r->saldo_sesudah, 0);
  EXPECT_EQ(total_point(ani), 0);
  EXPECT_EQ(scalar("SELECT total_point_used FROM member WHERE id_member = ?1", ani), kLargest);
  EXPECT_EQ(shown(ani), 0);
}

}  // namespace
}  // namespace orven::db
