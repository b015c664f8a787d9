#pragma once
// Values bound to the "?" placeholders of SQL built at run time from fixed
// fragments: a condition builder answers its text and these, in order.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "db/codec/unicode_text.h"
#include "db/store/database.h"

namespace orven::db {

using SqlValue = std::variant<std::int64_t, std::string, double, Null>;

// Binds the values to ?first, ?first+1, ...
inline void bind_values(Query& q, const std::vector<SqlValue>& values, int first = 1) {
  int index = first;
  for (const SqlValue& v : values) std::visit([&](const auto& x) { q.bind(index++, x); }, v);
}

// The bounds of whole local days from start to end, each date trimmed, to
// compare with stored "%Y-%m-%d %H:%M:%S" times as text, both ends included.
inline std::vector<SqlValue> whole_days(std::string_view start, std::string_view end) {
  return {std::string(trim_white_space(start)) + " 00:00:00", std::string(trim_white_space(end)) + " 23:59:59"};
}

}  // namespace orven::db
