#pragma once
// Each product's stock movements summed (every quantity in and every quantity
// out), kept so that the stock consistency check is one seek per product
// instead of a sum over its whole history.

#include <string>

#include "db/derived/kept_sums.h"

namespace orven::db {

// The piece's steps for the derived-data list.
void ensure_stock_movement_totals(Db& db);
void refill_stock_movement_totals(Db& db);
void clear_stock_movement_totals(Db& db);

// Product p's quantities in and out, each an INTEGER, 0 without movements, for
// a statement that joins the kept totals as
// "LEFT JOIN mutasi_stok_produk t ON t.id_produk = p.id_produk".
std::string stock_in_total_sql();
std::string stock_out_total_sql();

}  // namespace orven::db
