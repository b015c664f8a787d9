// The reports on a large shop: 5,000,000 sale lines over five years (pack
// units, bonus lines, voids, returns, lines without a buying-price snapshot).
// A period's report should cost by the period, not by the years stored: the
// year on the five-year file against the same year on a file holding only it.
// The sales-line page and product breakdown and the profit-and-loss statement
// with its comparison year are measured on the same year. The dashboard is
// asked for a mid-year day of the last year, with its month selected.
// Figures are printed; nothing is asserted.
//
// ORVEN_BENCH_SALES overrides the number of sales of the five years (about
// three lines each) for a quicker run.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "bench_support/shop.h"
#include "db/akuntansi.h"
#include "db/dashboard.h"
#include "db/laporan.h"

namespace orven::bench {
namespace {

int five_year_sales() {
  const char* given = std::getenv("ORVEN_BENCH_SALES");
  return given ? std::atoi(given) : 1'666'667;
}

const GeneratedShop& shop(int years) {
  static std::unique_ptr<GeneratedShop> five;
  static std::unique_ptr<GeneratedShop> one;
  auto& slot = years == 5 ? five : one;
  if (!slot) {
    ShopPlan plan;
    plan.products = 20'000;
    plan.price_changes_per_product = 0;
    plan.sales = years == 5 ? five_year_sales() : five_year_sales() / 5;
    plan.sales_years = years;
    plan.varied_sales = true;
    slot = std::make_unique<GeneratedShop>(plan);
  }
  return *slot;
}

db::LaporanFilter period(const char* start, const char* end) {
  db::LaporanFilter f;
  f.date_start = start;
  f.date_end = end;
  f.status = "selesai";
  return f;
}

void sales_report(benchmark::State& state, int years, db::LaporanFilter f) {
  db::Db db = shop(years).open();
  for (auto _ : state) {
    auto r = db::sales_report(db, GeneratedShop::kAdmin, f, "hari", 1, 20);
    if (!r) state.SkipWithError(r.error().c_str());
    benchmark::DoNotOptimize(r);
  }
}

void BM_SalesReportMonth(benchmark::State& state) { sales_report(state, 5, period("2025-06-01", "2025-06-30")); }
BENCHMARK(BM_SalesReportMonth)->Unit(benchmark::kMillisecond);

void BM_SalesReportYear(benchmark::State& state) { sales_report(state, 5, period("2025-01-01", "2025-12-31")); }
BENCHMARK(BM_SalesReportYear)->Unit(benchmark::kMillisecond);

void BM_SalesReportYearOnAOneYearFile(benchmark::State& state) {
  sales_report(state, 1, period("2025-01-01", "2025-12-31"));
}
BENCHMARK(BM_SalesReportYearOnAOneYearFile)->Unit(benchmark::kMillisecond);

// The sales report screen's one call for a year: figures, the list's first
// page and the chart's per-month recap.
void BM_SalesScreenYear(benchmark::State& state) {
  db::Db db = shop(5).open();
  db::LaporanFilter f = period("2025-01-01", "2025-12-31");
  for (auto _ : state) {
    auto r = db::sales_report(db, GeneratedShop::kAdmin, f, "transaksi", 1, 20, std::string("bulan"));
    if (!r) state.SkipWithError(r.error().c_str());
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_SalesScreenYear)->Unit(benchmark::kMillisecond);

// A year's summary from the kept day totals, beside the same summary read
// from the sales and lines (what every report asked for before).
void summary_year(benchmark::State& state, bool kept) {
  db::Db db = shop(5).open();
  db::LaporanFilter f = period("2025-01-01", "2025-12-31");
  for (auto _ : state) {
    for (bool fifo : {false, true}) {
      auto r = kept ? db::summarize_sales(db, f, fifo) : db::summarize_sales_from_records(db, f, fifo);
      if (!r) state.SkipWithError(r.error().c_str());
      benchmark::DoNotOptimize(r);
    }
  }
}
void BM_SalesSummaryYearBothMethods(benchmark::State& state) { summary_year(state, true); }
BENCHMARK(BM_SalesSummaryYearBothMethods)->Unit(benchmark::kMillisecond);
void BM_SalesSummaryYearBothMethodsFromRecords(benchmark::State& state) { summary_year(state, false); }
BENCHMARK(BM_SalesSummaryYearBothMethodsFromRecords)->Unit(benchmark::kMillisecond);

void BM_SalesReportMonthOfOneCashier(benchmark::State& state) {
  db::LaporanFilter f = period("2025-06-01", "2025-06-30");
  f.id_user = 2;
  f.id_produk = 7;
  sales_report(state, 5, f);
}
BENCHMARK(BM_SalesReportMonthOfOneCashier)->Unit(benchmark::kMillisecond);

void BM_FifoReportMonth(benchmark::State& state) {
  db::Db db = shop(5).open();
  for (auto _ : state) {
    auto r = db::fifo_cost_report(db, GeneratedShop::kAdmin, "2025-06-01", "2025-06-30");
    if (!r) state.SkipWithError(r.error().c_str());
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_FifoReportMonth)->Unit(benchmark::kMillisecond);

// The FIFO report's inventory read: each table once in storage order and
// joined by the program, beside the grouped pass over the layers walked in
// name order and the two correlated sums per product before it.
void BM_FifoInventory(benchmark::State& state) {
  db::Db db = shop(5).open();
  for (auto _ : state) {
    db::FifoStock stock = db::read_fifo_stock(db);
    state.counters["rows"] = static_cast<double>(stock.by_id.size());
  }
}
BENCHMARK(BM_FifoInventory)->Unit(benchmark::kMillisecond);
void inventory_read(benchmark::State& state, std::string_view sql) {
  db::Db db = shop(5).open();
  for (auto _ : state) {
    db::Query q = db.query_uncached(sql);
    std::int64_t rows = 0;
    while (q.step()) ++rows;
    state.counters["rows"] = static_cast<double>(rows);
  }
}
void BM_FifoInventoryGroupedByName(benchmark::State& state) {
  inventory_read(
      state,
      "SELECT p.id_produk, p.kode_produk, p.nama_produk, COALESCE(p.stok_dasar,0),\n"
      "      COALESCE(b.jumlah, 0), COALESCE(b.nilai, 0),\n"
      "      COALESCE((SELECT CAST(COALESCE(ps.harga_beli,0) AS INTEGER) * 1.0 / COALESCE(ps.konversi,1) FROM "
      "data_produk_satuan ps\n"
      "      WHERE ps.id_produk = p.id_produk ORDER BY ps.konversi ASC, ps.id ASC LIMIT 1), 0)\n"
      "      FROM data_produk p\n"
      "      LEFT JOIN (SELECT id_produk, SUM(jumlah_sisa) AS jumlah, SUM(nilai_sisa) AS nilai FROM stok_batch_fifo\n"
      "      GROUP BY id_produk) b ON b.id_produk = p.id_produk\n"
      "      ORDER BY p.nama_produk");
}
BENCHMARK(BM_FifoInventoryGroupedByName)->Unit(benchmark::kMillisecond);
void BM_FifoInventoryCorrelatedSums(benchmark::State& state) {
  inventory_read(
      state,
      "SELECT p.id_produk, p.kode_produk, p.nama_produk, COALESCE(p.stok_dasar,0),\n"
      "      COALESCE((SELECT SUM(b.jumlah_sisa) FROM stok_batch_fifo b WHERE b.id_produk = p.id_produk), 0),\n"
      "      COALESCE((SELECT SUM(b.nilai_sisa) FROM stok_batch_fifo b WHERE b.id_produk = p.id_produk), 0),\n"
      "      COALESCE((SELECT CAST(COALESCE(ps.harga_beli,0) AS INTEGER) * 1.0 / COALESCE(ps.konversi,1) FROM "
      "data_produk_satuan ps\n"
      "      WHERE ps.id_produk = p.id_produk ORDER BY ps.konversi ASC, ps.id ASC LIMIT 1), 0)\n"
      "      FROM data_produk p ORDER BY p.nama_produk");
}
BENCHMARK(BM_FifoInventoryCorrelatedSums)->Unit(benchmark::kMillisecond);

void BM_DetailPageYear(benchmark::State& state) {
  db::Db db = shop(5).open();
  db::LaporanFilter f = period("2025-01-01", "2025-12-31");
  for (auto _ : state) {
    auto r = db::sales_detail_report(db, GeneratedShop::kAdmin, f, "baris", "laba", "desc", 1, 25);
    if (!r) state.SkipWithError(r.error().c_str());
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_DetailPageYear)->Unit(benchmark::kMillisecond);

void BM_DetailProductsYear(benchmark::State& state) {
  db::Db db = shop(5).open();
  db::LaporanFilter f = period("2025-01-01", "2025-12-31");
  for (auto _ : state) {
    auto r = db::sales_detail_report(db, GeneratedShop::kAdmin, f, "produk", "laba", "desc", 1, 25);
    if (!r) state.SkipWithError(r.error().c_str());
    state.counters["groups"] = static_cast<double>(r ? r->total : 0);
  }
}
BENCHMARK(BM_DetailProductsYear)->Unit(benchmark::kMillisecond);

void BM_ProfitLossYearCompared(benchmark::State& state) {
  db::Db db = shop(5).open();
  db::LaporanFilter f = period("2025-01-01", "2025-12-31");
  for (auto _ : state) {
    auto r = db::profit_loss_report(db, GeneratedShop::kAdmin, f, true, true);
    if (!r) state.SkipWithError(r.error().c_str());
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ProfitLossYearCompared)->Unit(benchmark::kMillisecond);

// The accounting journal's page of a month costs by the month; the trial
// balance reads all five years by design.
void BM_JournalPageMonth(benchmark::State& state) {
  db::Db db = shop(5).open();
  for (auto _ : state) {
    auto r = db::get_journal_page(db, GeneratedShop::kAdmin, "2025-06-01", "2025-06-30", "", 1, 100);
    if (!r) state.SkipWithError(r.error().c_str());
    state.counters["rows"] = static_cast<double>(r ? r->total : 0);
  }
}
BENCHMARK(BM_JournalPageMonth)->Unit(benchmark::kMillisecond);

void BM_TrialBalanceFiveYears(benchmark::State& state) {
  db::Db db = shop(5).open();
  for (auto _ : state) {
    auto r = db::get_trial_balance(db, GeneratedShop::kAdmin, "2025-12-31");
    if (!r) state.SkipWithError(r.error().c_str());
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_TrialBalanceFiveYears)->Unit(benchmark::kMillisecond);

void BM_ExportYear(benchmark::State& state) {
  db::Db db = shop(5).open();
  db::ExportLaporanRequest request;
  request.jenis = "penjualan";
  request.filter = period("2025-01-01", "2025-12-31");
  request.path = std::filesystem::temp_directory_path() / "orven-bench-laporan.csv";
  for (auto _ : state) {
    auto r = db::export_laporan(db, GeneratedShop::kAdmin, request);
    if (!r) state.SkipWithError(r.error().c_str());
    state.counters["rows"] = static_cast<double>(r ? r->rows : 0);
  }
  std::filesystem::remove(request.path);
}
BENCHMARK(BM_ExportYear)->Unit(benchmark::kMillisecond);

void BM_DashboardMidYear(benchmark::State& state) {
  db::Db db = shop(5).open();
  using namespace std::chrono;
  const sys_days today{year{2025} / June / 18};
  for (auto _ : state) {
    auto r = db::build_dashboard(db, GeneratedShop::kAdmin, "Admin", "2025-06", today);
    if (!r) state.SkipWithError(r.error().c_str());
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_DashboardMidYear)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orven::bench

BENCHMARK_MAIN();
