// The kept totals of the FIFO layers (see fifo_open_totals.h).

#include "db/derived/fifo_open_totals.h"

namespace orven::db {
namespace {

// Both sums read the same source, so one set of three triggers moves them together and a refill
// needs a single grouped query.
constexpr KeptSum kFifoOpenSums[] = {
    {"jumlah", "stok_batch_fifo", "jumlah_sisa"},
    {"nilai", "stok_batch_fifo", "nilai_sisa"},
};
constexpr KeptSums kFifoOpenTotals{"sisa_fifo_produk", "sisa_fifo_jeda", "id_produk", kFifoOpenSums};

}  // namespace

void ensure_fifo_open_totals(Db& db) { ensure_kept_sums(db, kFifoOpenTotals); }

void refill_fifo_open_totals(Db& db) { refill_kept_sums(db, kFifoOpenTotals); }

void clear_fifo_open_totals(Db& db) { clear_kept_sums(db, kFifoOpenTotals); }

// The alias t is fixed here; the joining statement must use it.
std::string fifo_open_quantity_sql() { return kept_sum_integer_sql("t", "jumlah"); }

// Left uncast, unlike the quantity, so a total past 64 bits arrives as a REAL.
std::string fifo_open_value_sql() { return kept_sum_total_sql("t", "nilai"); }

}  // namespace orven::db
