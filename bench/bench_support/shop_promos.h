#pragma once
// The generated shop's promotions, saved through the program's own promotion
// writer as an owner sets them up in the promotion screen.

#include <cstdint>

#include "db/store/database.h"

namespace orven::bench {

// Saves one or two promotions a month over `years` years ending with 2025 as
// `admin`: price cuts (a percentage or an amount off) on one to three of the
// shop's `products`, or buy-so-many-get-one-free, each running a few days to
// three weeks, one in five switched off. Draws from a random stream of its
// own made from `seed`. Throws std::runtime_error when the writer refuses one.
void write_shop_promos(db::Db& db, int years, std::int64_t products, std::uint64_t seed, std::int64_t admin);

}  // namespace orven::bench
