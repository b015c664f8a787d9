// Backup packages of a large shop: writing a sealed package of its database
// (snapshot, ZIP, encryption) and opening it again (decryption, unpacking,
// checksum), each with its time and, once, its peak memory.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench_support/shop.h"
#include "db/backup.h"
#include "db/backup_crypto.h"
#include "db/store/connection.h"
#include "db/store/own_files.h"
// The memory measure the tests use.
#include "bench_support/peak_memory.h"

namespace {

namespace fs = std::filesystem;
using orven::bench::GeneratedShop;
using orven::bench::ShopPlan;
using orven::db::Db;

constexpr const char* kPassword = "kata sandi toko";
// The program's default cost: the key derivation is part of every package.
constexpr std::uint32_t kIterations = 600'000;

const GeneratedShop& shop() {
  static std::unique_ptr<GeneratedShop> generated;
  if (!generated) {
    ShopPlan plan;
    plan.products = 100'000;
    plan.sales = 300'000;
    plan.varied_sales = true;
    generated = std::make_unique<GeneratedShop>(plan);
  }
  return *generated;
}

fs::path bench_dir() {
  std::string pattern = (fs::temp_directory_path() / "orven-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  return pattern;
}

// The bench's folder taken as the program's own, as its data folder's reader
// gives it, since the package writer stages only inside an own folder.
orven::platform::OwnPath own_dir(const fs::path& dir) { return orven::db::get_data_dir(orven::AppHandle{dir}); }

orven::db::PackageServices services(const fs::path& tmp) {
  return {own_dir(tmp), orven::db::copy_database_to_scratch_file, [](const std::string&) { return orven::ok(); },
          std::make_shared<const orven::db::OwnFiles>(orven::AppHandle{tmp / "data"})};
}

orven::Result<fs::path> write_package(const fs::path& dir) {
  auto name = orven::db::BackupName::take(dir / "out", orven::db::kManualPrefix, orven::db::kPackageSuffix);
  return orven::db::write_backup_package(shop().open(), dir / "media", name, "bench", {kPassword, kIterations, false},
                                         services(dir));
}

bool write_once(const fs::path& dir) { return write_package(dir).ok(); }

void BM_WriteSealedPackage(benchmark::State& state) {
  fs::path dir = bench_dir();
  auto growth = orven::test::peak_growth_kib_in_child([&] { return write_once(dir); });
  state.counters["peak_MiB"] = growth ? static_cast<double>(*growth) / 1024.0 : -1.0;
  for (auto _ : state) benchmark::DoNotOptimize(write_once(dir));
  state.counters["db_MiB"] = static_cast<double>(fs::file_size(orven::db::get_db_path(shop().app()))) / 1048576.0;
  fs::remove_all(dir);
}
BENCHMARK(BM_WriteSealedPackage)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenSealedPackage(benchmark::State& state) {
  fs::path dir = bench_dir();
  auto written = write_package(dir);
  if (!written) {
    state.SkipWithError(written.error().c_str());
    return;
  }
  auto open_once = [&] {
    auto opened = orven::db::open_backup_package(orven::db::Road::InspectPackage,
                                                 orven::db::OwnFiles(orven::AppHandle{dir / "data"}), *written, false,
                                                 std::string(kPassword), own_dir(dir));
    if (!opened) return false;
    fs::remove_all(opened->temp_dir);
    return true;
  };
  auto growth = orven::test::peak_growth_kib_in_child(open_once);
  state.counters["peak_MiB"] = growth ? static_cast<double>(*growth) / 1024.0 : -1.0;
  for (auto _ : state) benchmark::DoNotOptimize(open_once());
  state.counters["package_MiB"] = static_cast<double>(fs::file_size(*written)) / 1048576.0;
  fs::remove_all(dir);
}
BENCHMARK(BM_OpenSealedPackage)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
