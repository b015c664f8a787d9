#pragma once
// The sales of each day kept as totals (penjualan_harian), so a report of a
// period without a cashier, member or line filter reads one row per day
// instead of every sale and line of the period. Triggers on the sales and
// their lines keep the totals in the writer's own transaction, whoever
// writes: the checkout, the edit, the void, the FIFO costing and any direct
// write alike.

#include <string>
#include <string_view>
#include <vector>

#include "db/derived/derived_data.h"
#include "db/store/database.h"

namespace orven::db {

// The derived piece that makes the table and its triggers and fills it.
DerivedPiece sales_by_day_piece();

// Holds the triggers still for a bulk rewrite in the caller's transaction;
// refill_sales_by_day ends the hold. False, holding nothing, on a file that
// has no day totals yet (a schema step runs before the derived pieces).
// Throws DbError.
bool hold_sales_by_day(Db& db);

// Recomputes every day's totals from the records and ends a hold, in a
// savepoint of the caller's transaction. A day whose recount is no whole
// number (summed past 64 bits) or passes kMaxRupiah is held on its own and
// logged; a recount that cannot be made at all is rolled back and logged, and
// every day stays held. Throws DbError only for the savepoint itself.
void refill_sales_by_day(Db& db);

// True while every day's totals are held (a bulk writer's hold, or a recount
// that could not be made).
bool sales_by_day_held(Db& db);

// True when a day from start to end (dates, trimmed) is held, or every day
// is: the reports of that range read the records. Throws DbError.
bool sales_by_day_held_between(Db& db, std::string_view start, std::string_view end);

// True when the kept totals of the days before `day` (compared as text, any
// edge) hold, day by day, the cost that the sales' own lines give each sale
// "selesai", none of them below 0: nothing is held there, and no sale line,
// unit price or sale status is one that the two would count apart (see
// kSalesByDayOddLine). False on a file that has no day totals yet. Throws
// DbError.
bool sales_by_day_keeps_sale_costs_before(Db& db, std::string_view day);

// True when the kept totals of the days before `day` hold, day by day, the
// total of the sales "selesai", each at least 0 and a whole number: nothing
// is held there, and no sale status or total is one that the journal's sales
// legs would count apart (see kSalesByDayOddTotal). False on a file that has
// no day totals yet. Throws DbError.
bool sales_by_day_keeps_sale_totals_before(Db& db, std::string_view day);

// True when the totals of the sale's day are kept, so the day bound holds
// for its postings: false while every day or that day is held, or when
// nothing is kept yet. Throws DbError.
bool sales_by_day_bounded(Db& db, std::string_view id_penjualan);

// Which kept totals of a day a check reads: those its sale lines add (costs
// and subtotals), or every one (the sale headers' amounts and counts too).
enum class DayTotals { Lines, All };

// False when a kept total of the sale's day is no whole number or its money
// passes kMaxRupiah either way: the posting that made it is refused. True
// when nothing is kept for the day. Held totals are not kept up, so a posting
// asks this only when sales_by_day_bounded is true, once per posting rather
// than per line. Throws DbError.
bool sales_by_day_within_bound(Db& db, std::string_view id_penjualan, DayTotals which);

// After a posting that only lowers the day's sales (a void), which is never
// refused by the day bound: the sale's day is held on its own when one of
// its kept totals (the voided sales' sum) has passed the bound. Throws
// DbError.
void hold_sales_day_past_bound(Db& db, std::string_view id_penjualan);

// The condition on penjualan_harian or penjualan_harian_harga (named alias)
// that selects exactly the sales whose created_at lies between
// "start 00:00:00" and "end 23:59:59" as text, bound to ?first (start date)
// and ?first+1 (end date).
std::string sales_by_day_range_sql(std::string_view alias, int first);

// Every statement the day totals run, expanded, under a name: the triggers,
// the recount and the checks of the bound. For review, and for the test that
// pins their text.
struct NamedStatement {
  std::string name;
  std::string sql;
};
std::vector<NamedStatement> sales_by_day_statements();

}  // namespace orven::db
