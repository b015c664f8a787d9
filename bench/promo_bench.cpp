// The promotion form's product search on a shop of 300,000 products: a word
// inside many names (every product read once, only the matches sorted), a
// unit barcode (one product, found through its unit), a text nothing matches
// and the empty search (the name index walked to the twentieth); each beside
// the bare product walk.

#include <benchmark/benchmark.h>

#include <memory>

#include "bench_support/shop.h"
#include "db/promo.h"

namespace {

using orven::bench::GeneratedShop;
using orven::db::Db;

GeneratedShop& shop() {
  static auto* s = new GeneratedShop(orven::bench::ShopPlan{});
  return *s;
}

Db& connection() {
  static thread_local std::unique_ptr<Db> db;
  if (!db) db = std::make_unique<Db>(shop().open());
  return *db;
}

void BM_SearchNameFragment(benchmark::State& state) {
  Db& db = connection();
  for (auto _ : state) benchmark::DoNotOptimize(orven::db::search_promo_products(db, GeneratedShop::kNameFragment));
}
BENCHMARK(BM_SearchNameFragment)->Unit(benchmark::kMillisecond);

void BM_SearchBarcode(benchmark::State& state) {
  Db& db = connection();
  const auto& barcodes = shop().barcodes();
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(orven::db::search_promo_products(db, barcodes[i++ % barcodes.size()]));
}
BENCHMARK(BM_SearchBarcode)->Unit(benchmark::kMillisecond);

void BM_SearchNoMatch(benchmark::State& state) {
  Db& db = connection();
  for (auto _ : state) benchmark::DoNotOptimize(orven::db::search_promo_products(db, "zzqqxx"));
}
BENCHMARK(BM_SearchNoMatch)->Unit(benchmark::kMillisecond);

void BM_SearchEmpty(benchmark::State& state) {
  Db& db = connection();
  for (auto _ : state) benchmark::DoNotOptimize(orven::db::search_promo_products(db, ""));
}
BENCHMARK(BM_SearchEmpty)->Unit(benchmark::kMillisecond);

// What any substring search pays at least: every active product's name once.
void BM_BareNameScan(benchmark::State& state) {
  Db& db = connection();
  for (auto _ : state) {
    auto q = db.query("SELECT COUNT(*) FROM data_produk WHERE is_active = 1 AND nama_produk LIKE '%zzqqxx%'");
    benchmark::DoNotOptimize(q.single_int64());
  }
}
BENCHMARK(BM_BareNameScan)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
