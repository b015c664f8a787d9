/*
 * Checks how a member's point ledger is replayed into a balance, how new log rows chain onto that
 * balance, how expiry dates are computed and how the stored member totals move. Small builders
 * make raw rows with chosen dates, which go straight into the ledger so that past credits, spends
 * and expiries can be set up. The balance is then read under the fixture's clock, since the same
 * rows give different results on different days. Unless a test sets it, that clock stands at
 * 2025-03-10 10:00:00. The table of cases covers reading alone; the later tests write through the
 * ledger functions and compare what they return with what is stored or replayed.
 */
#include <gtest/gtest.h>

#include <vector>

#include "db/point.h"
#include "point_fixture.h"

namespace orven::db {
namespace {

using test::RawRow;

// A credit opens a lot. Without an expiry date it stays open, and with a sale number a later
// take-back of that sale can find it.
RawRow kredit(std::int64_t n, std::string created, std::optional<std::string> expired = std::nullopt,
              std::optional<std::string> sale = std::nullopt) {
  return RawRow{kTipeKredit,           n, std::move(created), std::move(expired), std::move(sale), std::nullopt,
                "Point dari pembelian"};
}
// The redeem kind is what sets this apart from a take-back, even when both name a sale. A
// redemption spends the oldest open lot first: 40 points against lots of 30 and 50 empty the first
// and leave 40 in the second.
RawRow redeem(std::int64_t n, std::string created, std::optional<std::string> sale = std::nullopt) {
  return RawRow{kTipeDebit, n, std::move(created), std::nullopt, std::move(sale), "diskon", "Redeem diskon transaksi"};
}
// A take-back empties the lot of its own sale first, even an expired one, and takes the rest
// oldest first. With 9 expired points from the sale and 20 open ones, taking back 12 uses the 9
// and then 3, leaving 17. The sale number is copied, not moved, because the text after it still
// needs it.
RawRow take_back(std::int64_t n, std::string created, std::string sale) {
  return RawRow{
      kTipeDebit, n, std::move(created), std::nullopt, sale, std::nullopt, "VOID: batalkan point transaksi " + sale};
}
// The marker text ties the row to the credit it closes. Such a row takes nothing from other lots;
// it only leaves its own credit with no points for a later take-back to use.
RawRow write_off(std::int64_t n, std::string created, std::int64_t credit_id) {
  return RawRow{kTipeDebit,
                n,
                std::move(created),
                std::nullopt,
                std::nullopt,
                std::nullopt,
                "EXPIRE:" + std::to_string(credit_id)};
}

// One ledger with the balance expected on the given day. Rows are replayed in list order, so they
// are written oldest first.
struct LedgerCase {
  const char* name;
  std::vector<RawRow> rows;  // a write-off names its credit by position in this list (from 1)
  std::string today;
  std::int64_t balance;
};

// Lets GoogleTest show the case name in its messages in place of the raw bytes of the struct.
void PrintTo(const LedgerCase& c, std::ostream* os) { *os << c.name; }

using PointLedger = test::PointTest;

class PointBalance : public test::PointTest, public ::testing::WithParamInterface<LedgerCase> {};

TEST_P(PointBalance, ReplaysTheLedgerByLots) {
  const LedgerCase& c = GetParam();
  std::int64_t member = add_member();
  std::vector<std::int64_t> ids;
  // The row is taken by value because its marker may be rewritten, while the case itself is const.
  for (RawRow row : c.rows) {
    if (row.keterangan && row.keterangan->starts_with("EXPIRE:")) {
      // Turns a position in the list into the id the database gave that row: "EXPIRE:1" becomes
      // the id of the first row. The credit must come before its write-off, or at() throws.
      row.keterangan = "EXPIRE:" + std::to_string(ids.at(std::stoul(row.keterangan->substr(7)) - 1));
    }
    ids.push_back(add_row(member, row));
  }
  clock_.set(c.today + " 09:00:00");
  EXPECT_EQ(active_point_balance(db_, member), c.balance);
  EXPECT_EQ(active_point_balance(db_, member + 1), 0) << "a member without rows";
}

// The cases pin the replay rules with small numbers. A credit of 100 with 80 spent before it
// expires loses only its last 20, so a further credit of 50 still counts in full. Debits that find
// no open lot leave a deficit for the next credit: a lot of 50 that closed on 1 March gives
// nothing to a debit of 30 on 5 March, and the 40 credited afterwards shrink to 10. A deficit
// still open at the end reads as 0.
INSTANTIATE_TEST_SUITE_P(
    Ledgers, PointBalance,
    ::testing::Values(
        // The spent part of an expired credit is not subtracted again.
        LedgerCase{
            "SpentPartOfAnExpiredCreditCountsOnce",
            {kredit(100, "2025-01-01", "2025-03-09"), redeem(80, "2025-02-01"), kredit(50, "2025-03-01", "2025-03-11")},
            "2025-03-10",
            50},
        LedgerCase{"ACreditCountsOnItsExpiryDay", {kredit(30, "2025-01-01", "2025-03-10")}, "2025-03-10", 30},
        LedgerCase{"ACreditStopsCountingTheDayAfter", {kredit(30, "2025-01-01", "2025-03-10")}, "2025-03-11", 0},
        LedgerCase{"ACreditWithoutExpiryCountsForever", {kredit(40, "2020-01-01")}, "2099-12-31", 40},
        LedgerCase{"AVoidDeficitIsPaidByTheNextCredit",
                   {kredit(10, "2025-03-01", "2026-03-01", "S1"), redeem(10, "2025-03-02"),
                    take_back(10, "2025-03-03", "S1"), kredit(25, "2025-03-04", "2026-03-04")},
                   "2025-03-10",
                   15},
        LedgerCase{
            "AnOpenDeficitLeavesZero",
            {kredit(10, "2025-03-01", std::nullopt, "S1"), redeem(10, "2025-03-02"), take_back(10, "2025-03-03", "S1")},
            "2025-03-10",
            0},
        LedgerCase{
            "ASpendTakesFromTwoLotsOldestFirst",
            {kredit(30, "2025-01-01", "2025-03-05"), kredit(50, "2025-01-02", "2025-12-31"), redeem(40, "2025-02-01")},
            "2025-03-10",
            40},
        LedgerCase{
            "TheUnspentRestOfTheOlderLotExpires",
            {kredit(30, "2025-01-01", "2025-03-05"), kredit(50, "2025-01-02", "2025-12-31"), redeem(20, "2025-02-01")},
            "2025-03-10",
            50},
        LedgerCase{"WriteOffRowsTakeNothing",
                   {kredit(100, "2025-01-01", "2025-03-01"), write_off(100, "2025-03-02", 1), kredit(20, "2025-03-03")},
                   "2025-03-10",
                   20},
        LedgerCase{"ATakeBackEmptiesItsOwnSaleFirst",
                   {kredit(100, "2025-03-01", "2025-03-11"), kredit(10, "2025-03-02", "2026-03-02", "S1"),
                    take_back(10, "2025-03-03", "S1")},
                   "2025-03-12",
                   0},
        // Points of a sale that expired after the sale changed leave the member once.
        LedgerCase{"ATakeBackEmptiesItsOwnExpiredLotFirst",
                   {kredit(9, "2024-03-01", "2025-03-01", "S1"), kredit(9, "2025-02-01", "2026-02-01", "S2"),
                    take_back(9, "2025-03-05", "S1")},
                   "2025-03-10",
                   9},
        LedgerCase{"ATakeBackBeyondItsExpiredLotTakesTheRestOldestFirst",
                   {kredit(9, "2024-03-01", "2025-03-01", "S1"), kredit(20, "2025-02-01", "2026-02-01", "S2"),
                    take_back(12, "2025-03-05", "S1")},
                   "2025-03-10",
                   17},
        LedgerCase{"AWrittenOffRestIsNotTakenBackAgain",
                   {kredit(9, "2024-03-01", "2025-03-01", "S1"), redeem(5, "2024-06-01"), write_off(4, "2025-03-02", 1),
                    kredit(20, "2025-03-03"), take_back(5, "2025-03-04", "S1")},
                   "2025-03-10",
                   15},
        LedgerCase{"ARedemptionOnASaleSpendsOldestFirst",
                   {kredit(100, "2025-03-01", "2025-03-11"), kredit(10, "2025-03-02", "2026-03-02", "S1"),
                    redeem(10, "2025-03-03", "S1")},
                   "2025-03-12",
                   10},
        LedgerCase{
            "ALotClosedBeforeADebitGivesNothingToIt",
            {kredit(50, "2025-02-01", "2025-03-01"), take_back(30, "2025-03-05", "S9"), kredit(40, "2025-03-06")},
            "2025-03-10",
            10},
        LedgerCase{
            "DebitsBeyondTheCreditsGiveZero", {kredit(20, "2025-03-01"), redeem(50, "2025-03-02")}, "2025-03-10", 0}),
    [](const ::testing::TestParamInfo<LedgerCase>& info) { return std::string(info.param.name); });

TEST_F(PointLedger, ExpiryDateIsDaysFromNowOrNoneOrTheLastDate) {
  // Half an hour before midnight, so the results show that whole calendar days are added to the
  // date.
  clock_.set("2025-03-10 23:30:00");
  EXPECT_EQ(point_expiry_date(0), std::nullopt);
  EXPECT_EQ(point_expiry_date(-5), std::nullopt);
  EXPECT_EQ(point_expiry_date(1), "2025-03-11");
  EXPECT_EQ(point_expiry_date(365), "2026-03-10");
  // Three million days would land beyond the year 9999, so the date stops at the last one with a
  // four-digit year. The largest integer must end there too without overflowing on the way.
  EXPECT_EQ(point_expiry_date(3'000'000), "9999-12-31");
  EXPECT_EQ(point_expiry_date(std::numeric_limits<std::int64_t>::max()), "9999-12-31");
}

TEST_F(PointLedger, WritePointLogChainsTheBalanceAndFloorsADebitAtZero) {
  std::int64_t member = add_member();
  add_row(member, kredit(30, "2025-03-01"));
  PointLogBalances credit = write_point_log(
      db_, {member, "S1", kTipeKredit, 9, "Point dari pembelian", std::nullopt, std::nullopt, "2026-03-10"});
  EXPECT_EQ(credit.saldo_sebelum, 30);
  EXPECT_EQ(credit.saldo_sesudah, 39);
  // Only 39 points are there, so the balance stops at 0, while the stored row keeps the full 50.
  PointLogBalances debit = write_point_log(
      db_, {member, "S1", kTipeDebit, 50, "Koreksi edit transaksi", std::nullopt, std::nullopt, std::nullopt});
  EXPECT_EQ(debit.saldo_sebelum, 39);
  EXPECT_EQ(debit.saldo_sesudah, 0);
  EXPECT_EQ(test::dump_rows(db_,
                            "SELECT id_penjualan, tipe, jumlah_point, saldo_sebelum, saldo_sesudah, keterangan, "
                            "jenis_redeem, expired_at, created_at, updated_at FROM point_log WHERE id > 1 ORDER BY id"),
            (std::vector<std::string>{
                "S1|kredit|9|30|39|Point dari pembelian|NULL|2026-03-10|2025-03-10 10:00:00|2025-03-10 10:00:00",
                "S1|debit|50|39|0|Koreksi edit transaksi|NULL|NULL|2025-03-10 10:00:00|2025-03-10 10:00:00"}));
}

TEST_F(PointLedger, EachRowEndsAtTheBalanceTheNextOneStartsFrom) {
  std::int64_t member = add_member();
  add_row(member, kredit(9, "2024-03-01", "2025-03-01", "S1"));
  add_row(member, kredit(20, "2025-02-01", "2026-02-01", "S2"));
  add_row(member, redeem(15, "2025-03-02"));
  // The first lot closed on 1 March, so the redemption of 15 on 2 March came wholly out of the
  // second one, 20 - 15 = 5.
  ASSERT_EQ(active_point_balance(db_, member), 5);
  auto row = [&](std::string sale, std::string_view tipe, std::int64_t points, std::string keterangan) {
    std::optional<std::string> expiry;
    if (tipe == kTipeKredit) expiry = "2026-03-10";
    return PointLogEntry{member, sale, tipe, points, keterangan, std::nullopt, std::nullopt, expiry};
  };
  struct Step {
    PointLogEntry entry;
    std::int64_t sebelum, sesudah;
  };
  // The take-back of the expired sale empties its own closed lot and lowers
  // nothing further; the one of the spent sale leaves a deficit that the next
  // credit pays first.
  const Step steps[] = {
      {row("S1", kTipeDebit, 9, "VOID: batalkan point transaksi S1"), 5, 5},
      {row("S2", kTipeDebit, 20, "VOID: batalkan point transaksi S2"), 5, 0},
      {row("S3", kTipeKredit, 25, "Point dari pembelian"), 0, 10},
      {row("S4", kTipeKredit, 4, "Point dari pembelian"), 10, 14},
  };
  // Each step builds on the rows of the one before, so the order matters. Taking back 20 from a
  // lot with 5 left makes a deficit of 15, and the credit of 25 therefore adds only 10. The last
  // check replays the ledger and must agree with the balance the write returned.
  for (const Step& step : steps) {
    PointLogBalances b = write_point_log(db_, step.entry);
    EXPECT_EQ(b.saldo_sebelum, step.sebelum) << step.entry.keterangan;
    EXPECT_EQ(b.saldo_sesudah, step.sesudah) << step.entry.keterangan;
    EXPECT_EQ(active_point_balance(db_, member), step.sesudah) << step.entry.keterangan;
  }
}

TEST_F(PointLedger, MemberTotalsMoveByTheirDeltasFlooredAndSaturated) {
  std::int64_t member = add_member();
  set_totals(member, 10, 20, 5);
  // The current total and the used total would fall below zero (10 - 11 and 5 - 9) and stop at 0,
  // while the earned total moves to 27.
  update_member_point_totals(db_, member, -11, 7, -9);
  EXPECT_EQ(test::dump_rows(db_, "SELECT total_point, total_point_earned, total_point_used, updated_at FROM member"),
            std::vector<std::string>{"0|27|0|2025-03-10 10:00:00"});
  // One below the largest integer, so adding 5 must stop at the limit and not wrap round.
  set_totals(member, std::numeric_limits<std::int64_t>::max() - 1, 0, 0);
  update_member_point_totals(db_, member, 5, 0, 0);
  EXPECT_EQ(total_point(member), std::numeric_limits<std::int64_t>::max());
  update_member_point_totals(db_, member + 1, 5, 5, 5);  // no such member: nothing, no error
}

}  // namespace
}  // namespace orven::db
