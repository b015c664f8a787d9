// The point corrections of a voided or edited sale, row by row.

#include <gtest/gtest.h>

#include <string>

#include "db/point.h"
#include "db/retur/retur_fixture.h"

namespace orven::db {
namespace {

using Rows = std::vector<std::string>;
using test::kSaleAdmin;

// Ani opens with 500 points and Budi with none, so a balance check shows whether a booking reached
// the right member. Each test posts a sale with sold(), changes it with edit() or void_sale(),
// then compares ledger(), totals() and earned().
class SalePoints : public test::SaleChangeTest {
 public:
  SalePoints() {
    teh_ = product("P-T", "Teh", 1'000, {{1, 1, 1'000, 1'000}});
    ani_ = member("Ani", 500);
    budi_ = member("Budi");
  }
  // A cash sale of n × 1,000 by the member; 10,000 earns a point.
  std::string sold(std::int64_t n, std::optional<std::int64_t> id_member, std::int64_t points_used = 0) {
    // Each redeemed point takes 100 off the price: 50 points give a potongan of 5,000.
    return posted(sale({line(teh_, 1, 1'000, n)}, id_member, points_used, points_used * 100));
  }
  Result<UpdatePenjualanResult> edit(const std::string& id, std::int64_t n, std::optional<std::int64_t> id_member,
                                     std::int64_t potongan = 0, double diskon = 0) {
    // The total is the line's value less the potongan, held at 0 or above. The diskon is passed on
    // as it is and does not lower this total.
    double total = static_cast<double>(std::max<std::int64_t>(0, n * 1'000 - potongan));
    return update_sale(db_, {id, kSaleAdmin, id_member, total, diskon, total, total, {line(teh_, 1, 1'000, n)}});
  }
  Rows ledger(const std::string& id) {
    // The filter is the sale, not the member, so after a member change the rows of both members
    // show up. Ordering by id makes back() the latest booking.
    return rows(
        "SELECT id_member, tipe, jumlah_point, saldo_sebelum, saldo_sesudah, keterangan, expired_at "
        "FROM point_log WHERE id_penjualan = '" +
        id + "' ORDER BY id");
  }
  std::string totals(std::int64_t id_member) {
    // The three counters come back as balance/earned/used. The member must exist, since [0] takes
    // the first row without a check.
    return rows(
        "SELECT total_point || '/' || total_point_earned || '/' || total_point_used FROM member "
        "WHERE id_member = " +
        std::to_string(id_member))[0];
  }
  std::int64_t earned(const std::string& id) {
    // This is the figure stored on the sale itself, which can differ from the ledger: a void books
    // the points back but leaves it standing.
    return scalar("SELECT point_didapat FROM penjualan WHERE id_penjualan = '" + id + "'");
  }
  std::int64_t teh_ = 0, ani_ = 0, budi_ = 0;
};

TEST_F(SalePoints, AVoidDebitsTheEarnedAndCreditsTheRedeemed) {
  std::string sale = sold(100, ani_, 50);
  // 500 - 50 redeemed + 10 earned = 460. The 10 points come from the full 100,000; the 95,000 left
  // after the potongan would give 9.
  ASSERT_EQ(totals(ani_), "460/510/50");
  ASSERT_TRUE(void_sale(db_, kSaleAdmin, sale, "x"));
  std::string a = std::to_string(ani_);
  // The sale books its redemption before its earning, and the void takes back the earned points
  // before it returns the used ones: 500, 450, 460, 450, 500. Earned points carry an expiry date,
  // returned ones do not.
  EXPECT_EQ(ledger(sale), (Rows{a + "|debit|50|500|450|Redeem diskon transaksi|NULL",
                                a + "|kredit|10|450|460|Point dari pembelian|2026-03-10",
                                a + "|debit|10|460|450|VOID: batalkan point transaksi " + sale + "|NULL",
                                a + "|kredit|50|450|500|VOID: kembalikan point terpakai transaksi " + sale + "|NULL"}));
  // The void lowers the earned and used counters themselves, 510 to 500 and 50 to 0, instead of
  // counting its debit as use.
  EXPECT_EQ(totals(ani_), "500/500/0");
  EXPECT_EQ(earned(sale), 10);
  EXPECT_EQ(active_point_balance(db_, ani_), 500);
}

TEST_F(SalePoints, AnEditBooksTheDifferenceOfTheEarnedPoints) {
  std::string sale = sold(50, budi_);
  ASSERT_EQ(earned(sale), 5);
  std::string b = std::to_string(budi_);

  // 30,000 earns 3 where the sale had earned 5, so a single debit of 2 is booked and the first
  // credit stays as it was.
  auto fewer = edit(sale, 30, budi_);
  ASSERT_TRUE(fewer) << fewer.error();
  EXPECT_EQ(fewer->point_didapat, 3);
  EXPECT_EQ(ledger(sale).back(), b + "|debit|2|5|3|Koreksi edit transaksi|NULL");
  EXPECT_EQ(totals(budi_), "3/3/0");
  EXPECT_EQ(earned(sale), 3);

  clock_.set("2025-03-15 09:00:00");
  // 45,000 is worth 4.5 points and is rounded down to 4, one more than the 3 now on the sale. The
  // added point expires a year after the edit, not after the sale.
  auto more = edit(sale, 45, budi_);
  ASSERT_TRUE(more);
  EXPECT_EQ(ledger(sale).back(), b + "|kredit|1|3|4|Koreksi edit transaksi|2026-03-15");

  // A sale that earned nothing earns as a purchase, its expiry counted from the edit.
  std::string small = sold(5, budi_);
  // 5,000 stays below the 10,000 a point costs.
  ASSERT_EQ(earned(small), 0);
  clock_.set("2025-03-20 09:00:00");
  ASSERT_TRUE(edit(small, 40, budi_));
  // The balance before is the 4 points of the first sale. This is the small sale's only row, so
  // earning 0 had booked nothing.
  EXPECT_EQ(ledger(small), (Rows{b + "|kredit|4|4|8|Point dari pembelian|2026-03-20"}));
  EXPECT_EQ(totals(budi_), "8/8/0");
  EXPECT_EQ(active_point_balance(db_, budi_), 8);
}

TEST_F(SalePoints, SchemeOffChangesNothingAndNoEarningTakesAllBack) {
  std::string sale = sold(70, budi_);
  // With the scheme off, the edit down to 10,000 keeps the 7 points and adds no ledger row,
  // although the new total would be worth only 1.
  db_.exec("UPDATE point_setting SET is_active = 0");
  auto off = edit(sale, 10, budi_);
  ASSERT_TRUE(off);
  EXPECT_EQ(off->point_didapat, 7);
  EXPECT_EQ(ledger(sale).size(), 1u);
  // An amount per point of 0 means that nothing is earned, not a division by zero. The scheme is
  // on again, so the edit does correct the points and takes back all 7.
  db_.exec("UPDATE point_setting SET is_active = 1, nominal_per_point = 0");
  ASSERT_EQ(edit(sale, 70, budi_)->point_didapat, 0);
  EXPECT_EQ(ledger(sale).back(), std::to_string(budi_) + "|debit|7|7|0|Koreksi edit transaksi|NULL");
  EXPECT_EQ(totals(budi_), "0/0/0");

  db_.exec("UPDATE point_setting SET nominal_per_point = 10000, point_saat_diskon = 0");
  std::string other = sold(30, budi_);
  ASSERT_EQ(earned(other), 3);
  // Lines and total are the same as in the sale. Only the diskon of 1 is new, and with
  // point_saat_diskon at 0 that alone costs the sale its 3 points.
  ASSERT_EQ(edit(other, 30, budi_, 0, 1)->point_didapat, 0);
  EXPECT_EQ(ledger(other).back(), std::to_string(budi_) + "|debit|3|3|0|Koreksi edit transaksi|NULL");
}

TEST_F(SalePoints, AMemberChangeTakesThePointsFromTheOldMember) {
  std::string sale = sold(70, budi_);
  auto changed = edit(sale, 40, ani_);
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->point_didapat, 4);
  // A change of member is not booked as a difference of 3. The old member loses the full 7, and
  // the new one earns 4 as if from a purchase.
  EXPECT_EQ(ledger(sale), (Rows{std::to_string(budi_) + "|kredit|7|0|7|Point dari pembelian|2026-03-10",
                                std::to_string(budi_) + "|debit|7|7|0|Koreksi edit transaksi: member diganti|NULL",
                                std::to_string(ani_) + "|kredit|4|500|504|Point dari pembelian|2026-03-10"}));
  EXPECT_EQ(totals(budi_), "0/0/0");
  EXPECT_EQ(totals(ani_), "504/504/0");

  // Without a member the sale earns nothing and answers 0.
  auto none = edit(sale, 40, std::nullopt);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->point_didapat, 0);
  EXPECT_EQ(earned(sale), 0);
  // Removing the member takes the 4 points back from Ani, 504 to 500, the same way.
  EXPECT_EQ(totals(ani_), "500/500/0");
  EXPECT_TRUE(check_fifo_consistency(db_).empty());
}

// Day 0 each member earns 9 points, which expire on day 365. On day 366 one
// sale is voided, one edited to earn nothing, and the sale of a member who
// also holds a live lot is voided, with the expiry clean-up run before (or
// only after) the changes. The 9 points leave each member once, whatever ran
// first; a new purchase then earns 9 in full.
struct ExpiryCase {
  const char* name;
  bool clean_up_first;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ExpiryCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const ExpiryCase& c, std::ostream* os) { *os << c.name; }

class ExpiredSalePoints : public SalePoints, public ::testing::WithParamInterface<ExpiryCase> {
 protected:
  // Every reader of the member's balance, and the cached total.
  void expect_live_points(std::int64_t m, std::int64_t live) {
    SCOPED_TRACE("member " + std::to_string(m));
    EXPECT_EQ(active_point_balance(db_, m), live);
    auto info = get_point_info_member(db_, m);
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(info->saldo_point, live);
    // With 1'000 passed in, the preview must use exactly the live points, which are 0, 9 or 18 in
    // the calls below.
    auto preview = preview_point_diskon(db_, m, 1'000);
    ASSERT_TRUE(preview) << preview.error();
    EXPECT_EQ(preview->saldo_sebelum, live);
    EXPECT_EQ(preview->point_digunakan, live);
    EXPECT_EQ(get_point_stat_member(db_, m).saldo_aktif, live);
    EXPECT_EQ(get_point_riwayat(db_, m, 1).saldo_aktif, live);
    // The gift costs 100 points, so a member with 9 lacks 91. The test must have saved it first,
    // or at(0) throws.
    EXPECT_EQ(get_point_hadiah_list(db_, m).at(0).kekurangan_point, 100 - live);
    EXPECT_EQ(scalar("SELECT total_point FROM member WHERE id_member = " + std::to_string(m)), live);
    EXPECT_EQ(scalar("SELECT saldo_sesudah FROM point_log WHERE id_member = " + std::to_string(m) +
                     " ORDER BY id DESC LIMIT 1"),
              live)
        << "the ledger's last row ends at the live points";
  }
  // What the sale's points lost: taken back plus written off by the clean-up.
  std::int64_t gone(const std::string& id) {
    // Debits of the sale without a jenis_redeem are take-backs. A write-off is tied to its credit
    // only by the text EXPIRE: and the credit's id, hence the join on keterangan. Written off 9
    // and taken back 0, or the reverse, both give 9.
    return scalar(
        "SELECT (SELECT COALESCE(SUM(jumlah_point), 0) FROM point_log WHERE id_penjualan = '" + id +
        "' AND tipe = 'debit' AND jenis_redeem IS NULL) + (SELECT COALESCE(SUM(w.jumlah_point), 0) FROM point_log w "
        "JOIN point_log c ON w.keterangan = 'EXPIRE:' || c.id WHERE c.id_penjualan = '" +
        id + "')");
  }
};

TEST_P(ExpiredSalePoints, ExpiredPointsLeaveTheMemberOnce) {
  std::int64_t voided = member("Dewi"), edited = member("Eko"), kept = member("Fani");
  ASSERT_TRUE(save_point_hadiah(db_, {std::nullopt, "Payung", std::nullopt, std::nullopt, 100, 5, 1}));
  std::string void_sale_id = sold(90, voided);
  std::string edit_sale_id = sold(90, edited);
  std::string kept_old_id = sold(90, kept);
  clock_.advance_days(300);
  sold(90, kept);  // still live on day 366
  clock_.advance_days(66);
  // Expired points stop counting by their date, before a clean-up has booked them out.
  for (std::int64_t m : {voided, edited}) ASSERT_EQ(active_point_balance(db_, m), 0);
  ASSERT_EQ(active_point_balance(db_, kept), 9);

  if (GetParam().clean_up_first) {
    // One for each expired credit; the second sale to the third member is 66 days old and is left
    // alone.
    ASSERT_EQ(clean_expired_points(db_), 3);
  }
  ASSERT_TRUE(void_sale(db_, kSaleAdmin, void_sale_id, "x"));
  auto none = edit(edit_sale_id, 5, edited);
  ASSERT_TRUE(none) << none.error();
  EXPECT_EQ(none->point_didapat, 0);
  // The hardest case: this member also holds 9 live points, and taking back the expired 9 must not
  // eat into them.
  ASSERT_TRUE(void_sale(db_, kSaleAdmin, kept_old_id, "x"));
  EXPECT_EQ(clean_expired_points(db_), 0) << "the changes left no expired rest";
  for (const std::string& id : {void_sale_id, edit_sale_id, kept_old_id}) EXPECT_EQ(gone(id), 9) << id;
  expect_live_points(voided, 0);
  expect_live_points(edited, 0);
  expect_live_points(kept, 9);

  // Each sale of 90,000 must add its full 9 points. A take-back booked twice would show here as a
  // lower balance.
  for (std::int64_t m : {voided, edited, kept}) sold(90, m);
  expect_live_points(voided, 9);
  expect_live_points(edited, 9);
  expect_live_points(kept, 18);
  EXPECT_EQ(clean_expired_points(db_), 0);
  expect_live_points(kept, 18);
}

// GoogleTest builds the test name from this text, so each case needs a unique name made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(CleanUps, ExpiredSalePoints,
                         ::testing::Values(ExpiryCase{"CleanUpBeforeAndAfter", true},
                                           ExpiryCase{"CleanUpOnlyAfter", false}),
                         [](const ::testing::TestParamInfo<ExpiryCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orven::db
