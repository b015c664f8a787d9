// The CSV import of 20,000 product rows into a shop of 50,000 products:
// 15,000 new products with two units and opening stock, and 5,000 rows whose
// codes exist (skipped); and of 20,000 members with generated codes into a
// shop with a year of sales, whose practice copy leaves the history out. The
// practice pass and the real pass (snapshot, rows, commit) are timed apart.
// Figures only.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <string>
#include <string_view>

#include "bench_support/shop.h"
#include "db/csv.h"
#include "db/store/connection.h"

namespace {

using orven::bench::GeneratedShop;
using Clock = std::chrono::steady_clock;

std::string import_file() {
  std::string text =
      "kode_produk;nama_produk;kategori;merk;satuan_dasar;harga_beli;harga_jual;barcode;stok_awal;satuan_2;"
      "konversi_2;harga_beli_2;harga_jual_2;barcode_2\n";
  for (int i = 0; i < 15'000; ++i) {
    text += fmt::format(
        "IMP-{0:05};Produk Impor {0};Kategori Impor {1};Merk {1};PCS;{2};{3};899IMP{0:05};{4};"
        "BOX;12;;;899IMPB{0:05}\n",
        i, i % 30, 1000 + i, 1500 + i, i % 50);
  }
  // Existing codes of the generated shop, all different.
  for (int i = 0; i < 5'000; ++i) {
    text += fmt::format("PRD-{:06};Ada;;;PCS;1;1;;\n", (i * 7) % 50'000 + 1);
  }
  return text;
}

// One import into a fresh generated shop, its practice pass and its real
// pass timed apart.
void time_import(benchmark::State& state, const orven::bench::ShopPlan& plan, std::string_view entity,
                 const std::string& text) {
  for (auto _ : state) {
    state.PauseTiming();
    GeneratedShop shop(plan);
    orven::db::Db db = shop.open();
    Clock::time_point between;
    orven::db::CsvImportPlaces places{orven::db::get_backup_dir(shop.app()), *orven::db::get_tmp_dir(shop.app()),
                                      [&](orven::db::Db&) { between = Clock::now(); }};
    state.ResumeTiming();
    Clock::time_point start = Clock::now();
    auto report = orven::db::import_csv(db, places, GeneratedShop::kAdmin, entity, text, false);
    Clock::time_point end = Clock::now();
    if (!report || !report->applied) {
      state.SkipWithError(report ? "rows failed" : report.error().c_str());
      return;
    }
    state.counters["practice_s"] = std::chrono::duration<double>(between - start).count();
    state.counters["real_s"] = std::chrono::duration<double>(end - between).count();
    state.counters["created"] = static_cast<double>(report->created);
    state.counters["skipped"] = static_cast<double>(report->skipped);
  }
}

void BM_CsvImportProducts(benchmark::State& state) {
  time_import(state, orven::bench::ShopPlan{.products = 50'000}, "produk", import_file());
}
BENCHMARK(BM_CsvImportProducts)->Iterations(1)->Unit(benchmark::kSecond);

void BM_CsvImportMembers(benchmark::State& state) {
  std::string text = "nama;alamat;telepon\n";
  for (int i = 1; i <= 20'000; ++i) text += fmt::format("Pelanggan {0};Jl. Pasar {0};0812{0:07}\n", i);
  time_import(state, orven::bench::ShopPlan{.products = 50'000, .sales = 200'000, .posted_stock = true}, "member",
              text);
}
BENCHMARK(BM_CsvImportMembers)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
