// The counter's product search: one row per product, with its smallest unit.

#include "app/log.h"
#include "db/kasir/product_row.h"

namespace orven::db {
namespace {

// The substring match has to look at every product; CROSS JOIN keeps the
// products outside, so only the matching ones reach their units (idx_ps_produk).
constexpr std::string_view kQueryProducts =
    "SELECT " ORVEN_KASIR_ROW_COLUMNS
    " FROM data_produk p "
    "CROSS JOIN data_produk_satuan ps ON ps.id_produk = p.id_produk "
    "AND ps.konversi = (SELECT MIN(m.konversi) FROM data_produk_satuan m WHERE m.id_produk = p.id_produk) "
    "JOIN data_satuan s ON s.id_satuan = ps.id_satuan "
    "WHERE p.is_active = 1 AND " ORVEN_KASIR_PRODUCT_MATCHES
    " ORDER BY CASE WHEN p.stok_dasar >= ps.konversi THEN 1 ELSE 0 END DESC, p.nama_produk ASC LIMIT ?2";

}  // namespace

std::vector<ProdukKasirRow> query_products(Db& db, std::string_view search) {
  std::string pattern = "%" + std::string(search) + "%";
  std::vector<ProdukKasirRow> rows;
  auto q = db.query(kQueryProducts);
  q.bind_all(pattern, kProductSearchLimit);
  while (q.step()) rows.push_back(kasir_detail::read_product_row(q));
  log::debug(kKasirLog, "🔍 Search found {} products (1 per produk)", rows.size());  // the typed text stays out
  return rows;
}

}  // namespace orven::db
