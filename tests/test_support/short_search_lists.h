#pragma once
// Counts every search gram list of a test's scope as shorter or longer than it
// is, and puts the program's own limit back when the scope ends, even when an
// assertion ends the test early: a generated shop's lists are all short, and
// a large shop's common texts have only long ones.

#include <cstdint>

#include "db/derived/product_search.h"

namespace orven::test {

class ShortSearchLists {
 public:
  explicit ShortSearchLists(std::int64_t entries) { db::set_product_search_short_list(entries); }
  ~ShortSearchLists() { db::set_product_search_short_list(db::kProductSearchShortList); }
  ShortSearchLists(const ShortSearchLists&) = delete;
  ShortSearchLists& operator=(const ShortSearchLists&) = delete;
};

}  // namespace orven::test
