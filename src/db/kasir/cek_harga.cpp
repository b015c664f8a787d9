// The price check: every unit of the matching products, one row each.

#include "base/log.h"
#include "db/kasir/product_row.h"

namespace orven::db {
namespace {

// The price check as the records answer it. CROSS JOIN keeps the products
// outside: each matching product reaches its units through idx_ps_produk.
constexpr std::string_view kQueryCekHarga =
    "SELECT " ORVEN_KASIR_ROW_COLUMNS
    " FROM data_produk p "
    "CROSS JOIN data_produk_satuan ps ON ps.id_produk = p.id_produk "
    "JOIN data_satuan s ON s.id_satuan = ps.id_satuan "
    "WHERE p.is_active = 1 AND " ORVEN_KASIR_PRODUCT_MATCHES
    " ORDER BY CASE WHEN p.stok_dasar >= ps.konversi THEN 1 ELSE 0 END DESC, p.nama_produk ASC, ps.konversi ASC "
    "LIMIT ?2";

// The units of the listed products `l` in one part of the list (HABIS) that
// the stock covers or not (COVERED), each product still matched as above.
// The three trailing columns order them: the list's name, then the product
// and unit order the records' scan leaves ties in.
#define ORVEN_CEK_HARGA_UNITS(LIST, COND, HABIS, COVERED)                                                    \
  "SELECT " ORVEN_KASIR_ROW_COLUMNS                                                                          \
  ", l.nama AS urut_nama, l.id_produk AS urut_produk, ps.id AS urut_satuan "                                 \
  "FROM " LIST                                                                                               \
  " CROSS JOIN data_produk p ON p.id_produk = l.id_produk "                                                  \
  "CROSS JOIN data_produk_satuan ps ON ps.id_produk = p.id_produk "                                          \
  "JOIN data_satuan s ON s.id_satuan = ps.id_satuan "                                                        \
  "WHERE " COND "l.habis = " HABIS " AND CASE WHEN p.stok_dasar >= ps.konversi THEN 1 ELSE 0 END = " COVERED \
  " AND p.is_active = 1 AND " ORVEN_KASIR_PRODUCT_MATCHES_ONE

// The records' order from a list walked by name: first the covered units,
// which only products listed as in stock have; then the uncovered ones of
// both parts of the list, merged by name. Within a name by konversi; each
// block stops at the limit.
#define ORVEN_CEK_HARGA_FROM_LIST(LIST, COND) \
  "SELECT * FROM (SELECT * FROM (" ORVEN_CEK_HARGA_UNITS(LIST, COND, "0", "1") " ORDER BY 13, 11, 14, 15 LIMIT ?2) " \
  "UNION ALL SELECT * FROM (" ORVEN_CEK_HARGA_UNITS(LIST, COND, "0", "0") " UNION ALL "                             \
  ORVEN_CEK_HARGA_UNITS(LIST, COND, "1", "0") " ORDER BY 13, 11, 14, 15 LIMIT ?2)) LIMIT ?2"

constexpr std::string_view kCekHargaByWholeList = ORVEN_CEK_HARGA_FROM_LIST("cari_produk l", "");
// The listed products named in ?3 (ids, the walk's few).
constexpr std::string_view kCekHargaByListedIds = ORVEN_CEK_HARGA_FROM_LIST(ORVEN_KASIR_LISTED_IDS, "");
#undef ORVEN_CEK_HARGA_FROM_LIST
#undef ORVEN_CEK_HARGA_UNITS

}  // namespace

std::vector<ProdukKasirRow> query_cek_harga(Db& db, std::string_view search) {
  std::vector<ProdukKasirRow> rows =
      kasir_detail::run_search(db, search, kCekHargaLimit,
                               {kCekHargaByWholeList, kQueryCekHarga, kCekHargaByListedIds,
                                kasir_detail::SearchOrder::PriceCheck});
  log::debug(kKasirLog, "🔍 Search found {} results", rows.size());  // the typed text stays out of the log
  return rows;
}

}  // namespace orven::db
