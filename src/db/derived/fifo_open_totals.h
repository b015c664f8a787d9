#pragma once
// Each product's FIFO layers summed (the quantity and the value left), kept
// so that the FIFO cost report's inventory part is one seek per product
// instead of a sum over its layers. Spent layers (both remainders zero) add
// nothing to either sum.

#include <string>
#include <string_view>

#include "db/derived/kept_sums.h"

namespace orven::db {

// The piece's steps for the derived-data list.
void ensure_fifo_open_totals(Db& db);
void refill_fifo_open_totals(Db& db);
void clear_fifo_open_totals(Db& db);
// The partial index the report summed the open layers from before.
inline constexpr std::string_view kFifoOpenTotalsRetired[] = {"idx_fifo_sisa_terbuka"};

// Product p's open layers, 0 without layers, for a statement that joins the
// kept totals as "LEFT JOIN sisa_fifo_produk t ON t.id_produk = p.id_produk":
// the quantity (an INTEGER) and the value (one column for
// read_saturating_total).
std::string fifo_open_quantity_sql();
std::string fifo_open_value_sql();

}  // namespace orven::db
