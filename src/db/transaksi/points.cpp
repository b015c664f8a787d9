// The points of a sale: the redemption rules at checkout, and the two
// bookings, which write through the point module's one ledger writer.

#include <fmt/format.h>

#include "db/point.h"
#include "db/transaksi.h"

namespace orven::db {
namespace {

constexpr std::string_view kSetPointDidapat = "UPDATE penjualan SET point_didapat = ?1 WHERE id_penjualan = ?2";

}  // namespace

Status check_point_redemption(Db& db, std::int64_t points_used, std::int64_t potongan_point, bool has_member) {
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
  std::int64_t value = 0;
  if (__builtin_mul_overflow(setting->nilai_per_point, points_used, &value)) return fail("Nilai point terlalu besar");
  if (value != potongan_point) return fail("Potongan point tidak sesuai dengan jumlah point yang dipakai");
  return ok();
}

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
    std::int64_t balance = active_point_balance(db, id_member);
    if (balance < points) return fail(fmt::format("Saldo point tidak cukup. Saldo: {}, diminta: {}", balance, points));
    write_point_log(db, PointLogEntry{id_member, std::string(id_penjualan), kTipeDebit, points,
                                      std::string(kKeteranganRedeemDiskon), kRedeemDiskon, std::nullopt, std::nullopt});
    update_member_point_totals(db, id_member, -points, 0, points);
    return ok();
  });
}

Result<std::int64_t> award_sale_points(Db& db, std::string_view id_penjualan, std::int64_t id_member, std::int64_t base,
                                       bool has_discount) {
  Result<PointSettingRow> setting = load_point_setting(db);
  // Settings that cannot be read cost the sale its points, never the sale itself.
  if (!setting) return std::int64_t{0};
  const PointSettingRow& s = *setting;
  if (s.is_active == 0 || s.nominal_per_point < 1 || (has_discount && s.point_saat_diskon == 0)) {
    return std::int64_t{0};
  }
  std::int64_t points = base / s.nominal_per_point;
  if (points < 1) return std::int64_t{0};
  return db_errors_as_failure([&]() -> Result<std::int64_t> {
    write_point_log(
        db, PointLogEntry{id_member, std::string(id_penjualan), kTipeKredit, points, std::string(kKeteranganPembelian),
                          std::nullopt, std::nullopt, point_expiry_date(s.expired_hari)});
    db.query(kSetPointDidapat).bind_all(points, id_penjualan).run();
    update_member_point_totals(db, id_member, points, points, 0);
    return points;
  });
}

}  // namespace orven::db
