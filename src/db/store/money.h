#pragma once
// The bound of every money amount a command takes.

#include <cstdint>

namespace orven::db {

// The largest whole rupiah a command takes: 2^53 − 1, the largest whole
// number the page's JavaScript holds exactly. A larger amount is refused with
// its field's own text, never clamped. A day's kept sales totals stay within
// it too: the posting that would carry one past it is refused. Other sums of
// stored amounts may still pass 64 bits, so reads sum them saturating.
inline constexpr std::int64_t kMaxRupiah = 9'007'199'254'740'991;

}  // namespace orven::db
