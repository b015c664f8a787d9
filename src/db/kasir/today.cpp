// Today's figures and the best sellers beside the cart.

#include "app/log.h"
#include "db/kasir.h"

namespace orven::db {
namespace {

// DATE(created_at) is served by idx_penjualan_tgl.
constexpr std::string_view kTodayStats =
    "SELECT COUNT(*), COALESCE(SUM(total_harga), 0), COALESCE(SUM(total_item), 0) FROM penjualan "
    "WHERE DATE(created_at) = DATE('now', 'localtime') AND status != 'void'";

// The smallest unit gives price and unit name; units tied on konversi are
// decided by their row id, so both come from one unit.
constexpr std::string_view kTopProducts =
    "SELECT p.id_produk, p.kode_produk, p.nama_produk, p.foto, p.stok_dasar, "
    "COALESCE((SELECT ps.harga_jual FROM data_produk_satuan ps WHERE ps.id_produk = p.id_produk "
    "ORDER BY ps.konversi ASC, ps.id ASC LIMIT 1), 0), "
    "COALESCE((SELECT s.nama_satuan FROM data_produk_satuan ps JOIN data_satuan s ON s.id_satuan = ps.id_satuan "
    "WHERE ps.id_produk = p.id_produk ORDER BY ps.konversi ASC, ps.id ASC LIMIT 1), ''), "
    "COALESCE(SUM(pd.jumlah), 0) AS total_terjual "
    "FROM data_produk p LEFT JOIN penjualan_detail pd ON pd.id_produk = p.id_produk "
    "AND pd.id_penjualan IN (SELECT id_penjualan FROM penjualan WHERE status != 'void') "
    "WHERE p.is_active = 1 GROUP BY p.id_produk ORDER BY total_terjual DESC, p.nama_produk ASC LIMIT ?1";

}  // namespace

Json to_json(const RingkasanHariIni& r) { return Json{{"count", r.count}, {"revenue", r.revenue}, {"items", r.items}}; }

Json to_json(const ProdukTerlaku& r) {
  return Json{{"id_produk", r.id_produk},     {"kode_produk", r.kode_produk},    {"nama_produk", r.nama_produk},
              {"foto", json_or_null(r.foto)}, {"stok_dasar", r.stok_dasar},      {"harga_jual", r.harga_jual},
              {"nama_satuan", r.nama_satuan}, {"total_terjual", r.total_terjual}};
}

RingkasanHariIni get_today_stats(Db& db) {
  auto q = db.query(kTodayStats);
  RingkasanHariIni r;
  if (q.step()) r = {q.int64(0), q.int64(1), q.int64(2)};
  log::debug(kKasirLog, "📊 Today stats: {} transaksi, omzet={}, items={}", r.count, r.revenue, r.items);
  return r;
}

std::vector<ProdukTerlaku> get_top_products(Db& db, std::int64_t limit) {
  std::vector<ProdukTerlaku> rows;
  auto q = db.query(kTopProducts);
  q.bind_all(limit);
  while (q.step()) {
    rows.push_back({q.int64(0), q.text(1), q.text(2), q.opt_text(3), q.int64(4), q.int64(5), q.text(6), q.int64(7)});
  }
  log::debug(kKasirLog, "🔥 Top {} products loaded", rows.size());
  return rows;
}

}  // namespace orven::db
