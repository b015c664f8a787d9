/*
 * Checks the run that writes off expired points. Each test seeds a ledger and usually the stored
 * member totals, runs the cleanup under the fixture's clock, and then looks at the rows it added,
 * the replayed balance and the stored total. The replay already leaves expired points out, so a
 * write-off must not change it; it is the stored total that comes down. The run returns how many
 * credits it wrote off, and repeating it must add nothing.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "db/point.h"
#include "point_fixture.h"

namespace orven::db {
namespace {

using PointCleanup = test::PointTest;
using test::RawRow;

constexpr const char* kWriteOffs =
    "SELECT id_member, id_penjualan, tipe, jumlah_point, saldo_sebelum, saldo_sesudah, keterangan, jenis_redeem, "
    "id_hadiah, expired_at, created_at, updated_at FROM point_log WHERE keterangan LIKE 'EXPIRE:%' ORDER BY id";

RawRow cleanup_kredit(std::int64_t n, std::string created, std::optional<std::string> expired = std::nullopt) {
  return RawRow{kTipeKredit,           n, std::move(created), std::move(expired), std::nullopt, std::nullopt,
                "Point dari pembelian"};
}
// The text can be replaced so that a test can put the write-off marker on an ordinary redemption.
RawRow cleanup_redeem(std::int64_t n, std::string created,
                      std::optional<std::string> keterangan = "Redeem diskon transaksi") {
  return RawRow{kTipeDebit, n, std::move(created), std::nullopt, std::nullopt, "diskon", std::move(keterangan)};
}

TEST_F(PointCleanup, WritesOffOnlyTheUnspentRestAndKeepsTheBalance) {
  std::int64_t m = add_member();
  std::int64_t expired = add_row(m, cleanup_kredit(100, "2025-01-01", "2025-03-09"));
  add_row(m, cleanup_redeem(80, "2025-02-01"));
  add_row(m, cleanup_kredit(50, "2025-03-01", "2025-03-11"));
  set_totals(m, 70, 150, 80);
  EXPECT_EQ(active_point_balance(db_, m), 50);

  EXPECT_EQ(clean_expired_points(db_), 1);
  // Of the 100 expired points 80 were spent, so 20 are written off. The row starts from 70, which
  // still includes those 20, and ends at the true balance of 50.
  EXPECT_EQ(test::dump_rows(db_, kWriteOffs),
            std::vector<std::string>{fmt::format("{}|NULL|debit|20|70|50|EXPIRE:{}|NULL|NULL|NULL|"
                                                 "2025-03-10 10:00:00|2025-03-10 10:00:00",
                                                 m, expired)});
  EXPECT_EQ(active_point_balance(db_, m), 50);
  EXPECT_EQ(total_point(m), 50);
  EXPECT_EQ(clean_expired_points(db_), 0) << "a second run finds nothing";
}

TEST_F(PointCleanup, ChainsTheBalancesOfTwoExpiredLotsToTheTrueBalance) {
  std::int64_t m = add_member();
  std::int64_t first = add_row(m, cleanup_kredit(30, "2025-01-01", "2025-03-01"));
  std::int64_t second = add_row(m, cleanup_kredit(40, "2025-01-02", "2025-03-05"));
  add_row(m, cleanup_kredit(50, "2025-01-03"));
  add_row(m, cleanup_redeem(10, "2025-02-01"));
  set_totals(m, 110, 120, 10);

  EXPECT_EQ(clean_expired_points(db_), 2);
  // The redemption took 10 from the older lot, leaving 20 and 40 to write off. The first row
  // starts at 20 + 40 + 50 = 110, and the second starts where the first ends.
  EXPECT_EQ(
      test::dump_rows(db_,
                      "SELECT jumlah_point, saldo_sebelum, saldo_sesudah, keterangan FROM point_log "
                      "WHERE keterangan LIKE 'EXPIRE:%' ORDER BY id"),
      (std::vector<std::string>{fmt::format("20|110|90|EXPIRE:{}", first), fmt::format("40|90|50|EXPIRE:{}", second)}));
  EXPECT_EQ(active_point_balance(db_, m), 50);
  EXPECT_EQ(total_point(m), 50);
}

TEST_F(PointCleanup, ATakeBackOfAnExpiredSaleLeavesOnlyItsRestToWriteOff) {
  std::int64_t m = add_member();
  RawRow sale = cleanup_kredit(9, "2024-03-01", "2025-03-01");
  sale.id_penjualan = "S1";
  std::int64_t expired = add_row(m, sale);
  add_row(m, cleanup_kredit(20, "2025-02-01"));
  // An edit after the expiry took 4 of the sale's 9 points back.
  add_row(m, RawRow{kTipeDebit, 4, "2025-03-05", std::nullopt, "S1", std::nullopt, "Koreksi edit transaksi"});
  set_totals(m, 25, 25, 0);
  EXPECT_EQ(active_point_balance(db_, m), 20);

  EXPECT_EQ(clean_expired_points(db_), 1);
  // The take-back came out of the sale's own expired lot, so 9 - 4 = 5 remain to write off and the
  // open 20 are untouched.
  EXPECT_EQ(test::dump_rows(db_,
                            "SELECT jumlah_point, saldo_sebelum, saldo_sesudah, keterangan FROM point_log "
                            "WHERE keterangan LIKE 'EXPIRE:%'"),
            std::vector<std::string>{fmt::format("5|25|20|EXPIRE:{}", expired)});
  EXPECT_EQ(active_point_balance(db_, m), 20);
  EXPECT_EQ(total_point(m), 20);
}

// A credit spent to the last point has no rest, so no zero row is written, and further runs find
// the ledger just as it was.
TEST_F(PointCleanup, AFullySpentLotGetsNoRowAndNoCount) {
  std::int64_t m = add_member();
  add_row(m, cleanup_kredit(30, "2025-01-01", "2025-03-01"));
  add_row(m, cleanup_redeem(30, "2025-02-01"));
  set_totals(m, 0, 30, 30);
  EXPECT_EQ(clean_expired_points(db_), 0);
  EXPECT_EQ(clean_expired_points(db_), 0);
  EXPECT_EQ(ledger_rows(m), 2);
}

TEST_F(PointCleanup, ACreditExpiringTodayWaitsUntilTomorrow) {
  std::int64_t m = add_member();
  add_row(m, cleanup_kredit(30, "2025-01-01", "2025-03-10"));
  add_row(m, cleanup_kredit(5, "2025-01-01"));
  EXPECT_EQ(clean_expired_points(db_), 0);
  // The expiry date is the last day a credit counts, so it is due only once the date has passed.
  // The credit without an expiry stays.
  clock_.advance_days(1);
  EXPECT_EQ(clean_expired_points(db_), 1);
  EXPECT_EQ(active_point_balance(db_, m), 5);
}

TEST_F(PointCleanup, AMemberWithoutARowIsWrittenOffAndTotalsFloorAtZero) {
  std::int64_t gone = 999;
  add_row(gone, cleanup_kredit(30, "2025-01-01", "2025-03-01"));
  std::int64_t m = add_member();
  add_row(m, cleanup_kredit(30, "2025-01-01", "2025-03-01"));
  set_totals(m, 12, 30, 0);
  // Both credits count, although one belongs to an id with no member row to update. The other
  // member's stored total of 12 is less than the 30 written off and stops at 0.
  EXPECT_EQ(clean_expired_points(db_), 2);
  EXPECT_EQ(total_point(m), 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM point_log WHERE id_member = ?1 AND keterangan LIKE 'EXPIRE:%'", gone), 1);
}

// The redeem kind decides, not the text: the debit of 3 is a spend, leaving 7 to write off. Were
// the marker enough, the credit would pass for already written off.
TEST_F(PointCleanup, ADiscountDebitCarryingTheMarkerIsNoWriteOff) {
  std::int64_t m = add_member();
  std::int64_t credit = add_row(m, cleanup_kredit(10, "2025-01-01", "2025-03-01"));
  add_row(m, cleanup_redeem(3, "2025-02-01", "EXPIRE:" + std::to_string(credit)));
  EXPECT_EQ(clean_expired_points(db_), 1);
  EXPECT_EQ(
      scalar("SELECT jumlah_point FROM point_log WHERE jenis_redeem IS NULL AND keterangan = 'EXPIRE:' || ?1", credit),
      7);
}

TEST_F(PointCleanup, AFailedWriteRollsTheWholeRunBack) {
  std::int64_t a = add_member("Ani");
  std::int64_t b = add_member("Budi");
  add_row(a, cleanup_kredit(30, "2025-01-01", "2025-03-01"));
  add_row(b, cleanup_kredit(40, "2025-01-01", "2025-03-01"));
  set_totals(a, 30, 30, 0);
  // Makes the update of one member fail in the middle of the run, after the other's credit may
  // already have been written off.
  db_.exec(
      "CREATE TRIGGER refuse_budi BEFORE UPDATE ON member WHEN NEW.nama = 'Budi' "
      "BEGIN SELECT RAISE(ABORT, 'member terkunci'); END");
  try {
    clean_expired_points(db_);
    ADD_FAILURE() << "the run went through";
  } catch (const DbError& e) {
    EXPECT_STREQ(e.what(), "member terkunci");
  }
  // No debit may remain for either member, and the total of the one whose update was not refused
  // must be back at 30. The comparison of ?1 with itself only gives the helper's parameter a
  // place.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM point_log WHERE tipe = 'debit' AND ?1 = ?1", 0), 0);
  EXPECT_EQ(total_point(a), 30);
}

}  // namespace
}  // namespace orven::db
