// The journal's sums over all history before a day, for the balances up to a
// day (the trial balance, the balance sheet, a ledger's opening): the sales'
// cost, the one leg that would read every sale line ever made, and the sales'
// own amounts, which would read every sale ever made, come from the kept day
// totals whenever they hold them exactly as the records give them.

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

// The sales' own legs before the day, or none where each sale must be read:
// the kept totals give every sale's total, and only the credit sales (a few,
// through their index) are read for what they take apart from cash.
std::optional<SaleTotalSums> kept_sale_totals_before(Db& db, std::string_view day) {
  if (!sales_by_day_keeps_sale_totals_before(db, day)) return std::nullopt;
  static const std::string kept =
      "SELECT " + saturating_sum_sql("h.total_harga") + " FROM penjualan_harian h WHERE h.hari < ?1";
  static const std::string credit = credit_sale_totals_before_sql();
  Query all = db.query(kept);
  all.bind_all(std::string(day));
  if (!all.step()) return std::nullopt;
  WideInt total = read_wide_sum(all, 0);
  Query q = db.query(credit);
  q.bind_all(std::string(day));
  if (!q.step()) return std::nullopt;
  WideInt credit_cash = read_wide_sum(q, 0);
  WideInt credit_total = read_wide_sum(q, 2);
  WideInt credit_part = read_wide_sum(q, 4);
  // Every total is a whole number of at least 0, so the sales not on credit
  // took in cash what the kept totals hold beyond the credit sales' totals.
  return SaleTotalSums{total - credit_total + credit_cash, credit_part, total};
}

}  // namespace

namespace {

Result<std::vector<AkunJumlah>> sum_before(Db& db, std::string_view day, const Akun* only) {
  bool fifo = is_fifo_active(db);
  std::optional<WideInt> cost;
  std::optional<SaleTotalSums> totals;
  const SaleSumsNeeded needed = sale_sums_needed(only);
  ORVEN_CHECK(db_errors_as_failure([&]() -> Status {
    if (needed.cost) cost = kept_sale_cost_before(db, fifo, day);
    if (needed.totals) totals = kept_sale_totals_before(db, day);
    return ok();
  }));
  return sum_journal_legs_before(db, fifo, day, cost, totals, only);
}

}  // namespace

Result<std::vector<AkunJumlah>> sum_journal_before(Db& db, std::string_view day) {
  return sum_before(db, day, nullptr);
}

Result<AkunJumlah> sum_account_before(Db& db, const Akun& akun, std::string_view day) {
  ORVEN_TRY(std::vector<AkunJumlah> all, sum_before(db, day, &akun));
  for (const AkunJumlah& a : all) {
    if (a.akun->kode == akun.kode) return a;
  }
  return AkunJumlah{&akun};
}

}  // namespace orven::db
