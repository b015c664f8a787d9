// Where a page of a list starts.

#include <limits>

#include "db/store/page_offset.h"

namespace orven::db {

std::int64_t page_offset(std::int64_t page, std::int64_t limit) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  std::int64_t offset = 0;
  if (page != kMin && !__builtin_mul_overflow(page - 1, limit, &offset)) return offset;
  if (limit == 0) return 0;
  // Out of range: the sign of the true product decides which end it sticks to.
  return (page < 1) != (limit < 0) ? kMin : kMax;
}

}  // namespace orven::db
