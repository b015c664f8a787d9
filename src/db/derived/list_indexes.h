#pragma once
// Indexes that keep the product and stock lists, the movement log and the
// stock card quick on a large shop. Indexes only: SQLite keeps them itself.

#include "db/derived/derived_data.h"

namespace orven::db {

void ensure_list_indexes(Db& db);

inline constexpr DerivedPiece kListIndexesPiece{"list_indexes", ensure_list_indexes, nullptr};

}  // namespace orven::db
