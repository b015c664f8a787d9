#pragma once
// The generated shop's back office, written through the program's own writers
// once everything else is in: the settings row, the promotions, the bills'
// payments and the loyalty points.

#include <cstdint>

#include "db/store/database.h"

namespace orven::bench {

// Writes them for a shop of `years` years ending with 2025 and `products`
// products, as `admin`, each from a random stream of its own made from
// `seed`. Throws std::runtime_error when a writer refuses one.
void write_back_office(db::Db& db, int years, std::int64_t products, std::uint64_t seed, std::int64_t admin);

}  // namespace orven::bench
