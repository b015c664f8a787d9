#pragma once
// Per-key sums of record columns, kept in a table of their own by triggers on
// the records, so that a report reads one row per key instead of summing the
// records each time: every writer of those records moves the sums in its own
// transaction, whatever it is. Each sum is kept as the high and low 32-bit
// halves of its exact total (money.h), so a total past 64 bits saturates
// where it is read, as a sum over the records does.

#include <span>
#include <string>
#include <string_view>

#include "db/store/database.h"

namespace orven::db {

// One kept sum: the column `name` + "_tinggi" / "_rendah" of the kept table
// holds the total of `column` over the rows of `source` with the same key.
struct KeptSum {
  std::string_view name;
  std::string_view source;
  std::string_view column;
};

// A kept table: its name, the key column (named the same in every source),
// its sums, and the table whose row pauses its triggers during a bulk
// rewrite. Trigger names start with the table's name.
struct KeptSums {
  std::string_view table;
  std::string_view pause_table;
  std::string_view key;
  std::span<const KeptSum> sums;
};

// Makes the table and its triggers where missing, counted from the records
// when the table is new or was paused. Throws DbError.
void ensure_kept_sums(Db& db, const KeptSums& kept);

// Counts every sum afresh from the records and lets the triggers run again.
// Throws DbError.
void refill_kept_sums(Db& db, const KeptSums& kept);

// Empties the table and pauses its triggers until the next refill. Throws
// DbError.
void clear_kept_sums(Db& db, const KeptSums& kept);

// The kept sum `name` of the row joined as `alias`, 0 without one: an INTEGER
// saturated at the 64-bit limits.
std::string kept_sum_integer_sql(std::string_view alias, std::string_view name);

// The same as one column for read_saturating_total: an INTEGER while the sum
// fits 64 bits, else a REAL.
std::string kept_sum_total_sql(std::string_view alias, std::string_view name);

}  // namespace orven::db
