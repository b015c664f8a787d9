#pragma once
// Values bound to the "?" placeholders of SQL built at run time from fixed
// fragments: a condition builder answers its text and these, in order.

#include <fmt/format.h>

#include <cstdint>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "db/database.h"
#include "db/unicode_text.h"

namespace orven::db {

using SqlValue = std::variant<std::int64_t, std::string>;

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

// The two result columns of a sum that cannot fail: SQLite's SUM stops the
// statement with "integer overflow" past 64 bits, so the expression's high and
// low 32-bit halves are summed apart (each fits in 64 bits for any realistic
// row count) and read_saturating_sum joins them.
inline std::string saturating_sum_sql(std::string_view expr) {
  return fmt::format("COALESCE(SUM(({0}) >> 32), 0), COALESCE(SUM(({0}) & 4294967295), 0)", expr);
}

// The sum of the two columns saturating_sum_sql made, starting at `col`,
// saturated at the signed 64-bit limits.
inline std::int64_t read_saturating_sum(const Query& q, int col) {
  __extension__ using Wide = __int128;
  Wide sum = Wide{q.int64(col)} * 4294967296 + q.int64(col + 1);
  if (sum > std::numeric_limits<std::int64_t>::max()) return std::numeric_limits<std::int64_t>::max();
  if (sum < std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(sum);
}

}  // namespace orven::db
