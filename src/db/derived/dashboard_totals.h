#pragma once
// The dashboard's sales kept per month (dasbor_bulan) and per day and cashier
// (dasbor_hari), so its months list, a year's revenue by month and the sales
// of a period read one row per month or day instead of every sale. Triggers
// on the sales keep them in the writer's own transaction, whoever writes. A month is the one
// strftime('%Y-%m', created_at) gives, which for a year of four digits is
// exactly the sales whose DATE(created_at) falls in that month.
//
// Each total is kept exact (32-bit halves, money.h) beside what proves it
// equal to the floating sum SQLite's TOTAL makes of the records: the count
// of values that are no whole number within ±2^53 and the sum of the
// others' magnitudes. While those are 0 and at most 2^53, every partial sum
// is exact in a double, so the total is the records' TOTAL in any order;
// otherwise the reader sums the records.

#include <cstdint>
#include <string>

#include "db/derived/derived_data.h"
#include "db/store/database.h"

namespace orven::db {

// The largest magnitude every partial sum of whole numbers may reach and
// still be exact in a double: 2^53.
inline constexpr std::int64_t kDashboardExactLimit = 9'007'199'254'740'992;

// The derived piece: its table, triggers, fill and pause.
DerivedPiece dashboard_totals_piece();

// True when the totals are made and kept (not paused for a bulk rewrite).
// Throws DbError.
bool dashboard_totals_kept(Db& db);

// The columns of a month or day row (alias m or d): the exact total of the
// sales' total_harga and of the magnitudes of those that are whole, an
// INTEGER while it fits 64 bits. A day row, kept per DATE(created_at) and
// cashier, also holds the count of its sales (jumlah_transaksi) and of the
// amounts that are not whole (harga_lain).
std::string dashboard_revenue_sql(std::string_view alias);
std::string dashboard_revenue_magnitude_sql(std::string_view alias);
// 1 when the month's sale totals (alias m) equal the records' floating sums.
// A period of days is exact when its amounts not whole are none and its
// magnitudes sum to at most kDashboardExactLimit.
std::string dashboard_month_revenue_exact_sql(std::string_view alias);

}  // namespace orven::db
