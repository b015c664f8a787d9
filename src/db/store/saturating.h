#pragma once
// Whole numbers that never wrap: sums, differences and products taken in 128
// bits, and the one rule that brings a wide figure back to 64 bits. A figure
// derived from several sums is computed wide from them and saturated only
// where it is answered, so a sum past 64 bits never skews what is derived.

#include <cstdint>
#include <limits>

namespace orven::db {

__extension__ using WideInt = __int128;  // GCC/Clang 128-bit integer

// v clamped to the signed 64-bit limits.
constexpr std::int64_t saturate(WideInt v) {
  if (v > std::numeric_limits<std::int64_t>::max()) return std::numeric_limits<std::int64_t>::max();
  if (v < std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

// a × b saturated at the signed 64-bit limits.
constexpr std::int64_t saturating_mul(std::int64_t a, std::int64_t b) { return saturate(WideInt{a} * b); }
// a + b saturated at the signed 64-bit limits.
constexpr std::int64_t saturating_add(std::int64_t a, std::int64_t b) { return saturate(WideInt{a} + b); }
// a - b saturated at the signed 64-bit limits.
constexpr std::int64_t saturating_sub(std::int64_t a, std::int64_t b) { return saturate(WideInt{a} - b); }

}  // namespace orven::db
