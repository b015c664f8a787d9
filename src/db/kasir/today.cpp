// Today's figures and the best sellers beside the cart.

#include "app/log.h"
#include "db/kasir.h"

namespace orven::db {
namespace {

// DATE(created_at) is served by idx_penjualan_tgl.
constexpr std::string_view kTodayStats =
    "SELECT COUNT(*), COALESCE(SUM(total_harga), 0), COALESCE(SUM(total_item), 0) FROM penjualan "
    "WHERE DATE(created_at) = DATE('now', 'localtime') AND status != 'void'";

// The quantities sold are summed once, walking the lines in sale order, and
// only the products that make the list get their price and unit; summing per
// product instead reads every product's lines apart, several times slower on
// a long history. The smallest unit gives price and unit name; units tied on
// konversi are decided by their row id, so both come from one unit.
constexpr std::string_view kTopProducts =
    "WITH sold AS MATERIALIZED (SELECT id_produk, SUM(jumlah) AS total FROM penjualan_detail "
    "WHERE id_penjualan IN (SELECT id_penjualan FROM penjualan WHERE status != 'void') GROUP BY id_produk), "
    "top AS (SELECT p.id_produk, p.kode_produk, p.nama_produk, p.foto, p.stok_dasar, "
    "COALESCE(sold.total, 0) AS total_terjual FROM data_produk p LEFT JOIN sold ON sold.id_produk = p.id_produk "
    "WHERE p.is_active = 1 ORDER BY total_terjual DESC, p.nama_produk ASC LIMIT ?1) "
    "SELECT t.id_produk, t.kode_produk, t.nama_produk, t.foto, t.stok_dasar, "
    "COALESCE((SELECT ps.harga_jual FROM data_produk_satuan ps WHERE ps.id_produk = t.id_produk "
    "ORDER BY ps.konversi ASC, ps.id ASC LIMIT 1), 0), "
    "COALESCE((SELECT s.nama_satuan FROM data_produk_satuan ps JOIN data_satuan s ON s.id_satuan = ps.id_satuan "
    "WHERE ps.id_produk = t.id_produk ORDER BY ps.konversi ASC, ps.id ASC LIMIT 1), ''), t.total_terjual "
    "FROM top t ORDER BY t.total_terjual DESC, t.nama_produk ASC";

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
