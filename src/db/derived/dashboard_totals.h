#pragma once
// The dashboard's sales kept per month (dasbor_bulan) and per product and
// month (dasbor_produk_bulan), so its months list, a year's revenue by month
// and a month's best sellers read one row per month or per product sold
// instead of every sale and line. Triggers on the sales and their lines keep
// them in the writer's own transaction, whoever writes. A month is the one
// strftime('%Y-%m', created_at) gives, which for a year of four digits is
// exactly the sales whose DATE(created_at) falls in that month.
//
// Each total is kept exact (32-bit halves, money.h) beside what proves it
// equal to the floating sum SQLite's TOTAL makes of the records: the count
// of values that are no whole number within ±2^53 and the sum of the
// others' magnitudes. While those are 0 and at most 2^53, every partial sum
// is exact in a double, so the total is the records' TOTAL in any order;
// otherwise the reader sums the records.

#include <string>

#include "db/derived/derived_data.h"
#include "db/store/database.h"

namespace orven::db {

// The derived piece: its table, triggers, fill and pause.
DerivedPiece dashboard_totals_piece();

// True when the totals are made and kept (not paused for a bulk rewrite).
// Throws DbError.
bool dashboard_totals_kept(Db& db);

// The columns of a month row (alias m) and a product-month row (alias k).
// The exact total of a sale's total_harga, of a line's quantity in the base
// unit and of its price times quantity: an INTEGER while it fits 64 bits.
std::string dashboard_month_revenue_sql(std::string_view alias);
std::string dashboard_product_sold_sql(std::string_view alias);
std::string dashboard_product_turnover_sql(std::string_view alias);
// 1 when the month's sale totals (alias m) equal the records' floating sums,
// and when its lines' totals do.
std::string dashboard_month_revenue_exact_sql(std::string_view alias);
std::string dashboard_month_lines_exact_sql(std::string_view alias);

}  // namespace orven::db
