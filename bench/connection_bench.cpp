// What every command pays before its work: opening pos.db with the program's
// settings, and the start-up migration of a new file.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "db/schema.h"
#include "db/store/connection.h"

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
  // The bench's folder taken as the data folder, the only place a file is opened.
  const orven::platform::OwnPath data = orven::db::get_data_dir(orven::AppHandle{dir});
  int n = 0;
  for (auto _ : state) {
    orven::db::Db db = orven::db::Db::open(data / ("pos" + std::to_string(n++) + ".db"));
    auto outcome = orven::db::run_migrations(db, std::nullopt);
    benchmark::DoNotOptimize(outcome.ok());
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_MigrateNewFile)->Unit(benchmark::kMillisecond);

// One small posting (a header row and a line row in one IMMEDIATE
// transaction) at the normal and at the money-posting durability, side by side.
void posting_transactions(benchmark::State& state, orven::db::Db (*open)(const orven::db::AppHandle&)) {
  fs::path dir = bench_dir();
  orven::db::AppHandle app{dir};
  (void)orven::db::init_database(app);
  orven::db::Db db = open(app);
  db.exec("CREATE TABLE bench_header (id INTEGER PRIMARY KEY, total INTEGER)");
  db.exec("CREATE TABLE bench_line (id INTEGER PRIMARY KEY, id_header INTEGER, qty INTEGER)");
  for (auto _ : state) {
    db.exec("BEGIN IMMEDIATE");
    db.exec("INSERT INTO bench_header (total) VALUES (20000)");
    db.exec("INSERT INTO bench_line (id_header, qty) VALUES (last_insert_rowid(), 2)");
    db.exec("COMMIT");
  }
  fs::remove_all(dir);
}

void BM_PostingAtNormal(benchmark::State& state) { posting_transactions(state, orven::db::open_db_connection); }
BENCHMARK(BM_PostingAtNormal)->Unit(benchmark::kMicrosecond);

void BM_PostingAtFull(benchmark::State& state) { posting_transactions(state, orven::db::open_posting_connection); }
BENCHMARK(BM_PostingAtFull)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
