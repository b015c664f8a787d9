// The point bookings of one sale as separate commands: the credit it earns,
// a discount redemption, and the take-back of its credits.

#include <fmt/format.h>

#include <algorithm>

#include "db/point/point_internal.h"
#include "db/store/money.h"

namespace orven::db {
namespace {

constexpr std::string_view kCountSaleCredits =
    "SELECT COUNT(*) FROM point_log WHERE id_member = ?1 AND id_penjualan = ?2 AND tipe = 'kredit'";
constexpr std::string_view kPointPenjualanSetPointDidapat =
    "UPDATE penjualan SET point_didapat = ?1 WHERE id_penjualan = ?2";
constexpr std::string_view kSelectSaleCredits =
    "SELECT id, id_member, jumlah_point FROM point_log WHERE id_penjualan = ?1 AND tipe = 'kredit' ORDER BY id";
// The clean-up's write-offs of one credit row.
const std::string kSumWriteOffs = fmt::format(
    "SELECT {} FROM point_log WHERE tipe = 'debit' AND jenis_redeem IS NULL "
    "AND keterangan LIKE 'EXPIRE:%' AND CAST(SUBSTR(keterangan, 8) AS INTEGER) = ?1",
    saturated_sum_sql("jumlah_point"));
constexpr std::string_view kDeleteWriteOffs =
    "DELETE FROM point_log WHERE tipe = 'debit' AND jenis_redeem IS NULL "
    "AND keterangan LIKE 'EXPIRE:%' AND CAST(SUBSTR(keterangan, 8) AS INTEGER) = ?1";
constexpr std::string_view kDeleteSaleCredits = "DELETE FROM point_log WHERE id_penjualan = ?1 AND tipe = 'kredit'";
// For one sale and member: its credits less its take-backs (a void's give-back
// of redeemed points counts too, but nothing is taken back after a void), and
// the clean-up's write-offs of its credits.
const std::string kSaleBookedAndWrittenOff = fmt::format(
    "SELECT (SELECT {} FROM point_log WHERE id_penjualan = ?1 AND id_member = ?2 AND jenis_redeem IS NULL), "
    "(SELECT {} FROM point_log WHERE id_member = ?2 AND tipe = 'debit' "
    "AND jenis_redeem IS NULL AND keterangan LIKE 'EXPIRE:%' AND CAST(SUBSTR(keterangan, 8) AS INTEGER) IN "
    "(SELECT id FROM point_log WHERE id_penjualan = ?1 AND id_member = ?2 AND tipe = 'kredit'))",
    saturated_sum_sql("CASE tipe WHEN 'kredit' THEN jumlah_point ELSE -jumlah_point END"),
    saturated_sum_sql("jumlah_point"));

constexpr std::string_view kPemakaianTidakValid = "Pemakaian point tidak valid";

struct SaleCredit {
  std::int64_t id = 0;
  std::int64_t id_member = 0;
  std::int64_t jumlah = 0;
  std::int64_t still_counted = 0;  // the part no write-off took off total_point yet
};

}  // namespace

std::int64_t points_left_to_take_back(Db& db, std::string_view id_penjualan, std::int64_t id_member,
                                      std::int64_t earned, std::int64_t points) {
  auto q = db.query(kSaleBookedAndWrittenOff);
  q.bind_all(id_penjualan, id_member);
  q.step();
  std::int64_t booked = q.int64(0);
  std::int64_t written_off = std::max<std::int64_t>(0, q.int64(1));
  // The sale still claims `earned`; its ledger holds `booked` less the
  // write-offs. The gap is what the write-offs removed that no earlier
  // take-back has been lowered by yet.
  std::int64_t gap = saturating_sub(earned, saturating_sub(booked, written_off));
  std::int64_t not_yet_lowered = std::clamp<std::int64_t>(gap, 0, written_off);
  return points - std::min(not_yet_lowered, std::max<std::int64_t>(0, points));
}

Result<std::int64_t> tambah_point_penjualan(Db& db, const std::string& id_penjualan, std::int64_t id_member,
                                            std::int64_t total_dasar, bool ada_diskon) {
  if (total_dasar > kMaxRupiah) return fail("Total dasar tidak valid");
  ORVEN_TRY(PointSettingRow s, load_point_setting(db));
  if (s.is_active == 0 || s.nominal_per_point < 1 || (ada_diskon && s.point_saat_diskon == 0)) return 0;
  std::int64_t points = total_dasar / s.nominal_per_point;
  if (points < 1) return 0;

  // Counted under the write lock, so two calls for one sale credit it once.
  Transaction txn(db, Transaction::Mode::Immediate);
  auto count = db.query(kCountSaleCredits);
  count.bind_all(id_member, id_penjualan);
  if (count.single_int64() > 0) {
    txn.commit();
    return 0;
  }
  write_point_log(db, PointLogEntry{id_member, id_penjualan, kTipeKredit, points, std::string(kKeteranganPembelian),
                                    std::nullopt, std::nullopt, point_expiry_date(s.expired_hari)});
  db.query(kPointPenjualanSetPointDidapat).bind_all(points, id_penjualan).run();
  update_member_point_totals(db, id_member, points, points, 0);
  txn.commit();
  return points;
}

Status redeem_point_diskon(Db& db, const std::string& id_penjualan, std::int64_t id_member, std::int64_t jumlah_point) {
  if (jumlah_point < 1) return fail(std::string(kPemakaianTidakValid));
  Transaction txn(db, Transaction::Mode::Immediate);
  std::int64_t saldo = active_point_balance(db, id_member);
  if (saldo < jumlah_point)
    return fail(fmt::format("Saldo point tidak cukup. Saldo: {}, diminta: {}", saldo, jumlah_point));
  write_point_log(db, PointLogEntry{id_member, id_penjualan, kTipeDebit, jumlah_point,
                                    std::string(kKeteranganRedeemDiskon), kRedeemDiskon, std::nullopt, std::nullopt});
  update_member_point_totals(db, id_member, -jumlah_point, 0, jumlah_point);
  txn.commit();
  return ok();
}

void rollback_point_penjualan(Db& db, const std::string& id_penjualan) {
  Transaction txn(db, Transaction::Mode::Immediate);
  std::vector<SaleCredit> credits;
  {
    auto q = db.query(kSelectSaleCredits);
    q.bind_all(id_penjualan);
    while (q.step()) credits.push_back({q.int64(0), q.int64(1), std::max<std::int64_t>(0, q.int64(2))});
  }
  for (SaleCredit& c : credits) {
    auto q = db.query(kSumWriteOffs);
    q.bind_all(c.id);
    std::int64_t written_off = q.single_int64();
    c.still_counted = c.jumlah - std::clamp<std::int64_t>(written_off, 0, c.jumlah);
    db.query(kDeleteWriteOffs).bind_all(c.id).run();
  }
  db.query(kDeleteSaleCredits).bind_all(id_penjualan).run();
  for (const SaleCredit& c : credits) update_member_point_totals(db, c.id_member, -c.still_counted, -c.jumlah, 0);
  db.query(kPointPenjualanSetPointDidapat).bind_all(std::int64_t{0}, id_penjualan).run();
  txn.commit();
}

}  // namespace orven::db
