// Today's figures and the best sellers beside the cart.

#include <fmt/format.h>

#include "base/log.h"
#include "db/kasir.h"
#include "db/store/money.h"

namespace orven::db {
namespace {

// DATE(created_at) is served by idx_penjualan_tgl. The sums saturate as the
// reports' do: a day whose records pass 64 bits answers a figure, not an error.
std::string today_stats_sql() {
  return fmt::format(
      "SELECT COUNT(*), {}, {} FROM penjualan WHERE DATE(created_at) = DATE('now', 'localtime') AND status != 'void'",
      saturating_sum_sql("total_harga"), saturating_sum_sql("total_item"));
}

// The best sellers are read from the kept totals (src/db/derived): sold
// products walked from the highest total, equal totals by name; then, while
// the list is short, the active products that never sold (or sold 0) by name
// from the name index; last any negative totals. That is the order of one sort
// by total and name over every active product, each arm stopping at the limit.
// Each arm ({0}) gives its rows price and unit only once it has stopped at
// the limit. The smallest unit gives price and unit name; units tied on
// konversi are decided by their row id, so both come from one unit.
constexpr std::string_view kTopProductsArm =
    "SELECT x.id_produk, x.kode_produk, x.nama_produk, x.foto, x.stok_dasar, "
    "COALESCE((SELECT ps.harga_jual FROM data_produk_satuan ps WHERE ps.id_produk = x.id_produk "
    "ORDER BY ps.konversi ASC, ps.id ASC LIMIT 1), 0), "
    "COALESCE((SELECT s.nama_satuan FROM data_produk_satuan ps JOIN data_satuan s ON s.id_satuan = ps.id_satuan "
    "WHERE ps.id_produk = x.id_produk ORDER BY ps.konversi ASC, ps.id ASC LIMIT 1), ''), x.total_terjual "
    "FROM ({0}) x";
constexpr std::string_view kTopProductsSold =
    "SELECT p.id_produk, p.kode_produk, p.nama_produk, p.foto, p.stok_dasar, t.total_terjual "
    "FROM total_terjual_produk t CROSS JOIN data_produk p ON p.id_produk = t.id_produk "
    "WHERE t.total_terjual > 0 AND p.is_active = 1 ORDER BY t.total_terjual DESC, p.nama_produk ASC LIMIT ?1";
constexpr std::string_view kTopProductsUnsold =
    "SELECT p.id_produk, p.kode_produk, p.nama_produk, p.foto, p.stok_dasar, 0 AS total_terjual "
    "FROM data_produk p WHERE p.is_active = 1 AND NOT EXISTS (SELECT 1 FROM total_terjual_produk t "
    "WHERE t.id_produk = p.id_produk AND t.total_terjual != 0) ORDER BY p.nama_produk ASC LIMIT ?1";
constexpr std::string_view kTopProductsBelowZero =
    "SELECT p.id_produk, p.kode_produk, p.nama_produk, p.foto, p.stok_dasar, t.total_terjual "
    "FROM total_terjual_produk t CROSS JOIN data_produk p ON p.id_produk = t.id_produk "
    "WHERE t.total_terjual < 0 AND p.is_active = 1 ORDER BY t.total_terjual DESC, p.nama_produk ASC LIMIT ?1";

}  // namespace

std::string_view top_products_sql() {
  static const std::string sql = [] {
    auto arm = [](std::string_view inner) { return fmt::format(fmt::runtime(kTopProductsArm), inner); };
    return fmt::format("{} UNION ALL {} UNION ALL {} LIMIT ?1", arm(kTopProductsSold), arm(kTopProductsUnsold),
                       arm(kTopProductsBelowZero));
  }();
  return sql;
}

Json to_json(const RingkasanHariIni& r) { return Json{{"count", r.count}, {"revenue", r.revenue}, {"items", r.items}}; }

Json to_json(const ProdukTerlaku& r) {
  return Json{{"id_produk", r.id_produk},     {"kode_produk", r.kode_produk},    {"nama_produk", r.nama_produk},
              {"foto", json_or_null(r.foto)}, {"stok_dasar", r.stok_dasar},      {"harga_jual", r.harga_jual},
              {"nama_satuan", r.nama_satuan}, {"total_terjual", r.total_terjual}};
}

RingkasanHariIni get_today_stats(Db& db) {
  static const std::string sql = today_stats_sql();
  auto q = db.query(sql);
  RingkasanHariIni r;
  if (q.step()) r = {q.int64(0), read_saturating_sum(q, 1), read_saturating_sum(q, 3)};
  log::debug(kKasirLog, "📊 Today stats: {} transaksi, omzet={}, items={}", r.count, r.revenue, r.items);
  return r;
}

std::vector<ProdukTerlaku> get_top_products(Db& db, std::int64_t limit) {
  std::vector<ProdukTerlaku> rows;
  auto q = db.query(top_products_sql());
  q.bind_all(limit);
  while (q.step()) {
    rows.push_back({q.int64(0), q.text(1), q.text(2), q.opt_text(3), q.int64(4), q.int64(5), q.text(6), q.int64(7)});
  }
  log::debug(kKasirLog, "🔥 Top {} products loaded", rows.size());
  return rows;
}

}  // namespace orven::db
