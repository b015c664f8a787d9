#pragma once
// What the counter's product lookups share: the twelve columns of a lookup
// row, always selected in this order (p the product, ps the row's unit, s the
// unit's name), and their strict reading.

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

namespace orven::db::kasir_detail {

// Reads the twelve columns strictly: 32-bit ids, integer stock, prices and
// konversi, text code and name; brand, unit id, barcode and unit name may be null.
ProdukKasirRow read_product_row(const Query& q);

}  // namespace orven::db::kasir_detail
