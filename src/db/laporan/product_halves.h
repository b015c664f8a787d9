#pragma once
// A read of the products' rows split in two halves by the product's id, so
// that two connections on one state of the shop can read it side by side:
// the products whose id is even, and the rest. Every row falls in exactly one
// half (a NULL, text or negative id included), and all the rows of one
// product in the same one.

#include <fmt/format.h>

#include <future>
#include <optional>
#include <string>
#include <string_view>

#include "db/store/database.h"

namespace orven::db {

// The condition keeping the rows (of product id `id`) of the half bound to
// parameter `param`: 1 the even ids, 0 the rest; unbound, every row.
inline std::string product_half_sql(std::string_view id, int param) {
  return fmt::format("(?{1} IS NULL OR (({0} % 2 = 0) IS TRUE) = ?{1})", id, param);
}

// read(db, none) on db alone; or read(db, true) here and read(*half_db,
// false) beside it on a thread of its own, joined before this returns, its
// exception coming out as thrown.
template <class Read>
void read_product_halves(Db& db, Db* half_db, const Read& read) {
  if (half_db == nullptr) return read(db, std::optional<bool>());
  std::future<void> other = std::async(std::launch::async, [&] { read(*half_db, std::optional<bool>(false)); });
  read(db, std::optional<bool>(true));
  other.get();
}

}  // namespace orven::db
