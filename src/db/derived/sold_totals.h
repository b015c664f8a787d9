#pragma once
// Each product's quantity sold over all time (every line of a sale that is
// not voided, as sold, bonus lines included; returns do not count), kept so
// that the cashier's best sellers are an index walk instead of a sum over the
// whole sales history. The sale postings move it in their own transactions.

#include <string_view>

#include "db/store/database.h"

namespace orven::db {

// Makes the table and its index where missing, filled from the records when
// the table is new. Throws DbError.
void ensure_sold_totals(Db& db);

// Recomputes every product's total from the records. Throws DbError.
void refill_sold_totals(Db& db);

// Adds the lines of this sale to their products' totals when the sale counts
// (its status is not 'void'); after its lines are written. Throws DbError.
void add_sale_to_sold_totals(Db& db, std::string_view id_penjualan);

// Takes the lines of this sale off their products' totals when the sale
// counts; before its lines are deleted or the sale is voided. Throws DbError.
void take_sale_from_sold_totals(Db& db, std::string_view id_penjualan);

}  // namespace orven::db
