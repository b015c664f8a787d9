// The purchase form's product search on a large shop (300,000 products, each
// with a unit that has its own barcode): a typed name, a scanned code, and a
// code prefix that matches many.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "db/pembelian.h"
#include "db/schema.h"
#include "db/store/connection.h"

namespace {

namespace fs = std::filesystem;
using orven::db::Db;

constexpr int kProducts = 300'000;

struct Shop {
  fs::path dir;
  orven::db::AppHandle app;
  Shop() : dir(make_dir()), app{dir} {
    (void)orven::db::init_database(app);
    Db db = orven::db::open_db_connection(app);
    orven::db::Transaction tx(db);
    for (int i = 1; i <= kProducts; ++i) {
      // For i = 123456 this gives PRD-123456, "Produk 354 rasa 123456" and an active row; every
      // fiftieth product is inactive, 6,000 in all.
      db.query("INSERT INTO data_produk (id_produk, kode_produk, nama_produk, is_active) VALUES (?1, ?2, ?3, ?4)")
          .bind_all(i, fmt::format("PRD-{:06}", i), fmt::format("Produk {} rasa {}", i % 977, i), i % 50 != 0)
          .run();
      // The barcode is 899 and the number padded to ten digits, 13 characters: 123456 becomes
      // 8990000123456, the code the scanned_barcode case looks for.
      db.query("INSERT INTO data_produk_satuan (id_produk, id_satuan, kode_produk, konversi) VALUES (?1, 1, ?2, 1)")
          .bind_all(i, fmt::format("899{:010}", i))
          .run();
    }
    tx.commit();
  }
  ~Shop() { fs::remove_all(dir); }
  static fs::path make_dir() {
    std::string pattern = (fs::temp_directory_path() / "orven-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern;
  }
};

// Built on the first call and shared by all four cases, so the 600,000 rows are seeded once; the
// static owner destroys it at normal exit, which removes the folder.
Shop& shop() {
  static auto s = std::make_unique<Shop>();
  return *s;
}

void search(benchmark::State& state, const char* text) {
  Db db = orven::db::open_db_connection(shop().app);
  for (auto _ : state) {
    auto rows = orven::db::search_purchase_products(db, text);
    benchmark::DoNotOptimize(rows.ok());
  }
}

// The text occurs in the 111,111 names whose number starts with 1, inactive products included.
BENCHMARK_CAPTURE(search, name_common, "rasa 1")->Unit(benchmark::kMillisecond);
// Only product 299999 has this in its name.
BENCHMARK_CAPTURE(search, name_rare, "rasa 299999")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(search, scanned_barcode, "8990000123456")->Unit(benchmark::kMillisecond);
// Every seeded unit barcode starts with this.
BENCHMARK_CAPTURE(search, code_prefix, "899")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
