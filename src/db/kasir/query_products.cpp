// The counter's product search: one row per product, with its smallest unit.

#include "base/log.h"
#include "db/kasir/product_row.h"

namespace orven::db {
namespace {

// The search as the records answer it. The substring match has to look at
// every product; CROSS JOIN keeps the products outside, so only the matching
// ones reach their units (idx_ps_produk).
constexpr std::string_view kQueryProducts =
    "SELECT " ORVEN_KASIR_ROW_COLUMNS
    " FROM data_produk p "
    "CROSS JOIN data_produk_satuan ps ON ps.id_produk = p.id_produk "
    "AND ps.konversi = (SELECT MIN(m.konversi) FROM data_produk_satuan m WHERE m.id_produk = p.id_produk) "
    "JOIN data_satuan s ON s.id_satuan = ps.id_satuan "
    "WHERE p.is_active = 1 AND " ORVEN_KASIR_PRODUCT_MATCHES
    " ORDER BY CASE WHEN p.stok_dasar >= ps.konversi THEN 1 ELSE 0 END DESC, p.nama_produk ASC LIMIT ?2";

// The same rows in the same order from a search list walked in that order
// (stock first, name, id: the order the records' scan leaves ties in); each
// listed product is still matched and joined as above, and the walk stops at
// the limit.
#define ORVEN_KASIR_LISTED_PRODUCT_ROWS                                                                   \
  "CROSS JOIN data_produk p ON p.id_produk = l.id_produk "                                                \
  "CROSS JOIN data_produk_satuan ps ON ps.id_produk = p.id_produk "                                       \
  "AND ps.konversi = (SELECT MIN(m.konversi) FROM data_produk_satuan m WHERE m.id_produk = p.id_produk) " \
  "JOIN data_satuan s ON s.id_satuan = ps.id_satuan "                                                     \
  "WHERE p.is_active = 1 AND " ORVEN_KASIR_PRODUCT_MATCHES_ONE

// The listed products named in ?3 (ids, the walk's few), sorted here; a
// product's units of the same smallest konversi in the order the walks above
// read them.
constexpr std::string_view kQueryProductsByListedIds =
    "SELECT " ORVEN_KASIR_ROW_COLUMNS " FROM " ORVEN_KASIR_LISTED_IDS " " ORVEN_KASIR_LISTED_PRODUCT_ROWS
    " ORDER BY l.habis, l.nama, l.id_produk, ps.id LIMIT ?2";

constexpr std::string_view kQueryProductsByWholeList =
    "SELECT " ORVEN_KASIR_ROW_COLUMNS " FROM cari_produk l " ORVEN_KASIR_LISTED_PRODUCT_ROWS
    " ORDER BY l.habis, l.nama, l.id_produk LIMIT ?2";
#undef ORVEN_KASIR_LISTED_PRODUCT_ROWS

}  // namespace

std::vector<ProdukKasirRow> query_products(Db& db, std::string_view search) {
  std::vector<ProdukKasirRow> rows =
      kasir_detail::run_search(db, search, kProductSearchLimit,
                               {kQueryProductsByWholeList, kQueryProducts,
                                kQueryProductsByListedIds, kasir_detail::SearchOrder::ListOrder});
  log::debug(kKasirLog, "🔍 Search found {} products (1 per produk)", rows.size());  // the typed text stays out
  return rows;
}

}  // namespace orven::db
