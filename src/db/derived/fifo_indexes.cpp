#include "db/derived/fifo_indexes.h"

namespace orven::db {
namespace {

// The index is about to be made on a file that carries planner statistics.
constexpr std::string_view kFifoOpenLayersIndexNeedsStatistics =
    "SELECT NOT EXISTS (SELECT 1 FROM main.sqlite_master WHERE type = 'index' AND name = 'idx_fifo_sisa_terbuka') "
    "AND EXISTS (SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND name = 'sqlite_stat1')";

// A product's open layers summed from the index alone. Spent layers (both
// remainders zero) add nothing to either sum, so they stay out of it: the
// index holds about one entry per product instead of every layer ever bought.
// A statement reaches it only by naming the same condition.
constexpr std::string_view kFifoOpenLayersIndex =
    "CREATE INDEX IF NOT EXISTS idx_fifo_sisa_terbuka ON stok_batch_fifo(id_produk, jumlah_sisa, nilai_sisa) "
    "WHERE jumlah_sisa != 0 OR nilai_sisa != 0";

// Beside the other indexes' statistics, one without its own looks worse to
// the planner than the lookup index, whose figures say a few layers per
// product; so a file that carries statistics gets this index's as it is made,
// and later refreshes keep them with the table's. On a file without any, the
// planner's defaults already favour this covering index.
constexpr std::string_view kFifoOpenLayersIndexStatistics = "ANALYZE main.idx_fifo_sisa_terbuka";

}  // namespace

void ensure_fifo_indexes(Db& db) {
  bool needs_statistics = db.query(kFifoOpenLayersIndexNeedsStatistics).single_int64() != 0;
  db.exec(kFifoOpenLayersIndex);
  if (needs_statistics) db.exec(kFifoOpenLayersIndexStatistics);
}

}  // namespace orven::db
