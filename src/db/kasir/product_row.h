#pragma once
// What the counter's product lookups share: the twelve columns of a lookup
// row, always selected in this order (p the product, ps the row's unit, s the
// unit's name), and their strict reading.

#include "db/derived/product_search.h"
#include "db/kasir.h"

// The select list of a lookup row; a macro so the statements stay whole literals.
#define ORVEN_KASIR_ROW_COLUMNS                                                      \
  "p.id_produk, p.kode_produk, p.nama_produk, p.stok_dasar, p.id_kategori, p.merk, " \
  "ps.id_satuan, ps.kode_produk, ps.harga_jual, ps.harga_beli, ps.konversi, s.nama_satuan"

// A product matches a search pattern ?1 by its name, its code or the barcode of
// any of its units. The products with a matching barcode are listed once per
// search, in one pass over the units, not looked up product by product.
#define ORVEN_KASIR_PRODUCT_MATCHES                                    \
  "(p.nama_produk LIKE ?1 OR p.kode_produk LIKE ?1 OR p.id_produk IN " \
  "(SELECT x.id_produk FROM data_produk_satuan x WHERE x.kode_produk LIKE ?1))"

// The same test for one product reached from a list: its own units are looked
// at, not every unit of the shop.
#define ORVEN_KASIR_PRODUCT_MATCHES_ONE                        \
  "(p.nama_produk LIKE ?1 OR p.kode_produk LIKE ?1 OR EXISTS " \
  "(SELECT 1 FROM data_produk_satuan x WHERE x.id_produk = p.id_produk AND x.kode_produk LIKE ?1))"

namespace orven::db::kasir_detail {

// Reads the twelve columns strictly: 32-bit ids, integer stock, prices and
// konversi, text code and name; brand, unit id, barcode and unit name may be null.
ProdukKasirRow read_product_row(const Query& q);

// One search's statements: from a gram's list (the gram bound as ?3), from
// the whole list, and from the records alone.
struct SearchStatements {
  std::string_view by_gram;
  std::string_view by_whole_list;
  std::string_view by_records;
};

// Runs the statement the plan for `search` chose, the pattern bound as ?1 and
// the limit as ?2, and reads its rows.
std::vector<ProdukKasirRow> run_search(Db& db, std::string_view search, std::int64_t limit,
                                       const SearchStatements& statements);

}  // namespace orven::db::kasir_detail
