// The FIFO engine on a large shop: the rebuild of a long movement history (its
// time and its peak memory), the rebuild of the generated shop of 300,000
// products, and a sale line's consumption across many open layers.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_support/peak_memory.h"
#include "bench_support/shop.h"
#include "bench_support/stock_history.h"
#include "db/fifo.h"
#include "db/schema.h"
#include "db/store/connection.h"

namespace {

namespace fs = std::filesystem;
using orven::db::Db;

fs::path bench_dir() {
  std::string pattern = (fs::temp_directory_path() / "orven-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  return pattern;
}

bool rebuild_once(const orven::platform::OwnPath& file) {
  Db db = Db::open(file);
  orven::db::Transaction txn(db);
  bool ok = orven::db::rebuild_fifo(db).ok();
  txn.rollback();
  return ok;
}

// The rebuild's time per run, and once, in a child process, how far it raises
// resident memory (peak_rebuild_MiB).
void BM_RebuildFifo(benchmark::State& state) {
  fs::path dir = bench_dir();
  // The bench's folder taken as the data folder, the only place a file is opened.
  orven::platform::OwnPath file = orven::db::get_db_path(orven::AppHandle{dir});
  {
    Db db = Db::open(file);
    (void)orven::db::run_migrations(db, std::nullopt);
    orven::db::Transaction txn(db);
    orven::test::write_stock_history(db, state.range(0), state.range(1));
    txn.commit();
  }
  auto growth = orven::test::peak_growth_kib_in_child([&] { return rebuild_once(file); });
  state.counters["peak_rebuild_MiB"] = growth ? static_cast<double>(*growth) / 1024.0 : -1.0;
  for (auto _ : state) benchmark::DoNotOptimize(rebuild_once(file));
  state.counters["movements"] = static_cast<double>(state.range(0) * state.range(1));
  fs::remove_all(dir);
}
// 10,000, 100,000, 400,000, 1,000,000 and 5,000,000 movements over 100, 200 and 1,000 products.
BENCHMARK(BM_RebuildFifo)
    ->Args({100, 100})
    ->Args({200, 500})
    ->Args({200, 2'000})
    ->Args({1'000, 1'000})
    ->Args({1'000, 5'000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The generated shop with a stock history: an opening receipt for every
// product, a purchase receipt for one in three, and the stock-out of every
// sale line at its sale's time.
orven::bench::GeneratedShop& shop_with_history() {
  static auto* s = [] {
    orven::bench::ShopPlan plan;
    plan.sales = 200'000;
    auto* shop = new orven::bench::GeneratedShop(plan);
    Db db = shop->open();
    orven::db::Transaction txn(db);
    db.exec(
        "INSERT INTO stok_masuk (id_produk, id_satuan, qty, sumber, no_referensi, tanggal) "
        "SELECT id_produk, 1, 100, 'stok_awal', 'AWAL', '2025-01-01 00:00:00' FROM data_produk");
    db.exec(
        "INSERT INTO stok_masuk (id_produk, id_satuan, qty, sumber, no_referensi, tanggal) "
        "SELECT id_produk, 1, 50, 'pembelian', 'PB-' || id_produk, '2025-06-01 09:00:00' FROM data_produk "
        "WHERE id_produk % 3 = 0");
    db.exec(
        "INSERT INTO stok_keluar (id_produk, id_satuan, qty, sumber, no_referensi, tanggal) "
        "SELECT d.id_produk, 1, d.jumlah, 'penjualan', d.id_penjualan, p.created_at "
        "FROM penjualan_detail d JOIN penjualan p ON p.id_penjualan = d.id_penjualan");
    txn.commit();
    return shop;
  }();
  return *s;
}

// The rebuild of the whole generated shop, once, in a child process: its
// time and how far it raises resident memory (peak_rebuild_MiB).
void BM_RebuildFifoLargeShop(benchmark::State& state) {
  orven::platform::OwnPath file = orven::db::get_db_path(shop_with_history().app());
  for (auto _ : state) {
    auto growth = orven::test::peak_growth_kib_in_child([&] { return rebuild_once(file); });
    state.counters["peak_rebuild_MiB"] = growth ? static_cast<double>(*growth) / 1024.0 : -1.0;
  }
}
BENCHMARK(BM_RebuildFifoLargeShop)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ConsumeAcrossOpenLayers(benchmark::State& state) {
  fs::path dir = bench_dir();
  {
    Db db = Db::open(orven::db::get_db_path(orven::AppHandle{dir}));
    (void)orven::db::run_migrations(db, std::nullopt);
    db.query("INSERT INTO data_produk (id_produk, kode_produk, nama_produk, stok_dasar) VALUES (1, 'P1', 'P1', 0)")
        .run();
    for (std::int64_t i = 0; i < state.range(0); ++i) {
      orven::db::NewBatch b;
      b.id_produk = 1;
      b.jumlah = 3;
      b.nilai = 3'000;
      b.sumber = "pembelian";
      (void)orven::db::insert_batch(db, b);
    }
    for (auto _ : state) {
      orven::db::Transaction txn(db);
      benchmark::DoNotOptimize(orven::db::consume_batches(db, 1, 3 * state.range(0) / 2).size());
      txn.rollback();
    }
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_ConsumeAcrossOpenLayers)->Arg(10)->Arg(1'000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
