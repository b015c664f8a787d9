#pragma once
// Values bound to the "?" placeholders of SQL built at run time from fixed
// fragments: a condition builder answers its text and these, in order.

#include <fmt/format.h>

#include <cstdint>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "db/codec/unicode_text.h"
#include "db/store/database.h"
#include "db/store/saturating.h"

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

// The exact sum of the two columns saturating_sum_sql made, starting at `col`.
inline WideInt read_wide_sum(const Query& q, int col) { return WideInt{q.int64(col)} * 4294967296 + q.int64(col + 1); }

// The same sum saturated at the signed 64-bit limits.
inline std::int64_t read_saturating_sum(const Query& q, int col) { return saturate(read_wide_sum(q, col)); }

// One column holding the sum of the expression, for a scalar subquery that
// has room for one: an INTEGER while the sum fits 64 bits, else a REAL, as
// SQLite's * and + turn to REAL where SUM would stop the statement. Summed in
// 32-bit halves like saturating_sum_sql; read_saturating_total reads it.
inline std::string saturating_total_sql(std::string_view expr) {
  return fmt::format("SUM(({0}) >> 32) * 4294967296 + SUM(({0}) & 4294967295)", expr);
}

// The column saturating_total_sql made, saturated at the signed 64-bit limits.
inline std::int64_t read_saturating_total(const Query& q, int col) {
  if (q.storage_class(col) != SQLITE_FLOAT) return q.int64(col);
  return q.real(col) > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

}  // namespace orven::db
