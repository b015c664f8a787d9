// The points of a sale: the redemption rules at checkout, its two bookings,
// and the corrections when the sale is voided or edited, all written through
// the point module's one ledger writer.

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "db/point.h"
#include "db/transaksi.h"
#include "db/store/money.h"

namespace orven::db {
namespace {

// The figure is bound first and the sale second, the reverse of the usual order here. This column
// is what a later void or edit takes as the points the sale earned.
constexpr std::string_view kTransaksiPointsSetPointDidapat =
    "UPDATE penjualan SET point_didapat = ?1 WHERE id_penjualan = ?2";

constexpr std::string_view kSelectEarned = "SELECT COALESCE(point_didapat, 0) FROM penjualan WHERE id_penjualan = ?1";
// The redemption kind keeps out the sale's other debits: those written through book take earned
// points back and carry no kind.
const std::string kSumRedeemed =
    fmt::format("SELECT {} FROM point_log WHERE id_penjualan = ?1 AND tipe = 'debit' AND jenis_redeem = 'diskon'",
                saturated_sum_sql("jumlah_point"));
constexpr std::string_view kKoreksiEdit = "Koreksi edit transaksi";

std::int64_t earned_points(Db& db, std::string_view id_penjualan) {
  return db.query(kSelectEarned).bind_all(id_penjualan).single_int64();
}

// One ledger row of the sale without a redemption kind.
void book(Db& db, std::string_view id_penjualan, std::int64_t id_member, std::string_view tipe, std::int64_t points,
          std::string keterangan, std::optional<std::string> expired_at = std::nullopt) {
  write_point_log(db, PointLogEntry{id_member, std::string(id_penjualan), tipe, points, std::move(keterangan),
                                    std::nullopt, std::nullopt, std::move(expired_at)});
}

}  // namespace

// A rate below 1 gives no points, which also guards the division. Points are whole and the rest is
// dropped: at 10,000 per point, a base of 25,000 gives 2 and 9,999 gives 0. A negative result
// becomes 0.
std::int64_t points_for_base(const PointSettingRow& s, std::int64_t base, bool has_discount) {
  if (s.is_active == 0 || s.nominal_per_point < 1 || (has_discount && s.point_saat_diskon == 0)) return 0;
  std::int64_t points = base / s.nominal_per_point;
  return points < 1 ? 0 : points;
}

// The void takes back what the sale earned and returns what it spent, as two separate ledger rows.
// With 10 earned, all still to be taken, and 4 spent, it books a debit of 10 and a credit of 4,
// and the totals move by -6, -10 and -4. A sale with neither leaves the ledger alone.
Status reverse_sale_points(Db& db, std::string_view id_penjualan, std::int64_t id_member) {
  return db_errors_as_failure([&]() -> Status {
    // A figure below zero was never booked, so there is nothing of it to take back.
    std::int64_t earned = std::max<std::int64_t>(0, earned_points(db, id_penjualan));
    std::int64_t used = std::max<std::int64_t>(0, db.query(kSumRedeemed).bind_all(id_penjualan).single_int64());
    if (earned < 1 && used < 1) return ok();
    // The result, not earned, is what gets booked and subtracted. It may come to nothing while
    // spent points still have to be returned.
    std::int64_t taken = points_left_to_take_back(db, id_penjualan, id_member, earned, earned);
    if (taken < 1 && used < 1) return ok();
    if (taken > 0) {
      book(db, id_penjualan, id_member, kTipeDebit, taken,
           fmt::format("VOID: batalkan point transaksi {}", id_penjualan));
    }
    // The returned points get no expiry date, as book is called without one.
    if (used > 0) {
      book(db, id_penjualan, id_member, kTipeKredit, used,
           fmt::format("VOID: kembalikan point terpakai transaksi {}", id_penjualan));
    }
    // The three figures are the changes to the balance, to the points earned and to the points
    // spent. They must match the rows booked above, or the member's totals drift from the ledger.
    update_member_point_totals(db, id_member, used - taken, -taken, -used);
    return ok();
  });
}

Status revoke_sale_points(Db& db, std::string_view id_penjualan, std::int64_t id_member) {
  return db_errors_as_failure([&]() -> Status {
    std::int64_t earned = earned_points(db, id_penjualan);
    if (earned < 1) return ok();
    std::int64_t taken = points_left_to_take_back(db, id_penjualan, id_member, earned, earned);
    if (taken > 0) {
      book(db, id_penjualan, id_member, kTipeDebit, taken, "Koreksi edit transaksi: member diganti");
      update_member_point_totals(db, id_member, -taken, -taken, 0);
    }
    // Cleared even when nothing was left to take, so that recompute_sale_points starts from 0 for
    // the next member.
    db.query(kTransaksiPointsSetPointDidapat).bind_all(std::int64_t{0}, id_penjualan).run();
    return ok();
  });
}

Result<std::int64_t> recompute_sale_points(Db& db, std::string_view id_penjualan, std::int64_t id_member,
                                           std::int64_t base, bool has_discount) {
  return db_errors_as_failure([&]() -> Result<std::int64_t> {
    std::int64_t before = earned_points(db, id_penjualan);
    Result<PointSettingRow> setting = load_point_setting(db);
    // With the settings unreadable or the points switched off, an edit keeps the stored figure and
    // books nothing, so the member does not lose earlier points because of the setting.
    if (!setting || setting->is_active == 0) return before;
    std::int64_t now = points_for_base(*setting, base, has_discount);
    // An edit that earns the same number adds no ledger row.
    if (now == before) return before;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    // The lower limit is -kMax and not the smallest int64, because that one has no positive
    // counterpart and -delta is formed below.
    std::int64_t delta = 0;
    // A stored figure far out of range saturates the difference.
    if (__builtin_sub_overflow(now, before, &delta)) delta = before < 0 ? kMax : -kMax;
    // Only the difference is booked. Going from 12 points to 9 asks to take back 3, and the
    // member's totals fall by what could actually be taken.
    if (delta < 0) {
      std::int64_t taken = points_left_to_take_back(db, id_penjualan, id_member, before, -delta);
      if (taken > 0) {
        book(db, id_penjualan, id_member, kTipeDebit, taken, std::string(kKoreksiEdit));
        update_member_point_totals(db, id_member, -taken, -taken, 0);
      }
    } else {
      // A sale that had no points until now is worded as a purchase and not as a correction, which
      // is the case for a new member after a revoke. The expiry date is worked out for the added
      // points only.
      book(db, id_penjualan, id_member, kTipeKredit, delta,
           std::string(before != 0 ? kKoreksiEdit : kKeteranganPembelian), point_expiry_date(setting->expired_hari));
      update_member_point_totals(db, id_member, delta, delta, 0);
    }
    // The stored figure follows the new lines even if fewer points than the difference were taken
    // back.
    db.query(kTransaksiPointsSetPointDidapat).bind_all(now, id_penjualan).run();
    return now;
  });
}

Status check_point_redemption(Db& db, std::int64_t points_used, std::int64_t potongan_point, bool has_member) {
  // A sale without points passes without reading the settings, so missing settings do not stop it.
  // A deduction with no points behind it is refused.
  if (points_used == 0) {
    if (potongan_point != 0) return fail("Potongan point tidak valid tanpa pemakaian point");
    return ok();
  }
  if (!has_member) return fail("Point hanya dapat dipakai oleh member");
  Result<PointSettingRow> setting = load_point_setting(db);
  if (!setting) return fail("Pengaturan point tidak ditemukan");
  if (setting->is_active == 0 || setting->allow_diskon == 0) {
    return fail("Penukaran point sebagai diskon sedang dinonaktifkan");
  }
  if (points_used < setting->min_redeem_diskon) {
    return fail(fmt::format("Minimal pemakaian point untuk diskon adalah {}", setting->min_redeem_diskon));
  }
  // The deduction must equal points times their value exactly: 50 points at 100 rupiah each allow
  // 5,000, not 4,999. The multiplication is checked, so a huge product cannot wrap round to a
  // matching figure.
  std::int64_t value = 0;
  if (__builtin_mul_overflow(setting->nilai_per_point, points_used, &value)) return fail("Nilai point terlalu besar");
  if (value != potongan_point) return fail("Potongan point tidak sesuai dengan jumlah point yang dipakai");
  return ok();
}

// This is the base for earned points, so bonus lines are skipped. No lines, or bonus lines only,
// give 0, while a sum beyond int64 fails instead of wrapping.
Result<std::int64_t> sum_non_bonus_subtotals(std::span<const CheckoutItem> items) {
  std::int64_t sum = 0;
  for (const CheckoutItem& item : items) {
    if (item.is_bonus) continue;
    if (__builtin_add_overflow(sum, item.subtotal, &sum)) return fail(std::string(kNilaiTransaksiTerlaluBesar));
  }
  return sum;
}

Status redeem_sale_points(Db& db, std::string_view id_penjualan, std::int64_t id_member, std::int64_t points) {
  return db_errors_as_failure([&]() -> Status {
    // Spending the whole balance is allowed; one point more is refused before anything is written.
    std::int64_t balance = active_point_balance(db, id_member);
    if (balance < points) return fail(fmt::format("Saldo point tidak cukup. Saldo: {}, diminta: {}", balance, points));
    // Written directly and not through book, because the row needs its redemption kind: a later
    // void finds the spent points by it.
    write_point_log(db, PointLogEntry{id_member, std::string(id_penjualan), kTipeDebit, points,
                                      std::string(kKeteranganRedeemDiskon), kRedeemDiskon, std::nullopt, std::nullopt});
    // The balance falls and the spent total rises by the same number, while the earned total stays
    // as it is.
    update_member_point_totals(db, id_member, -points, 0, points);
    return ok();
  });
}

Result<std::int64_t> award_sale_points(Db& db, std::string_view id_penjualan, std::int64_t id_member, std::int64_t base,
                                       bool has_discount) {
  Result<PointSettingRow> setting = load_point_setting(db);
  // Settings that cannot be read cost the sale its points, never the sale itself.
  if (!setting) return std::int64_t{0};
  std::int64_t points = points_for_base(*setting, base, has_discount);
  // A sale too small to earn a point gets no ledger row and no stored figure; earned_points reads
  // the missing figure as 0.
  if (points < 1) return std::int64_t{0};
  return db_errors_as_failure([&]() -> Result<std::int64_t> {
    write_point_log(
        db, PointLogEntry{id_member, std::string(id_penjualan), kTipeKredit, points, std::string(kKeteranganPembelian),
                          std::nullopt, std::nullopt, point_expiry_date(setting->expired_hari)});
    // The ledger row, the figure on the sale and the member's totals must carry the same number,
    // since voids and edits start from the stored figure and correct the other two.
    db.query(kTransaksiPointsSetPointDidapat).bind_all(points, id_penjualan).run();
    update_member_point_totals(db, id_member, points, points, 0);
    return points;
  });
}

}  // namespace orven::db
