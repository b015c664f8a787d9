#pragma once
// The money rules in one place: the bounds of the amounts a command takes,
// and arithmetic that never wraps, in C++ (sums, differences and products
// taken in 128 bits and saturated) and in SQL (sums that cannot stop a
// statement, products that stay whole numbers). A figure derived from several
// sums is computed wide from them and saturated only where it is answered, so
// a sum past 64 bits never skews what is derived.

#include <fmt/format.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "db/store/database.h"

namespace orven::db {

// ---- Bounds ------------------------------------------------------------------

// The largest whole rupiah a command takes: 2^53 − 1, the largest whole
// number the page's JavaScript holds exactly. A larger amount is refused with
// its field's own text, never clamped. A day's kept sales totals stay within
// it too: the posting that would carry one past it is refused. Other sums of
// stored amounts may still pass 64 bits, so reads sum them saturating.
inline constexpr std::int64_t kMaxRupiah = 9'007'199'254'740'991;

// The largest buying or selling price of a product's unit.
inline constexpr std::int64_t kMaxHarga = 9'999'999'999;

// ---- Whole numbers that never wrap -------------------------------------------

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

// The whole average of an exact total over count items, truncated toward zero
// and saturated; 0 for no items.
constexpr std::int64_t saturating_average(WideInt total, std::int64_t count) {
  return count > 0 ? saturate(total / count) : 0;
}

// ---- Sums in SQL that cannot fail ----------------------------------------------

// Makes SUM on the connection saturate at the 64-bit limits where SQLite's
// own stops the statement with "integer overflow"; every connection the
// program opens has it, so no sum over stored rows can fail a reader. The
// forms below still sum in halves where a figure needs the exact sum past
// 64 bits.
void install_saturating_sum(sqlite3* db);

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

// One INTEGER column holding the sum of the expression saturated at the
// signed 64-bit limits, 0 for no rows: the connection's SUM, which saturates
// (install_saturating_sum), a REAL sum cast as SQLite casts one, to the
// nearest limit past 64 bits. For a sum read as a whole number (money,
// points, quantities, counts), or one a statement goes on reckoning with.
inline std::string saturated_sum_sql(std::string_view expr) {
  return fmt::format("COALESCE(CAST(SUM({}) AS INTEGER), 0)", expr);
}

// The column saturating_total_sql made, saturated at the signed 64-bit limits.
inline std::int64_t read_saturating_total(const Query& q, int col) {
  if (q.storage_class(col) != SQLITE_FLOAT) return q.int64(col);
  return q.real(col) > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// ---- Products in SQL that stay whole numbers ---------------------------------------

// One INTEGER column holding a × b saturated at the signed 64-bit limits, NULL
// when either is NULL. SQLite's * turns a product of whole numbers past 64
// bits into a REAL, which a reader of a whole number refuses and a sum carries
// on, and two figures each within their bound get there (a quantity times a
// price); the CAST brings such a REAL to the nearest limit, as SQLite casts
// one, and leaves a whole product as it is. Every product of figures in SQL
// is written with it (or rounded_product_sql).
inline std::string saturated_product_sql(std::string_view a, std::string_view b) {
  return fmt::format("CAST(({}) * ({}) AS INTEGER)", a, b);
}

// The same of a product with a factor kept as a real (a conversion copied as
// REAL), rounded to the nearest whole number first.
inline std::string rounded_product_sql(std::string_view a, std::string_view b) {
  return fmt::format("CAST(ROUND(({}) * ({})) AS INTEGER)", a, b);
}

// ---- Kept totals that cannot fail ----------------------------------------------

// A kept total holds a value's high and low 32-bit halves in two columns, as
// saturating_sum_sql sums them: each row written adds its halves and each row
// removed takes them off again, exactly, whatever the total has reached.
inline std::string high_half_sql(std::string_view expr) { return fmt::format("(({}) >> 32)", expr); }
inline std::string low_half_sql(std::string_view expr) { return fmt::format("(({}) & 4294967295)", expr); }

// The one column of a kept total's halves, as saturating_total_sql gives the
// sum of the same rows; read_saturating_total reads it.
inline std::string kept_total_sql(std::string_view high, std::string_view low) {
  return fmt::format("({}) * 4294967296 + ({})", high, low);
}

}  // namespace orven::db
