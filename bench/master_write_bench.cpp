// What the CSV import pays per row: the master-data create operations with
// their duplicate and code tests, on a shop that already holds many records;
// and one page of the member list over a large register.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "db/kategori.h"
#include "db/master_data.h"
#include "db/member.h"
#include "db/schema.h"
#include "db/store/connection.h"

namespace {

namespace fs = std::filesystem;
using orven::db::Db;

constexpr int kExisting = 20000;

// The folder is declared before the handle because members are initialised in that order and the
// handle is built from the folder. Each benchmark constructs its own Shop ahead of the timed loop,
// so seeding is not measured, and declares its connection after it, so the connection closes
// before the destructor deletes the folder.
struct Shop {
  fs::path dir;
  orven::db::AppHandle app;
  Shop() : dir(make_dir()), app{dir} {
    (void)orven::db::init_database(app);
    Db db = orven::db::open_db_connection(app);
    db.exec("INSERT INTO users (id, name, email, password, level, is_active) VALUES (1, 'Admin', 'a@x', 'x', 1, 1)");
    // One transaction covers all 40,000 inserts; without it SQLite would commit each on its own.
    orven::db::Transaction tx(db);
    for (int i = 0; i < kExisting; ++i) {
      std::string n = std::to_string(i);
      db.query("INSERT INTO kategori (nama_kategori, urutan) VALUES (?1, ?2)").bind_all("Kategori " + n, i).run();
      // Codes count from 1 while names count from 0, so "Member 0" holds the code for 1.
      db.query("INSERT INTO member (kode_member, nama, telepon) VALUES (?1, ?2, ?3)")
          .bind_all(orven::db::format_member_code(static_cast<std::uint64_t>(i + 1)), "Member " + n, "0812" + n)
          .run();
    }
    tx.commit();
  }
  ~Shop() { fs::remove_all(dir); }
  static fs::path make_dir() {
    std::string pattern = (fs::temp_directory_path() / "orven-bench-XXXXXX").string();
    // mkdtemp writes the unique name over the X's in place, so the pattern must be mutable and
    // holds the real path afterwards.
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern;
  }
};

void BM_CreateKategoriInImport(benchmark::State& state) {
  Shop shop;
  Db db = orven::db::open_db_connection(shop.app);
  orven::db::Transaction tx(db);
  int n = 0;
  for (auto _ : state) {
    // The counter gives each row a new name, none equal to a seeded "Kategori" name.
    auto id = orven::db::create_kategori(db, 1, {"Baru " + std::to_string(n++), std::nullopt});
    benchmark::DoNotOptimize(id.ok());
  }
}
BENCHMARK(BM_CreateKategoriInImport)->Unit(benchmark::kMicrosecond);

void BM_CreateMemberWithGeneratedCodeInImport(benchmark::State& state) {
  Shop shop;
  Db db = orven::db::open_db_connection(shop.app);
  orven::db::Transaction tx(db);
  for (auto _ : state) {
    auto id = orven::db::create_member(db, 1, {std::nullopt, "Pelanggan", std::nullopt, "081234567"});
    benchmark::DoNotOptimize(id.ok());
  }
}
BENCHMARK(BM_CreateMemberWithGeneratedCodeInImport)->Unit(benchmark::kMicrosecond);

void BM_MemberPageWithSearch(benchmark::State& state) {
  Shop shop;
  Db db = orven::db::open_db_connection(shop.app);
  // Ignoring case, the text occurs in 11,111 seeded names: those numbered 1, 10-19, 100-199,
  // 1000-1999 and 10000-19999.
  orven::db::PageRequest request{50, 25, "member 1", "kode_member", "desc"};
  for (auto _ : state) {
    auto page = orven::db::get_member_paginated(db, request);
    benchmark::DoNotOptimize(page.filtered);
  }
}
BENCHMARK(BM_MemberPageWithSearch)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
