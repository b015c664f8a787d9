#pragma once
// A product's stored stock level, data_produk.stok_dasar: read and moved by
// every area that moves stock, below all of them.

#include <cstdint>
#include <optional>

#include "db/store/database.h"

namespace orven::db {

// The stored stock (NULL read as 0), or nullopt when the product row does not
// exist. Throws DbError.
std::optional<std::int64_t> read_base_stock(Db& db, std::int64_t id_produk);

// Adds delta (negative to lower) to the stock and renews updated_at; a missing
// product changes nothing. Throws DbError.
void add_base_stock(Db& db, std::int64_t id_produk, std::int64_t delta);

}  // namespace orven::db
