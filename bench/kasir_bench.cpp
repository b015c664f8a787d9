// The counter on a shop of 300,000 products and a year of sales: a scanned
// barcode that hits and one that misses, the as-you-type search at 1, 2, 3,
// 4, 6, 9, 12 and 18 characters, a 5-line checkout on a NORMAL and on a FULL connection, and the
// best sellers; each beside the bare SQL it cannot do without; the checkout
// command as the page calls it, and the private memory the run leaves.
// Figures only.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/actor_ticket.h"
#include "app/command_table.h"
#include "app/dispatcher.h"
#include "bench_support/measure.h"
#include "bench_support/shop.h"
#include "db/derived/derived_data.h"
#include "db/derived/product_search.h"
#include "db/kasir.h"
#include "db/store/planner_statistics.h"
#include "db/transaksi.h"
#include "platform/memory.h"

namespace {

using orven::bench::elapsed_ms;
using orven::bench::GeneratedShop;
using orven::bench::percentile;
using orven::db::Db;

// Products 1 to 5 are sold by the checkout benchmarks and never run out.
constexpr std::int64_t kSoldProducts = 5;

// The generator writes its sales straight into the tables, around the
// postings that keep the derived data; recount it once, as the import does.
void recount_derived(const GeneratedShop& shop) {
  Db db = shop.open();
  orven::db::Transaction txn(db, orven::db::Transaction::Mode::Immediate);
  orven::db::refill_derived_data(db);
  txn.commit();
  orven::db::refresh_planner_statistics(db);
  // Leave no large write-ahead log behind for the timed reads to search.
  db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

// Kept until the program ends, whose exit removes the shop's folder.
GeneratedShop& shop() {
  static const auto s = [] {
    orven::bench::ShopPlan plan;
    plan.sales = 400'000;
    auto generated = std::make_unique<GeneratedShop>(plan);
    generated->open().exec("UPDATE data_produk SET stok_dasar = 1000000000000, is_active = 1 WHERE id_produk <= 5");
    recount_derived(*generated);
    return generated;
  }();
  return *s;
}

// Three times the sales of the shop above, for the best sellers only: their
// cost must not follow the history. Made on first use.
GeneratedShop& busier_shop() {
  static const auto s = [] {
    orven::bench::ShopPlan plan;
    plan.sales = 1'200'000;
    auto generated = std::make_unique<GeneratedShop>(plan);
    recount_derived(*generated);
    return generated;
  }();
  return *s;
}

// One connection per benchmark, as one command would hold it.
Db& connection() {
  static thread_local std::unique_ptr<Db> db;
  if (!db) db = std::make_unique<Db>(shop().open());
  return *db;
}

// ---- Barcode lookup ------------------------------------------------------------

void BM_BarcodeHit(benchmark::State& state) {
  Db& db = connection();
  const auto& barcodes = shop().barcodes();
  std::size_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(orven::db::find_product_by_barcode(db, barcodes[i++ % barcodes.size()]));
}
BENCHMARK(BM_BarcodeHit)->Unit(benchmark::kMicrosecond);

void BM_BarcodeMiss(benchmark::State& state) {
  Db& db = connection();
  for (auto _ : state) benchmark::DoNotOptimize(orven::db::find_product_by_barcode(db, "0000000000000"));
}
BENCHMARK(BM_BarcodeMiss)->Unit(benchmark::kMicrosecond);

void BM_BareBarcodeIndex(benchmark::State& state) {
  Db& db = connection();
  const auto& barcodes = shop().barcodes();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(db.query("SELECT id_produk FROM data_produk_satuan WHERE kode_produk = ?1")
                                 .bind_all(barcodes[i++ % barcodes.size()])
                                 .first_int64());
  }
}
BENCHMARK(BM_BareBarcodeIndex)->Unit(benchmark::kMicrosecond);

// ---- As-you-type search --------------------------------------------------------

// Longer texts walk the lists of several grams together: "kopi s" and "kopi
// sari" share their grams with thousands of products named otherwise, and
// "abadi sachet" ends in a brand and size that many products hold apart.
const char* kTyped[] = {"k", "ko", "kop", "kopi s", "kopi", "kopi sari", "abadi sachet", "roti sentosa 250 g"};
constexpr int kLastTyped = static_cast<int>(std::size(kTyped)) - 1;

// Each call timed, for its p50 and p99 beside the mean.
template <class Call>
void timed_calls(benchmark::State& state, Call&& call) {
  std::vector<double> took;
  for (auto _ : state) took.push_back(elapsed_ms(call));
  state.counters["p50_ms"] = percentile(took, 0.50);
  state.counters["p99_ms"] = percentile(took, 0.99);
}

void BM_SearchAsYouType(benchmark::State& state) {
  Db& db = connection();
  const char* text = kTyped[state.range(0)];
  state.SetLabel(text);
  std::size_t rows = 0;
  timed_calls(state, [&] { rows = orven::db::query_products(db, text).size(); });
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_SearchAsYouType)->DenseRange(0, kLastTyped)->Unit(benchmark::kMillisecond);

void BM_PriceCheckAsYouType(benchmark::State& state) {
  Db& db = connection();
  const char* text = kTyped[state.range(0)];
  state.SetLabel(text);
  timed_calls(state, [&] { benchmark::DoNotOptimize(orven::db::query_cek_harga(db, text).size()); });
}
BENCHMARK(BM_PriceCheckAsYouType)->DenseRange(0, kLastTyped)->Unit(benchmark::kMillisecond);

// The same answer from the records alone, as the search ran before its lists:
// every product and unit code read, a MIN per match, every match sorted.
void BM_SearchOverRecords(benchmark::State& state) {
  Db& db = connection();
  const char* text = kTyped[state.range(0)];
  std::string pattern = fmt::format("%{}%", text);
  state.SetLabel(text);
  timed_calls(state, [&] {
    auto q = db.query(
        "SELECT p.id_produk, ps.id_satuan FROM data_produk p "
        "CROSS JOIN data_produk_satuan ps ON ps.id_produk = p.id_produk "
        "AND ps.konversi = (SELECT MIN(m.konversi) FROM data_produk_satuan m WHERE m.id_produk = p.id_produk) "
        "JOIN data_satuan s ON s.id_satuan = ps.id_satuan "
        "WHERE p.is_active = 1 AND (p.nama_produk LIKE ?1 OR p.kode_produk LIKE ?1 OR p.id_produk IN "
        "(SELECT x.id_produk FROM data_produk_satuan x WHERE x.kode_produk LIKE ?1)) "
        "ORDER BY CASE WHEN p.stok_dasar >= ps.konversi THEN 1 ELSE 0 END DESC, p.nama_produk ASC LIMIT 30");
    q.bind(1, pattern);
    while (q.step()) benchmark::DoNotOptimize(q.int64(0));
  });
}
BENCHMARK(BM_SearchOverRecords)->DenseRange(0, kLastTyped)->Unit(benchmark::kMillisecond);

// The substring match over the records has to read every product name once.
void BM_BareNameScan(benchmark::State& state) {
  Db& db = connection();
  std::string pattern = fmt::format("%{}%", kTyped[state.range(0)]);
  state.SetLabel(kTyped[state.range(0)]);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        db.query("SELECT COUNT(*) FROM data_produk WHERE nama_produk LIKE ?1 OR kode_produk LIKE ?1")
            .bind_all(pattern)
            .single_int64());
  }
}
BENCHMARK(BM_BareNameScan)->DenseRange(0, kLastTyped)->Unit(benchmark::kMillisecond);

// The least a kept list can do for the same answer: walk the text's list in
// order and read each listed product's name until 30 match, with no units.
void BM_BareListWalk(benchmark::State& state) {
  Db& db = connection();
  const char* text = kTyped[state.range(0)];
  std::string pattern = fmt::format("%{}%", text);
  std::string gram = std::string(text).substr(0, 3);
  for (char& c : gram) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  state.SetLabel(text);
  bool whole = gram.size() < 2;
  const char* sql = whole ? "SELECT p.id_produk FROM cari_produk l JOIN data_produk p ON p.id_produk = l.id_produk "
                            "WHERE p.nama_produk LIKE ?1 ORDER BY l.habis, l.nama LIMIT 30"
                          : "SELECT p.id_produk FROM cari_produk_teks t CROSS JOIN cari_produk l ON l.kunci = t.rowid "
                            "JOIN data_produk p ON p.id_produk = l.id_produk WHERE cari_produk_teks MATCH ?2 "
                            "AND p.nama_produk LIKE ?1 ORDER BY t.rowid LIMIT 30";
  std::string match = whole ? "" : orven::db::product_search_match(db, {gram}).value_or("\"\"");
  timed_calls(state, [&] {
    auto q = db.query(sql);
    q.bind(1, pattern);
    if (!whole) q.bind(2, match);
    while (q.step()) benchmark::DoNotOptimize(q.int64(0));
  });
}
BENCHMARK(BM_BareListWalk)->DenseRange(0, kLastTyped)->Unit(benchmark::kMillisecond);

// ---- Checkout ------------------------------------------------------------------

orven::db::CheckoutInput five_lines() {
  orven::db::CheckoutInput in;
  in.actor_id = GeneratedShop::kAdmin;
  for (std::int64_t p = 1; p <= kSoldProducts; ++p) in.items.push_back({p, 1, 1'000, 1, 1'000, false});
  in.total_harga = in.bayar = in.diterima = 5'000;
  return in;
}

// range(0): 0 NORMAL, 1 FULL (the posting connection).
Db open_for(benchmark::State& state) {
  state.SetLabel(state.range(0) ? "synchronous=FULL" : "synchronous=NORMAL");
  return state.range(0) ? orven::db::open_posting_connection(shop().app()) : shop().open();
}

void BM_Checkout5Lines(benchmark::State& state) {
  Db db = open_for(state);
  auto in = five_lines();
  for (auto _ : state) {
    auto r = orven::db::checkout(db, in);
    if (!r) state.SkipWithError(r.error().c_str());
  }
}
BENCHMARK(BM_Checkout5Lines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The rows a 5-line sale must write, without checks, cost layers or points.
void bare_sale_writes(Db& db) {
  static std::int64_t n = 0;  // the benchmarks run more than once
  orven::bench::write_bare_sale(db, fmt::format("BARE-{}", ++n), kSoldProducts);
}

void BM_BareSaleWrites(benchmark::State& state) {
  Db db = open_for(state);
  for (auto _ : state) bare_sale_writes(db);
}
BENCHMARK(BM_BareSaleWrites)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// db_checkout as the page calls it: through the dispatcher, with the acting
// user's ticket checked, on the worker pool. Its p50 and p99, beside the p50
// of the bare writes of the same sale on the posting connection
// (bare_p50_ms). Run it alone (--benchmark_filter=CheckoutCommand) to see a
// program with no other connection open.
void BM_CheckoutCommand(benchmark::State& state) {
  const orven::db::AppHandle& app = shop().app();
  auto tickets = orven::app::ActorTickets::load_or_create(orven::db::get_data_dir(app));
  orven::app::Dispatcher dispatcher(orven::app::command_table(), orven::CommandContext{app, {}, {}}, &tickets);
  std::string ticket = [&] {
    Db db = shop().open();
    return tickets.issue(db, GeneratedShop::kAdmin);
  }();
  orven::Json items = orven::Json::array();
  for (std::int64_t p = 1; p <= kSoldProducts; ++p) {
    items.push_back({{"id_produk", p}, {"id_satuan", 1}, {"harga_jual", 1'000}, {"jumlah", 1}, {"subtotal", 1'000}});
  }
  orven::Json args = {{"data",
                       {{"actor_id", GeneratedShop::kAdmin},
                        {"total_harga", 5'000},
                        {"diskon", 0},
                        {"bayar", 5'000},
                        {"diterima", 5'000},
                        {"items", items}}}};
  std::vector<double> took;
  for (auto _ : state) {
    orven::app::Reply reply;
    took.push_back(elapsed_ms([&] { reply = dispatcher.call(orven::app::Call{"db_checkout", args, ticket}); }));
    if (!reply.ok) {
      state.SkipWithError(reply.body.dump().c_str());
      break;
    }
  }
  std::vector<double> bare;
  {
    Db db = orven::db::open_posting_connection(app);
    for (std::size_t i = 0; i < took.size(); ++i) bare.push_back(elapsed_ms([&] { bare_sale_writes(db); }));
  }
  state.counters["p50_ms"] = percentile(took, 0.50);
  state.counters["p99_ms"] = percentile(took, 0.99);
  state.counters["bare_p50_ms"] = percentile(bare, 0.50);
}
BENCHMARK(BM_CheckoutCommand)->Iterations(2'000)->Unit(benchmark::kMillisecond);

// ---- Best sellers --------------------------------------------------------------

// range(0): 0 the shop above, 1 the busier one.
const GeneratedShop& shop_of(benchmark::State& state) {
  state.SetLabel(state.range(0) ? "1,200,000 sales" : "400,000 sales");
  return state.range(0) ? busier_shop() : shop();
}

void BM_TopProducts(benchmark::State& state) {
  Db db = shop_of(state).open();
  for (auto _ : state) benchmark::DoNotOptimize(orven::db::get_top_products(db, 5).size());
}
BENCHMARK(BM_TopProducts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same list summed over the whole history on every call, as it was read
// before the totals were kept: the figure the kept totals replace.
void BM_TopProductsSummedOverHistory(benchmark::State& state) {
  Db db = shop_of(state).open();
  for (auto _ : state) {
    auto q = db.query(
        "WITH sold AS MATERIALIZED (SELECT id_produk, SUM(jumlah) AS total FROM penjualan_detail "
        "WHERE id_penjualan IN (SELECT id_penjualan FROM penjualan WHERE status != 'void') GROUP BY id_produk), "
        "top AS (SELECT p.id_produk, p.kode_produk, p.nama_produk, p.foto, p.stok_dasar, "
        "COALESCE(sold.total, 0) AS total_terjual FROM data_produk p LEFT JOIN sold ON sold.id_produk = p.id_produk "
        "WHERE p.is_active = 1 ORDER BY total_terjual DESC, p.nama_produk ASC LIMIT 5) "
        "SELECT t.id_produk, t.kode_produk, t.nama_produk, t.foto, t.stok_dasar, "
        "COALESCE((SELECT ps.harga_jual FROM data_produk_satuan ps WHERE ps.id_produk = t.id_produk "
        "ORDER BY ps.konversi ASC, ps.id ASC LIMIT 1), 0), "
        "COALESCE((SELECT s.nama_satuan FROM data_produk_satuan ps JOIN data_satuan s ON s.id_satuan = ps.id_satuan "
        "WHERE ps.id_produk = t.id_produk ORDER BY ps.konversi ASC, ps.id ASC LIMIT 1), ''), t.total_terjual "
        "FROM top t ORDER BY t.total_terjual DESC, t.nama_produk ASC");
    while (q.step()) benchmark::DoNotOptimize(q.int64(7));
  }
}
BENCHMARK(BM_TopProductsSummedOverHistory)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Summing every live sale line by product is the floor of any all-time ranking.
void BM_BareSumSoldPerProduct(benchmark::State& state) {
  Db& db = connection();
  for (auto _ : state) {
    auto q = db.query(
        "SELECT id_produk, SUM(jumlah) AS t FROM penjualan_detail WHERE id_penjualan IN "
        "(SELECT id_penjualan FROM penjualan WHERE status != 'void') GROUP BY id_produk ORDER BY t DESC LIMIT 5");
    while (q.step()) benchmark::DoNotOptimize(q.int64(1));
  }
}
BENCHMARK(BM_BareSumSoldPerProduct)->Unit(benchmark::kMillisecond);

void BM_TodayStats(benchmark::State& state) {
  Db& db = connection();
  for (auto _ : state) benchmark::DoNotOptimize(orven::db::get_today_stats(db).count);
}
BENCHMARK(BM_TodayStats)->Unit(benchmark::kMicrosecond);

// Private memory (the process's own pages, not shared files) from /proc/self/smaps_rollup, in MiB.
double private_mib() {
  std::ifstream in("/proc/self/smaps_rollup");
  std::string line;
  double kib = 0;
  while (std::getline(in, line)) {
    if (line.starts_with("Private_Clean:") || line.starts_with("Private_Dirty:")) {
      kib += std::stod(line.substr(line.find(':') + 1));
    }
  }
  return kib / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
  orven::platform::limit_malloc_arenas();  // as the program starts
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("private memory after the run: %.1f MiB\n", private_mib());
  return 0;
}
