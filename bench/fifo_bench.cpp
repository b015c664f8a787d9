// The FIFO engine on a large shop: the rebuild of a long movement history and
// a sale line's consumption across many open layers.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "db/fifo.h"
#include "db/migrations.h"

namespace {

namespace fs = std::filesystem;
using orven::db::Db;

fs::path bench_dir() {
  std::string pattern = (fs::temp_directory_path() / "orven-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  return pattern;
}

// products × movements_per_product history rows: purchases with their lines,
// sales with their lines, alternating in time.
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
  db.query(
        "INSERT INTO pembelian (id_pembelian, id_supplier, total_item, total_harga, no_faktur) VALUES (1, 1, 0, 0, "
        "'F')")
      .run();
  db.query("INSERT INTO penjualan (id_penjualan, total_item, total_harga) VALUES ('INV', 0, 0)").run();
  for (int m = 0; m < movements_per_product; ++m) {
    // One movement a minute, so the replay has to sort across products.
    char tanggal[32];
    std::snprintf(tanggal, sizeof tanggal, "2024-%02d-%02d %02d:%02d:00", 1 + m / 44'640 % 12, 1 + m / 1'440 % 31,
                  m / 60 % 24, m % 60);
    for (int p = 1; p <= products; ++p) {
      std::int64_t qty = static_cast<std::int64_t>(1 + rng() % 20);
      if (m % 2 == 0) {
        db.query(
              "INSERT INTO pembelian_detail (id_pembelian, id_produk, konversi_copy, harga_copy, id_satuan, "
              "harga_beli, "
              "jumlah, subtotal) VALUES (1, ?1, 1, 0, 1, ?2, ?3, 0)")
            .bind_all(p, static_cast<std::int64_t>(1'000 + rng() % 9'000), qty)
            .run();
        db.query(
              "INSERT INTO stok_masuk (id_produk, id_satuan, qty, sumber, no_referensi, tanggal) "
              "VALUES (?1, 1, ?2, 'pembelian', 'F', ?3)")
            .bind_all(p, qty, std::string(tanggal))
            .run();
      } else {
        db.query(
              "INSERT INTO penjualan_detail (id_penjualan, id_produk, id_satuan, harga_jual, jumlah, subtotal) "
              "VALUES ('INV', ?1, 1, 0, ?2, 0)")
            .bind_all(p, qty)
            .run();
        db.query(
              "INSERT INTO stok_keluar (id_produk, id_satuan, qty, sumber, no_referensi, tanggal) "
              "VALUES (?1, 1, ?2, 'penjualan', 'INV', ?3)")
            .bind_all(p, qty, std::string(tanggal))
            .run();
      }
    }
  }
  txn.commit();
}

void BM_RebuildFifo(benchmark::State& state) {
  fs::path dir = bench_dir();
  {
    Db db = Db::open(dir / "pos.db");
    (void)orven::db::run_migrations(db, std::nullopt);
    fill_history(db, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
      orven::db::Transaction txn(db);
      auto counts = orven::db::rebuild_fifo(db);
      benchmark::DoNotOptimize(counts.ok());
      txn.rollback();
    }
    state.counters["movements"] = static_cast<double>(state.range(0) * state.range(1));
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_RebuildFifo)->Args({100, 100})->Args({1'000, 200})->Unit(benchmark::kMillisecond);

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
