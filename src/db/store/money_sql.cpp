// The engine's SUM on every connection of the program, made one that never
// stops a statement: SQLite's own answers "integer overflow" once a sum of
// whole numbers passes 64 bits, which rows each within their bound reach.

#include <sqlite3.h>

#include <cstring>

#include "db/store/money.h"

namespace orven::db {
namespace {

// What a sum has seen so far; SQLite zeroes it on its first use. Its memory
// is aligned for 8 bytes only, so the 128-bit sum is kept as bytes.
struct SumState {
  unsigned char whole[sizeof(WideInt)];  // the exact sum of the whole numbers
  double real;                           // the sum of every value as a real, once one is no whole number
  std::int64_t count;
  bool any_real;
};

WideInt whole_of(const SumState& s) {
  WideInt v;
  std::memcpy(&v, s.whole, sizeof v);
  return v;
}

void sum_add(sqlite3_context* ctx, sqlite3_value* value, int sign) {
  auto* s = static_cast<SumState*>(sqlite3_aggregate_context(ctx, sizeof(SumState)));
  if (s == nullptr) return sqlite3_result_error_nomem(ctx);
  int type = sqlite3_value_numeric_type(value);
  if (type == SQLITE_NULL) return;
  s->count += sign;
  s->real += sign * sqlite3_value_double(value);
  if (type == SQLITE_INTEGER) {
    WideInt whole = whole_of(*s) + sign * WideInt{sqlite3_value_int64(value)};
    std::memcpy(s->whole, &whole, sizeof whole);
  } else {
    s->any_real = true;
  }
}

void sum_step(sqlite3_context* ctx, int, sqlite3_value** args) { sum_add(ctx, args[0], 1); }
void sum_inverse(sqlite3_context* ctx, int, sqlite3_value** args) { sum_add(ctx, args[0], -1); }

// As SQLite's SUM answers: NULL over no value, a real once a value was no
// whole number, else the whole sum, here saturated at the 64-bit limits.
void sum_answer(sqlite3_context* ctx) {
  auto* s = static_cast<SumState*>(sqlite3_aggregate_context(ctx, 0));
  if (s == nullptr || s->count == 0) return sqlite3_result_null(ctx);
  if (s->any_real) return sqlite3_result_double(ctx, s->real);
  sqlite3_result_int64(ctx, saturate(whole_of(*s)));
}

}  // namespace

void install_saturating_sum(sqlite3* db) {
  sqlite3_create_window_function(db, "sum", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr, sum_step,
                                 sum_answer, sum_answer, sum_inverse, nullptr);
}

}  // namespace orven::db
