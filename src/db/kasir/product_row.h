#pragma once
// What the counter's product lookups share: the twelve columns of a lookup
// row, always selected in this order (p the product, ps the row's unit, s the
// unit's name), and their strict reading.

#include <optional>
#include <string>
#include <vector>

#include "db/derived/product_search.h"
#include "db/kasir.h"

// A unit's conversion as every reader reads it: an older unit without one
// (which a file brought in keeps) converts at 1.
#define ORVEN_KASIR_KONVERSI "CASE WHEN typeof(ps.konversi) = 'integer' THEN ps.konversi ELSE 1 END"

// The select list of a lookup row; a macro so the statements stay whole literals.
#define ORVEN_KASIR_ROW_COLUMNS                                                      \
  "p.id_produk, p.kode_produk, p.nama_produk, p.stok_dasar, p.id_kategori, p.merk, " \
  "ps.id_satuan, ps.kode_produk, ps.harga_jual, ps.harga_beli, " ORVEN_KASIR_KONVERSI ", s.nama_satuan"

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

// The listed products `l` named by id in a JSON array (?3). A product none of
// whose texts match the pattern ?1 has no line of its list text that does
// (the line is the text in lower case, and LIKE ignores ASCII case): it is
// passed over here, before its record and units are read.
#define ORVEN_KASIR_LISTED_IDS "json_each(?3) j CROSS JOIN cari_produk l ON l.id_produk = j.value AND l.teks LIKE ?1"

namespace orven::db::kasir_detail {

// Reads the twelve columns strictly: integer ids, stock, prices and
// konversi, text code and name; brand, unit id, barcode and unit name may be null.
ProdukKasirRow read_product_row(const Query& q);

// How a search's rows are ordered, which decides when the products walked so
// far are enough to answer it.
enum class SearchOrder {
  // By list place (in stock first, name, id), then unit: the rows of the
  // products walked so far come before any other product's.
  ListOrder,
  // Units the stock covers first, then the others; each block by name,
  // konversi, id and unit: a product further on in either part of the list
  // may still come between rows of the same name.
  PriceCheck,
};

// One search's statements: from the whole list, from the records alone, and
// from listed products named by id in a JSON array (?3).
struct SearchStatements {
  std::string_view by_whole_list;
  std::string_view by_records;
  std::string_view by_listed_ids;
  SearchOrder order = SearchOrder::ListOrder;
};

// Runs the statement the plan for `search` chose, the pattern bound as ?1 and
// the limit as ?2, and reads its rows.
std::vector<ProdukKasirRow> run_search(Db& db, std::string_view search, std::int64_t limit,
                                       const SearchStatements& statements);

// Answers a plan of grams (`pattern` the LIKE pattern) from the products all
// their lists hold, or nothing when the lists cannot be walked (a name that
// is not text).
std::optional<std::vector<ProdukKasirRow>> search_walked_lists(Db& db, const ProductSearchPlan& plan,
                                                               const std::string& pattern, std::int64_t limit,
                                                               const SearchStatements& statements);

}  // namespace orven::db::kasir_detail
