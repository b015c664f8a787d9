#pragma once
// What the product list needs to take a page's ids from an index: the
// products whose smallest conversion is held by two or more unit rows (the
// list's unit join gives each of them one row per such unit, so its pages
// must then count joined rows), and every product's status and price key
// (the smallest unit's selling price, 0 without one) in an index for the
// price sort. Triggers on the products and their units keep both tables.

#include <string_view>

#include "db/store/database.h"

namespace orven::db {

// The piece's steps for the derived-data list.
void ensure_product_list(Db& db);
void refill_product_list(Db& db);
// Empties the tables and stops their triggers until the next refill, so that
// a bulk rewrite of the products does not maintain what the refill recomputes.
void clear_product_list(Db& db);

// One row when some listed product has two or more unit rows at its smallest
// conversion.
inline constexpr std::string_view kProductListSharedSmallestUnit =
    "SELECT EXISTS (SELECT 1 FROM produk_satuan_kembar k JOIN data_produk p ON p.id_produk = k.id_produk)";

// The price key of product p as the list's unit join gives it: the selling
// price of its unit of the smallest conversion, 0 without one. Units that
// share that conversion take the lowest id, so the kept key is the same on
// every recount (the list does not read it for such products).
inline constexpr std::string_view kProductListPriceKey =
    "COALESCE((SELECT sp.harga_jual FROM data_produk_satuan sp WHERE sp.id_produk = p.id_produk AND sp.konversi IS "
    "NOT NULL ORDER BY sp.konversi, sp.id LIMIT 1), 0)";

}  // namespace orven::db
