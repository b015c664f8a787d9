// The product reads on a shop of 300,000 products: the list's default page,
// each sort key, a far page, the name-fragment and barcode searches, a
// category, the code owner lookup, the code generator and a page of the price
// history, and the label screen's unit search. Figures only.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "bench_support/shop.h"
#include "db/label.h"
#include "db/produk.h"
#include "db/riwayat_harga.h"
#include "db/schema.h"

namespace {

using orven::bench::GeneratedShop;
using orven::db::Db;

// ORVEN_BENCH_SHOP names a folder holding the five-year shop of the report
// (made there when missing): the list is then timed at a large shop's size.
GeneratedShop& shop() {
  static auto* s = [] {
    const char* folder = std::getenv("ORVEN_BENCH_SHOP");
    if (!folder || !*folder) return new GeneratedShop(orven::bench::ShopPlan{});
    auto* kept = new GeneratedShop(orven::bench::large_shop_plan(5), folder);
    // A start, as the program's own: the derived data a kept file lacks.
    auto ready = orven::db::init_database(kept->app());
    if (!ready) throw std::runtime_error(ready.error());
    return kept;
  }();
  return *s;
}

// One connection per benchmark, as one command would hold it.
Db& connection() {
  static thread_local std::unique_ptr<Db> db;
  if (!db) db = std::make_unique<Db>(shop().open());
  return *db;
}

orven::db::ProdukListRequest list_request() {
  orven::db::ProdukListRequest r;
  r.page = 1;
  r.limit = 250;
  r.sort_field = "nama_produk";
  r.sort_dir = "asc";
  return r;
}

void run_list(benchmark::State& state, const orven::db::ProdukListRequest& request) {
  Db& db = connection();
  std::size_t rows = 0;
  for (auto _ : state) {
    auto page = orven::db::get_products_paginated(db, request);
    rows = page.data.size();
    benchmark::DoNotOptimize(page.filtered);
  }
  state.counters["rows"] = static_cast<double>(rows);
}

void BM_ListDefaultPage(benchmark::State& state) { run_list(state, list_request()); }
BENCHMARK(BM_ListDefaultPage)->Unit(benchmark::kMillisecond);

void BM_ListSortedBy(benchmark::State& state) {
  static const char* kKeys[] = {"nama_produk", "kode_produk", "nama_kategori", "harga_jual", "stok_dasar"};
  auto request = list_request();
  request.sort_field = kKeys[state.range(0)];
  request.sort_dir = state.range(1) ? "desc" : "asc";
  state.SetLabel(request.sort_field + " " + request.sort_dir);
  run_list(state, request);
}
BENCHMARK(BM_ListSortedBy)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})->Unit(benchmark::kMillisecond);

// Page 1101 of 250 rows: past most of the active products in each order.
void BM_ListFarPage(benchmark::State& state) {
  static const char* kKeys[] = {"nama_produk", "kode_produk", "nama_kategori", "harga_jual", "stok_dasar"};
  auto request = list_request();
  request.page = 1'101;
  request.sort_field = kKeys[state.range(0)];
  state.SetLabel(request.sort_field);
  run_list(state, request);
}
BENCHMARK(BM_ListFarPage)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

void BM_ListSearchNameFragment(benchmark::State& state) {
  auto request = list_request();
  request.search = GeneratedShop::kNameFragment;
  run_list(state, request);
}
BENCHMARK(BM_ListSearchNameFragment)->Unit(benchmark::kMillisecond);

void BM_ListSearchBarcode(benchmark::State& state) {
  auto request = list_request();
  request.search = shop().barcodes().at(shop().barcodes().size() / 2);
  run_list(state, request);
}
BENCHMARK(BM_ListSearchBarcode)->Unit(benchmark::kMillisecond);

void BM_ListCategory(benchmark::State& state) {
  auto request = list_request();
  request.kategori = shop().category();
  run_list(state, request);
}
BENCHMARK(BM_ListCategory)->Unit(benchmark::kMillisecond);

void BM_FindCodeOwner(benchmark::State& state) {
  Db& db = connection();
  const auto& barcodes = shop().barcodes();
  const auto& codes = shop().codes();
  std::size_t i = 0;
  for (auto _ : state) {
    // Alternately a unit barcode and a product code, in another letter case.
    bool barcode = i % 2 == 0;
    const std::string& text = barcode ? barcodes[i % barcodes.size()] : codes[i % codes.size()];
    benchmark::DoNotOptimize(orven::db::find_code_owner(db, barcode ? text : "prd" + text.substr(3), 0));
    ++i;
  }
}
BENCHMARK(BM_FindCodeOwner)->Unit(benchmark::kMicrosecond);

void BM_GenerateProductCode(benchmark::State& state) {
  Db& db = connection();
  for (auto _ : state) benchmark::DoNotOptimize(orven::db::generate_product_code(db).ok());
}
BENCHMARK(BM_GenerateProductCode)->Unit(benchmark::kMillisecond);

void BM_PriceHistoryPage(benchmark::State& state) {
  Db& db = connection();
  orven::db::RiwayatHargaFilter filter;
  filter.date_start = state.range(0) ? "2025-06-01" : shop().history_start();
  filter.date_end = state.range(0) ? "2025-06-30" : shop().history_end();
  filter.page = 1;
  filter.limit = 25;
  state.SetLabel(state.range(0) ? "one month" : "one year");
  std::int64_t total = 0;
  for (auto _ : state) {
    auto page = orven::db::riwayat_harga(db, GeneratedShop::kAdmin, filter);
    total = page ? page->total : -1;
  }
  state.counters["total"] = static_cast<double>(total);
}
BENCHMARK(BM_PriceHistoryPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The label screen's contains search reads every unit; its joins use keys.
void BM_LabelRowsSearch(benchmark::State& state) {
  Db& db = connection();
  orven::db::LabelRowsRequest request{{}, GeneratedShop::kNameFragment};
  std::size_t rows = 0;
  for (auto _ : state) rows = orven::db::read_label_rows(db, request).size();
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_LabelRowsSearch)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  shop();  // built before the clock starts
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
