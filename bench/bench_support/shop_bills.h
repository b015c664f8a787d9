#pragma once
// The payments of the generated shop's bills, booked through the program's
// own payment writer with the days they were paid, as an owner records them
// in the receivables and payables screens.

#include <cstdint>

#include "db/store/database.h"

namespace orven::bench {

// Pays the credit sales and the purchases paid short that the shop holds, as
// `admin`: most bills in one to three instalments by a few weeks after their
// due date, some in part, some left open; none after the last day of 2025.
// Draws from a random stream of its own made from `seed`. Throws
// std::runtime_error when the writer refuses one.
void write_bill_payments(db::Db& db, std::uint64_t seed, std::int64_t admin);

}  // namespace orven::bench
