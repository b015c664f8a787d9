#pragma once
// The generated shop's loyalty points: a reward catalogue and the members'
// point history, booked through the program's own point writers with the
// program's clock set to the moment of each booking.

#include <cstdint>

#include "db/store/database.h"

namespace orven::bench {

// Sets the points to never expire, saves a catalogue of rewards, credits each member sale of 2025 still
// standing with its points at the moment of the sale, and at each month's
// close lets about one member in six exchange points for a reward (the
// writer refuses a member short of points or a reward out of stock). Draws
// from a random stream of its own made from `seed`; leaves the program's
// clock as it found it. Throws std::runtime_error when a writer fails.
void write_point_history(db::Db& db, std::uint64_t seed);

}  // namespace orven::bench
