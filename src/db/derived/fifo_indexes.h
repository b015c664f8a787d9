#pragma once
// Indexes that keep the FIFO cost report's inventory part quick on a large
// shop. Indexes only: SQLite keeps them itself.

#include "db/derived/derived_data.h"

namespace orven::db {

void ensure_fifo_indexes(Db& db);

inline constexpr DerivedPiece kFifoIndexesPiece{"fifo_indexes", ensure_fifo_indexes, nullptr};

}  // namespace orven::db
