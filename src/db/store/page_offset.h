#pragma once
// Where a page of a list starts, for every list that pages.

#include <cstdint>

namespace orven::db {

// (page - 1) * limit, computed wide and saturated to the 64-bit range, so a
// huge page stays past the end and a huge negative one counts as offset 0.
std::int64_t page_offset(std::int64_t page, std::int64_t limit);

}  // namespace orven::db
