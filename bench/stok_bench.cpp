// The stock reads on a shop of 300,000 products and 1,000,000 stock
// movements over a year: a month of the movement log with and without a
// search, the stock list and its picker search, the low-stock list, the card
// of the busiest product and the consistency check. Figures only; the log's
// date test and the list's name order have no index to use, so they show
// what scanning costs at this size.

#include <benchmark/benchmark.h>

#include <memory>

#include "bench_support/shop.h"
#include "db/mutasi.h"
#include "db/stok.h"
#include "db/store/metadata.h"

namespace {

using orven::bench::GeneratedShop;
using orven::db::Db;

constexpr std::int64_t kMovements = 1'000'000;
// One movement in fifty belongs to this product: a busy line of the shop.
constexpr std::int64_t kBusyProduct = 7;

// Movements spread over 2025, half in and half out, each with a source and a
// reference that the search can find; then every stored stock is made to
// agree with its movements, as postings keep it, so the consistency check
// pays for its sums and not for listing the whole shop.
void write_movements(Db& db) {
  db.exec("BEGIN");
  for (const char* table : {"stok_masuk", "stok_keluar"}) {
    db.query_uncached(
          std::string("INSERT INTO ") + table +
          " (id_produk, id_satuan, qty, sumber, no_referensi, tanggal) "
          "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?1) "
          "SELECT CASE WHEN x % 50 = 0 THEN ?2 ELSE 1 + (x * 7919) % (SELECT MAX(id_produk) FROM data_produk) END, "
          "1, 1 + x % 12, CASE x % 4 WHEN 0 THEN 'pembelian' WHEN 1 THEN 'penjualan' WHEN 2 THEN 'penyesuaian' "
          "ELSE 'opname' END, printf('REF-%07d', x), "
          "datetime('2025-01-01', '+' || ((x * 63) % 31536000) || ' seconds') FROM n")
        .bind_all(kMovements / 2, kBusyProduct)
        .run();
  }
  db.exec(
      "UPDATE data_produk SET stok_dasar = "
      "(SELECT COALESCE(SUM(qty), 0) FROM stok_masuk m WHERE m.id_produk = data_produk.id_produk) - "
      "(SELECT COALESCE(SUM(qty), 0) FROM stok_keluar k WHERE k.id_produk = data_produk.id_produk)");
  db.exec("COMMIT");
  orven::db::write_metadata(db, orven::db::kStokMinimumKey, "5");
}

GeneratedShop& shop() {
  static auto* s = [] {
    auto* generated = new GeneratedShop(orven::bench::ShopPlan{});
    Db db = generated->open();
    write_movements(db);
    return generated;
  }();
  return *s;
}

// One connection per benchmark, as one command would hold it.
Db& connection() {
  static thread_local std::unique_ptr<Db> db;
  if (!db) db = std::make_unique<Db>(shop().open());
  return *db;
}

orven::db::MutasiStokRequest month() {
  orven::db::MutasiStokRequest r;
  r.date_start = "2025-06-01";
  r.date_end = "2025-06-30";
  r.page = 1;
  r.limit = 30;
  return r;
}

void run_log(benchmark::State& state, const orven::db::MutasiStokRequest& request) {
  Db& db = connection();
  std::int64_t total = 0;
  for (auto _ : state) {
    auto page = orven::db::list_stock_movements(db, GeneratedShop::kAdmin, request);
    if (!page) state.SkipWithError(page.error().c_str());
    total = page ? page->total : 0;
  }
  state.counters["matching"] = static_cast<double>(total);
}

void BM_LogMonth(benchmark::State& state) { run_log(state, month()); }
BENCHMARK(BM_LogMonth)->Unit(benchmark::kMillisecond);

void BM_LogMonthSearch(benchmark::State& state) {
  auto request = month();
  request.search = GeneratedShop::kNameFragment;
  run_log(state, request);
}
BENCHMARK(BM_LogMonthSearch)->Unit(benchmark::kMillisecond);

void run_list(benchmark::State& state, const orven::db::StokListRequest& request) {
  Db& db = connection();
  std::int64_t total = 0;
  for (auto _ : state) {
    auto page = orven::db::get_stock_list(db, GeneratedShop::kAdmin, request);
    if (!page) state.SkipWithError(page.error().c_str());
    total = page ? page->total : 0;
  }
  state.counters["matching"] = static_cast<double>(total);
}

void BM_StockListFirstPage(benchmark::State& state) { run_list(state, {"", std::nullopt, 1, 50}); }
BENCHMARK(BM_StockListFirstPage)->Unit(benchmark::kMillisecond);

void BM_StockListFarPage(benchmark::State& state) { run_list(state, {"", std::nullopt, 5'000, 50}); }
BENCHMARK(BM_StockListFarPage)->Unit(benchmark::kMillisecond);

// The pickers of the card and the log: ten (or thirty) names for a typed word.
void BM_StockPickerSearch(benchmark::State& state) {
  run_list(state, {GeneratedShop::kNameFragment, std::nullopt, 1, state.range(0)});
}
BENCHMARK(BM_StockPickerSearch)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond);

void BM_LowStock(benchmark::State& state) {
  Db& db = connection();
  std::int64_t total = 0;
  for (auto _ : state) {
    auto result = orven::db::get_low_stock(db, GeneratedShop::kAdmin, 8);
    if (!result) state.SkipWithError(result.error().c_str());
    total = result ? result->total : 0;
  }
  state.counters["matching"] = static_cast<double>(total);
}
BENCHMARK(BM_LowStock)->Unit(benchmark::kMillisecond);

void BM_BusyProductCard(benchmark::State& state) {
  Db& db = connection();
  std::size_t rows = 0;
  for (auto _ : state) {
    auto card = orven::db::load_stock_card(db, GeneratedShop::kAdmin, kBusyProduct, "2025-06-01", "2025-06-30");
    if (!card) state.SkipWithError(card.error().c_str());
    rows = card ? card->rows.size() : 0;
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_BusyProductCard)->Unit(benchmark::kMillisecond);

void BM_ConsistencyCheck(benchmark::State& state) {
  Db& db = connection();
  std::size_t listed = 0;
  for (auto _ : state) listed = orven::db::check_stock_consistency(db).size();
  state.counters["listed"] = static_cast<double>(listed);
}
BENCHMARK(BM_ConsistencyCheck)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
