// The kept totals of the stock movements (see stock_movement_totals.h).

#include "db/derived/stock_movement_totals.h"

namespace orven::db {
namespace {

// Binds the shared kept-sums helpers to one description: per id_produk, masuk sums qty of
// stok_masuk and keluar sums qty of stok_keluar, and every function below works from it.
constexpr KeptSum kStockMovementSums[] = {
    {"masuk", "stok_masuk", "qty"},
    {"keluar", "stok_keluar", "qty"},
};
constexpr KeptSums kStockMovementTotals{"mutasi_stok_produk", "mutasi_stok_jeda", "id_produk", kStockMovementSums};

}  // namespace

void ensure_stock_movement_totals(Db& db) { ensure_kept_sums(db, kStockMovementTotals); }

void refill_stock_movement_totals(Db& db) { refill_kept_sums(db, kStockMovementTotals); }

void clear_stock_movement_totals(Db& db) { clear_kept_sums(db, kStockMovementTotals); }

// The name passed here is plain text and must match its entry in kStockMovementSums.
std::string stock_in_total_sql() { return kept_sum_integer_sql("t", "masuk"); }

std::string stock_out_total_sql() { return kept_sum_integer_sql("t", "keluar"); }

}  // namespace orven::db
