// The journal's sums over all history before a day, for the balances up to a
// day (the trial balance, the balance sheet, a ledger's opening): the sales'
// cost, the one leg that would read every sale line ever made, comes from the
// kept day totals whenever they hold it exactly as the lines give it.

#include "db/akuntansi.h"
#include "db/derived/sales_by_day.h"
#include "db/fifo.h"
#include "db/laporan.h"
#include "db/store/money.h"

namespace orven::db {
namespace {

// The kept sales' cost before the day, or none where the journal's own
// costing must be read: the kept totals do not hold it there, or its sum
// passes 64 bits (where a sale's cost would saturate in the journal).
std::optional<WideInt> kept_sale_cost_before(Db& db, bool fifo, std::string_view day) {
  if (!sales_by_day_keeps_sale_costs_before(db, day)) return std::nullopt;
  Query q = db.query_uncached(day_totals_cost_before_sql(fifo));
  q.bind_all(std::string(day));
  if (!q.step()) return std::nullopt;
  WideInt cost = read_wide_sum(q, 0) + read_wide_sum(q, 5);
  if (cost < 0 || cost != saturate(cost)) return std::nullopt;
  return cost;
}

}  // namespace

Result<std::vector<AkunJumlah>> sum_journal_before(Db& db, std::string_view day) {
  bool fifo = is_fifo_active(db);
  std::optional<WideInt> cost;
  ORVEN_CHECK(db_errors_as_failure([&]() -> Status {
    cost = kept_sale_cost_before(db, fifo, day);
    return ok();
  }));
  return sum_journal_legs_before(db, fifo, day, cost);
}

}  // namespace orven::db
