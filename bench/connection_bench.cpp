// What every command pays before its work: opening pos.db with the program's
// settings, and the start-up migration of a new file.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "db/connection.h"
#include "db/migrations.h"

namespace {

namespace fs = std::filesystem;

fs::path bench_dir() {
  std::string pattern = (fs::temp_directory_path() / "orven-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  return pattern;
}

void BM_OpenConnection(benchmark::State& state) {
  fs::path dir = bench_dir();
  orven::db::AppHandle app{dir};
  (void)orven::db::init_database(app);
  for (auto _ : state) {
    orven::db::Db db = orven::db::open_db_connection(app);
    benchmark::DoNotOptimize(db.raw());
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_OpenConnection);

void BM_MigrateNewFile(benchmark::State& state) {
  fs::path dir = bench_dir();
  int n = 0;
  for (auto _ : state) {
    orven::db::Db db = orven::db::Db::open(dir / ("pos" + std::to_string(n++) + ".db"));
    auto outcome = orven::db::run_migrations(db, std::nullopt);
    benchmark::DoNotOptimize(outcome.ok());
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_MigrateNewFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
