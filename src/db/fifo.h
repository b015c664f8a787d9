#pragma once
// FIFO cost layers.

#include <cstdint>

#include "app/result.h"
#include "db/database.h"

namespace orven::db {

struct FifoRebuildCounts {
  std::int64_t batch = 0;
  std::int64_t baris_penjualan = 0;
  std::int64_t produk_disesuaikan = 0;
};

// Rebuilds every cost layer from the stock history, inside the caller's
// transaction. Answers the counts or an error text.
Result<FifoRebuildCounts> rebuild_fifo(Db& db);

}  // namespace orven::db
