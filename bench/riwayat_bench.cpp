// The sales history on a shop with a year of about 300,000 sales: the first
// and the last page of a month and of the whole year, newest first, with and
// without a cashier filter, and the summary cards of the same ranges. Figures only.

#include <benchmark/benchmark.h>

#include <memory>

#include "bench_support/shop.h"
#include "db/kasir.h"

namespace {

using orven::bench::GeneratedShop;
using orven::db::Db;

GeneratedShop& shop() {
  static auto* s = [] {
    orven::bench::ShopPlan plan;
    plan.products = 20'000;
    plan.sales = 300'000;
    plan.varied_sales = true;
    return new GeneratedShop(plan);
  }();
  return *s;
}

Db& connection() {
  static thread_local std::unique_ptr<Db> db;
  if (!db) db = std::make_unique<Db>(shop().open());
  return *db;
}

constexpr std::int64_t kPerPage = 100;

struct Range {
  const char* name;
  const char* start;
  const char* end;
};
constexpr Range kRanges[] = {{"month", "2025-06-01", "2025-06-30"}, {"year", "2025-01-01", "2025-12-31"}};

// range(0): month or year; range(1): first (0) or last (1) page; range(2): all cashiers (0) or one (1).
void BM_HistoryPage(benchmark::State& state) {
  Db& db = connection();
  const Range& r = kRanges[state.range(0)];
  orven::db::RiwayatFilter filter{r.start, r.end, std::nullopt, std::nullopt};
  if (state.range(2) == 1) filter.id_user = 2;
  std::int64_t total = orven::db::get_penjualan_paginated(db, filter, "desc", 1, 1).total;
  std::int64_t page = state.range(1) == 0 ? 1 : (total + kPerPage - 1) / kPerPage;
  state.SetLabel(std::string(r.name) + (state.range(1) == 0 ? " first" : " last") +
                 (state.range(2) == 1 ? " one cashier" : ""));
  std::size_t rows = 0;
  for (auto _ : state) rows = orven::db::get_penjualan_paginated(db, filter, "desc", page, kPerPage).data.size();
  state.counters["sales"] = static_cast<double>(total);
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_HistoryPage)->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_HistorySummary(benchmark::State& state) {
  Db& db = connection();
  const Range& r = kRanges[state.range(0)];
  std::optional<std::int64_t> id_user = state.range(1) == 1 ? std::optional<std::int64_t>(2) : std::nullopt;
  state.SetLabel(std::string(r.name) + (id_user ? " one cashier" : ""));
  std::int64_t count = 0;
  for (auto _ : state) count = orven::db::get_penjualan_summary(db, r.start, r.end, id_user).total_transaksi;
  state.counters["sales"] = static_cast<double>(count);
}
BENCHMARK(BM_HistorySummary)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
