#pragma once
// Values bound to the "?" placeholders of SQL built at run time from fixed
// fragments: a condition builder answers its text and these, in order.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "db/database.h"

namespace orven::db {

using SqlValue = std::variant<std::int64_t, std::string>;

// Binds the values to ?first, ?first+1, ...
inline void bind_values(Query& q, const std::vector<SqlValue>& values, int first = 1) {
  int index = first;
  for (const SqlValue& v : values) std::visit([&](const auto& x) { q.bind(index++, x); }, v);
}

}  // namespace orven::db
