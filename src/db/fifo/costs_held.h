#pragma once
// The costs the FIFO check holds to the records they were priced from.

#include <cstdint>
#include <set>

#include "db/store/database.h"

namespace orven::db {

// The products of every sale line, return line or purchase layer whose cost
// its own records (its slices, its movement, its buying price) no longer
// hold: a rebuild from the history would price them again.
std::set<std::int64_t> products_with_costs_off_their_records(Db& db);

// How the sales' lines, slices and stock-outs are paired: in the order they
// are stored (falling back to the next when a file stores them otherwise), or
// through each side's index on its document.
enum class SalesPairing { InStoredOrder, ByDocument };
// The products of the sale lines alone, paired as asked: both give the same.
std::set<std::int64_t> products_with_sale_costs_off_their_records(Db& db, SalesPairing pairing);

}  // namespace orven::db
