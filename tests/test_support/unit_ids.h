#pragma once
// Unit ids the product fixtures give every product: its base piece and a box.

#include <cstdint>

namespace orven::test {

inline constexpr std::int64_t kPcs = 1;
inline constexpr std::int64_t kBox = 2;

}  // namespace orven::test
