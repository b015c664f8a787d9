// The FIFO engine on a large shop: the rebuild of a long movement history (its
// time and its peak memory) and a sale line's consumption across many open layers.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "db/fifo.h"
#include "db/migrations.h"
// The one way tests and benchmarks measure how far work raises memory.
#include "../tests/support/peak_memory.h"

namespace {

namespace fs = std::filesystem;
using orven::db::Db;

fs::path bench_dir() {
  std::string pattern = (fs::temp_directory_path() / "orven-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  return pattern;
}

// products × movements_per_product history rows, alternating in time: on even
// minutes one purchase invoice with a line for every product, on odd minutes one
// sale of its own (its own id, one line) per product.
void fill_history(Db& db, int products, int movements_per_product) {
  std::mt19937_64 rng(7);
  orven::db::Transaction txn(db);
  for (int p = 1; p <= products; ++p) {
    db.query("INSERT INTO data_produk (id_produk, kode_produk, nama_produk, stok_dasar) VALUES (?1, ?2, ?2, 0)")
        .bind_all(p, fmt::format("P{}", p))
        .run();
    db.query("INSERT INTO data_produk_satuan (id_produk, id_satuan, harga_beli, konversi) VALUES (?1, 1, ?2, 1)")
        .bind_all(p, static_cast<std::int64_t>(1'000 + rng() % 9'000))
        .run();
  }
  for (int m = 0; m < movements_per_product; ++m) {
    // One movement a minute, so the replay has to sort across products.
    char tanggal[32];
    std::snprintf(tanggal, sizeof tanggal, "2024-%02d-%02d %02d:%02d:00", 1 + m / 44'640 % 12, 1 + m / 1'440 % 31,
                  m / 60 % 24, m % 60);
    std::string faktur = fmt::format("F{}", m);
    if (m % 2 == 0) {
      db.query(
            "INSERT INTO pembelian (id_pembelian, id_supplier, total_item, total_harga, no_faktur) "
            "VALUES (?1, 1, 0, 0, ?2)")
          .bind_all(m + 1, faktur)
          .run();
    }
    for (int p = 1; p <= products; ++p) {
      std::int64_t qty = static_cast<std::int64_t>(1 + rng() % 20);
      if (m % 2 == 0) {
        db.query(
              "INSERT INTO pembelian_detail (id_pembelian, id_produk, konversi_copy, harga_copy, id_satuan, "
              "harga_beli, jumlah, subtotal) VALUES (?1, ?2, 1, 0, 1, ?3, ?4, 0)")
            .bind_all(m + 1, p, static_cast<std::int64_t>(1'000 + rng() % 9'000), qty)
            .run();
        db.query(
              "INSERT INTO stok_masuk (id_produk, id_satuan, qty, sumber, no_referensi, tanggal) "
              "VALUES (?1, 1, ?2, 'pembelian', ?3, ?4)")
            .bind_all(p, qty, faktur, std::string(tanggal))
            .run();
      } else {
        std::string invoice = fmt::format("INV{}-{}", m, p);
        db.query("INSERT INTO penjualan (id_penjualan, total_item, total_harga) VALUES (?1, 1, 0)")
            .bind_all(invoice)
            .run();
        db.query(
              "INSERT INTO penjualan_detail (id_penjualan, id_produk, id_satuan, harga_jual, jumlah, subtotal) "
              "VALUES (?1, ?2, 1, 0, ?3, 0)")
            .bind_all(invoice, p, qty)
            .run();
        db.query(
              "INSERT INTO stok_keluar (id_produk, id_satuan, qty, sumber, no_referensi, tanggal) "
              "VALUES (?1, 1, ?2, 'penjualan', ?3, ?4)")
            .bind_all(p, qty, invoice, std::string(tanggal))
            .run();
      }
    }
  }
  txn.commit();
}

bool rebuild_once(const fs::path& file) {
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
  fs::path file = dir / "pos.db";
  {
    Db db = Db::open(file);
    (void)orven::db::run_migrations(db, std::nullopt);
    fill_history(db, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  }
  auto growth = orven::test::peak_growth_kib_in_child([&] { return rebuild_once(file); });
  state.counters["peak_rebuild_MiB"] = growth ? static_cast<double>(*growth) / 1024.0 : -1.0;
  for (auto _ : state) benchmark::DoNotOptimize(rebuild_once(file));
  state.counters["movements"] = static_cast<double>(state.range(0) * state.range(1));
  fs::remove_all(dir);
}
// 10,000, 100,000, 400,000 and 1,000,000 movements over 100, 200 and 1,000 products.
BENCHMARK(BM_RebuildFifo)
    ->Args({100, 100})
    ->Args({200, 500})
    ->Args({200, 2'000})
    ->Args({1'000, 1'000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_ConsumeAcrossOpenLayers(benchmark::State& state) {
  fs::path dir = bench_dir();
  {
    Db db = Db::open(dir / "pos.db");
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
