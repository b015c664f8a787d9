// The price check: every unit of the matching products, one row each.

#include "app/log.h"
#include "db/kasir/product_row.h"

namespace orven::db {
namespace {

// CROSS JOIN keeps the products outside: each matching product reaches its
// units through idx_ps_produk.
constexpr std::string_view kQueryCekHarga =
    "SELECT " ORVEN_KASIR_ROW_COLUMNS
    " FROM data_produk p "
    "CROSS JOIN data_produk_satuan ps ON ps.id_produk = p.id_produk "
    "JOIN data_satuan s ON s.id_satuan = ps.id_satuan "
    "WHERE p.is_active = 1 AND " ORVEN_KASIR_PRODUCT_MATCHES
    " ORDER BY CASE WHEN p.stok_dasar >= ps.konversi THEN 1 ELSE 0 END DESC, p.nama_produk ASC, ps.konversi ASC "
    "LIMIT ?2";

}  // namespace

std::vector<ProdukKasirRow> query_cek_harga(Db& db, std::string_view search) {
  std::string pattern = "%" + std::string(search) + "%";
  std::vector<ProdukKasirRow> rows;
  auto q = db.query(kQueryCekHarga);
  q.bind_all(pattern, kCekHargaLimit);
  while (q.step()) rows.push_back(kasir_detail::read_product_row(q));
  log::debug(kKasirLog, "🔍 Search found {} results", rows.size());  // the typed text stays out of the log
  return rows;
}

}  // namespace orven::db
