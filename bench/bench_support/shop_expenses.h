#pragma once
// The generated shop's running costs, booked through the program's own
// expense writer, as an owner keeps them in the expense screen.

#include <cstdint>

#include "db/store/database.h"

namespace orven::bench {

// Books `years` years of costs ending with 2025 as `admin`: each month its
// rent, bills, levy and wages, and on about two days a week a small cost
// (transport, supplies, sundries); about one in forty is voided with a reason.
// Draws from a random stream of its own made from `seed`, so the rest of the
// shop is the same with or without them. Throws std::runtime_error when the
// writer refuses one.
void write_shop_expenses(db::Db& db, int years, std::uint64_t seed, std::int64_t admin);

}  // namespace orven::bench
