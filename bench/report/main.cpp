// The performance report on the large shop: every figure taken through the
// command dispatcher as the page's calls arrive, beside its goal and an
// anchor measured in the same run (the bare SQL of the same work, or the same
// call on the one-year file of the same shop). Prints one table; asserts
// nothing.
//
//   orven_bench_report FOLDER [--generate-only | --backup-rows | --import-rows | --dashboard-rows |
//                              --fifo-rows [RUNS] | --fifo-check-rows [RUNS] | --journal-rows [RUNS] |
//                              --screens-shop [YEARS]]
//   orven_bench_report --checkout-load SECONDS
//
// --backup-rows prints the backup rows alone, on the shops already in FOLDER;
// --dashboard-rows the dashboard rows alone, on both shops;
// --fifo-rows the FIFO report's time and answer alone, on both shops, each
// file's answer RUNS times (3 by default);
// --fifo-check-rows the FIFO check's time and what it lists alone, on both
// shops, each file's answer RUNS times (3 by default);
// --import-rows the CSV import rows alone, on the one-year file;
// --journal-rows the accounting journal's first page as the screen opens it,
// on the one-year file, RUNS times (3 by default), with its answer's SHA-256
// and those of the statements that read the same journal;
// --screens-shop readies the one-year file (or, with 5, the five-year file)
// for the screens' side (bench/report/screens.mjs) and prints how to sign in
// to it.
//
// The shops are kept in FOLDER and made only when missing or made by another
// version of the generator; the writing rows run last, on the one-year file,
// which the next run makes again. ORVEN_BENCH_LOAD_SECONDS shortens the minute
// of the checkout clients; --checkout-load runs that row alone, for that many
// seconds, on a small shop made for the run.

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support/derived_share.h"
#include "bench_support/fifo_reference.h"
#include "bench_support/measure.h"
#include "bench_support/shop.h"
#include "db/backup.h"
#include "db/backup_pack.h"
#include "db/dashboard.h"
#include "db/laporan.h"
#include "db/produk.h"
#include "db/schema.h"
#include "db/store/connection_pool.h"
#include "db/store/planner_statistics.h"
#include "db/user.h"
#include "platform/memory.h"
#include "report/backup_rows.h"
#include "report/bridge.h"
#include "report/checkout_load.h"
#include "report/counter_load.h"

namespace {

namespace fs = std::filesystem;
using orven::Json;
using orven::bench::BridgeCall;
using orven::bench::GeneratedShop;
using orven::bench::measure;
using orven::bench::ReportBridge;
using orven::bench::Spread;
using orven::db::Db;

constexpr std::int64_t kReportAdmin = GeneratedShop::kAdmin;
constexpr const char* kMonthStart = "2025-06-01";
constexpr const char* kMonthEnd = "2025-06-30";
constexpr const char* kYearStart = "2025-01-01";
constexpr const char* kYearEnd = "2025-12-31";
constexpr int kProductPageSize = 250;  // the product screen's first page size
constexpr int kStockPageSize = 50;     // the stock count screen's page
constexpr int kMovementPageSize = 30;  // the movement log's page
constexpr int kImportedMembers = 20'000;
constexpr int kImportedProducts = 20'000;
constexpr std::int64_t kCheckoutProducts = 5;
constexpr int kCheckoutClients = 20;
constexpr int kCheckoutLoadSeconds = 60;
constexpr int kCounterClients = 16;
constexpr int kReportReaders = 4;
constexpr std::chrono::seconds kCounterLoadRun{20};  // each of the two runs

struct ReportRow {
  std::string figure;
  std::string value;
  std::string goal;
  std::string anchor;
};

std::string ms(double v) { return v >= 1000 ? fmt::format("{:.2f} s", v / 1000) : fmt::format("{:.2f} ms", v); }
std::string spread_text(const Spread& s) { return fmt::format("p50 {} / p99 {}", ms(s.p50_ms), ms(s.p99_ms)); }
std::string ratio(double a, double b) { return b > 0 ? fmt::format("{:.2f}x", a / b) : "-"; }

void print_table(const std::vector<ReportRow>& rows) {
  std::size_t w[4] = {6, 8, 4, 6};
  for (const ReportRow& r : rows) {
    w[0] = std::max(w[0], r.figure.size());
    w[1] = std::max(w[1], r.value.size());
    w[2] = std::max(w[2], r.goal.size());
    w[3] = std::max(w[3], r.anchor.size());
  }
  auto line = [&](std::string_view a, std::string_view b, std::string_view c, std::string_view d) {
    std::printf("| %-*s | %-*s | %-*s | %-*s |\n", static_cast<int>(w[0]), std::string(a).c_str(),
                static_cast<int>(w[1]), std::string(b).c_str(), static_cast<int>(w[2]), std::string(c).c_str(),
                static_cast<int>(w[3]), std::string(d).c_str());
  };
  line("Figure", "Measured", "Goal", "Anchor (same run)");
  line(std::string(w[0], '-'), std::string(w[1], '-'), std::string(w[2], '-'), std::string(w[3], '-'));
  for (const ReportRow& r : rows) line(r.figure, r.value, r.goal, r.anchor);
  std::fflush(stdout);
}

// Each row is also shown as it is measured, so a long run shows its progress.
void add_shown(std::vector<ReportRow>& rows, ReportRow row) {
  std::fprintf(stderr, "  %s: %s\n", row.figure.c_str(), row.value.c_str());
  rows.push_back(std::move(row));
}

// The page's report filter, as its filter bar sends it.
Json sales_filter(const char* start, const char* end) {
  return Json{{"date_start", start},  {"date_end", end},        {"id_user", nullptr},
              {"id_member", nullptr}, {"id_kategori", nullptr}, {"id_produk", nullptr},
              {"id_satuan", nullptr}, {"status", "selesai"},    {"hanya_bonus", nullptr}};
}

// The sales report screen's load: the page, and the chart's grouping when it differs.
std::vector<BridgeCall> sales_screen(const char* start, const char* end, const char* chart) {
  Json filter = sales_filter(start, end);
  return {{"db_laporan_penjualan",
           {{"actorId", kReportAdmin}, {"filter", filter}, {"groupBy", "transaksi"}, {"page", 1}, {"limit", 20}}},
          {"db_laporan_penjualan",
           {{"actorId", kReportAdmin}, {"filter", filter}, {"groupBy", chart}, {"page", 1}, {"limit", 1}}}};
}

// The cashier screen's loads when it opens, all sent at once.
std::vector<BridgeCall> cashier_opening() {
  return {{"db_get_all_settings", Json::object()},    {"db_get_active_promos", Json::object()},
          {"db_get_today_stats", Json::object()},     {"db_get_top_products", {{"limit", 5}}},
          {"db_clean_expired_point", Json::object()}, {"db_get_pending_list", Json::object()}};
}

// A cash sale of one unit of each counter product, as the cashier screen sends it.
Json checkout_sale() {
  Json items = Json::array();
  for (std::int64_t p = 1; p <= kCheckoutProducts; ++p) {
    items.push_back({{"id_produk", p}, {"id_satuan", 1}, {"harga_jual", 1'000}, {"jumlah", 1}, {"subtotal", 1'000}});
  }
  return {{"data",
           {{"actor_id", kReportAdmin},
            {"total_harga", 5'000},
            {"diskon", 0},
            {"bayar", 5'000},
            {"diterima", 5'000},
            {"items", items}}}};
}

Json product_page(int page, const char* sort, const std::string& search = "") {
  return {{"page", page},  {"limit", kProductPageSize}, {"search", search}, {"sortField", sort}, {"sortDir", "asc"},
          {"kategori", 0}, {"status", "aktif"}};
}

Json movement_month() {
  return {{"actorId", kReportAdmin},
          {"dateStart", kMonthStart},
          {"dateEnd", kMonthEnd},
          {"search", nullptr},
          {"arah", nullptr},
          {"sumber", nullptr},
          {"page", 1},
          {"limit", kMovementPageSize}};
}

Spread bare(Db& db, int n, const std::string& sql, const std::function<void(orven::db::Query&)>& bind = {}) {
  return measure(n, [&] {
    auto q = db.query(sql);
    if (bind) bind(q);
    while (q.step()) {
    }
  });
}

// A start that finds the day's backup due writes it first; the report's
// starts are everyday starts.
void mark_backup_done(const orven::db::AppHandle& app) {
  Db db = Db::open(orven::db::get_db_path(app));
  (void)orven::db::write_sync_metadata(db, orven::db::kLastBackupAtKey, orven::db::local_now_text());
}

void start_without_backup(const orven::db::AppHandle& app) {
  mark_backup_done(app);
  auto ready = orven::db::init_database(app);
  if (!ready) throw std::runtime_error(ready.error());
}

// From opening the file (its start-up step, the tickets) to the first answer.
double cold_start_ms(const orven::db::AppHandle& app) {
  mark_backup_done(app);
  return orven::bench::elapsed_ms([&] {
    auto ready = orven::db::init_database(app);
    if (!ready) throw std::runtime_error(ready.error());
    ReportBridge bridge(app, kReportAdmin);
    bridge.call("db_get_all_settings", Json::object());
  });
}

// Where the memory left after the run lies.
std::string memory_detail_text(const orven::bench::MemoryDetail& d) {
  constexpr double kMib = 1024.0 * 1024.0;
  orven::db::KeptConnectionMemory kept = orven::db::kept_connection_memory();
  return fmt::format(
      "{} open database files, {} of them kept idle (caches {:.1f}, schemas {:.1f}, statements {:.1f} MiB); "
      "malloc in use {:.1f} MiB",
      d.database_files_open, kept.connections, static_cast<double>(kept.page_cache) / kMib,
      static_cast<double>(kept.schema) / kMib, static_cast<double>(kept.statements) / kMib, d.malloc_in_use_mib);
}

std::int64_t count(Db& db, const char* sql) { return db.query(sql).single_int64(); }

// `cp` of the file beside it, the copy removed again: the floor of any whole copy.
double cp_ms(const fs::path& file) {
  const fs::path copy = file.parent_path() / "cp-probe.db";
  double took = orven::bench::elapsed_ms([&] {
    std::string command = fmt::format("cp '{}' '{}'", file.string(), copy.string());
    if (std::system(command.c_str()) != 0) throw std::runtime_error("cp failed");
  });
  fs::remove(copy);
  return took;
}

void print_shop(const char* label, const orven::db::AppHandle& app) {
  Db db = orven::db::open_db_connection(app);
  std::printf("%s: %.2f GB; %lld products, %lld units, %lld sales, %lld lines, %lld movements, %lld cost slices\n",
              label, static_cast<double>(fs::file_size(orven::db::get_db_path(app))) / 1e9,
              static_cast<long long>(count(db, "SELECT COUNT(*) FROM data_produk")),
              static_cast<long long>(count(db, "SELECT COUNT(*) FROM data_produk_satuan")),
              static_cast<long long>(count(db, "SELECT COUNT(*) FROM penjualan")),
              static_cast<long long>(count(db, "SELECT COUNT(*) FROM penjualan_detail")),
              static_cast<long long>(
                  count(db, "SELECT (SELECT COUNT(*) FROM stok_masuk) + (SELECT COUNT(*) FROM stok_keluar)")),
              static_cast<long long>(count(db, "SELECT COUNT(*) FROM stok_batch_keluar")));
}

// The counter's products get stock the way the program adds it.
void stock_checkout_products(ReportBridge& bridge) {
  for (std::int64_t p = 1; p <= kCheckoutProducts; ++p) {
    bridge.call("db_adjust_stok", {{"actorId", kReportAdmin},
                                   {"data",
                                    {{"id_produk", p},
                                     {"mode", "tambah"},
                                     {"id_satuan", 1},
                                     {"qty", 1'000'000},
                                     {"alasan", "Stok untuk pengukuran"}}}});
  }
}

// Twenty checkout clients posting at once: no sale may be refused, and the
// slowest stay near the typical one.
ReportRow checkout_load_row(ReportBridge& bridge, int seconds, const std::string& where) {
  auto load = orven::bench::run_checkout_load(bridge, checkout_sale(), kCheckoutClients, std::chrono::seconds(seconds));
  return {fmt::format("{} checkout clients for {} s ({})", kCheckoutClients, seconds, where),
          orven::bench::checkout_load_text(load), "no refusal, p99 <= 10x p50",
          fmt::format("p99 {} p50", ratio(load.p99_ms, load.p50_ms))};
}

int load_seconds() {
  const char* text = std::getenv("ORVEN_BENCH_LOAD_SECONDS");
  int seconds = text ? std::atoi(text) : 0;
  return seconds > 0 ? seconds : kCheckoutLoadSeconds;
}

// The checkout clients alone, on a shop of 20,000 products made for the run.
int run_checkout_load_only(int seconds) {
  orven::bench::ShopPlan plan;
  plan.products = 20'000;
  GeneratedShop shop(plan);
  // Some of the generated products are discontinued; the counter's are not.
  shop.open().query("UPDATE data_produk SET is_active = 1 WHERE id_produk <= ?1").bind_all(kCheckoutProducts).run();
  ReportBridge bridge(shop.app(), kReportAdmin);
  stock_checkout_products(bridge);
  print_table({checkout_load_row(bridge, seconds, "20,000 products")});
  return 0;
}

void add_backup_rows(std::vector<ReportRow>& rows, const orven::db::AppHandle& app, int years) {
  // The goals are set on the one-year file.
  for (orven::bench::BackupRow& row :
       orven::bench::backup_rows(app, kReportAdmin, years == 1 ? "one-year file" : "five-year file", years == 1)) {
    rows.push_back({std::move(row.figure), std::move(row.value), std::move(row.goal), std::move(row.anchor)});
  }
}

const char* shop_folder(int years) { return years == 5 ? "five-years" : "one-year"; }

int run_backup_rows(const fs::path& folder) {
  std::vector<ReportRow> rows;
  for (int years : {1, 5}) {
    if (!fs::exists(folder / shop_folder(years) / "pos.db")) continue;
    GeneratedShop shop(orven::bench::large_shop_plan(years), folder / shop_folder(years));
    add_backup_rows(rows, shop.app(), years);
  }
  print_table(rows);
  return 0;
}

// A product file of the online shop's size imported end to end through the
// bridge (the practice pass on a whole copy, the safety snapshot, then the
// rows): the milliseconds it took. Throws on a failure or a short import.
double import_products(const orven::db::AppHandle& app, ReportBridge& bridge, const fs::path& folder) {
  const fs::path csv = folder / "products.csv";
  {
    std::ofstream out(csv);
    out << "kode_produk;nama_produk;satuan_dasar;harga_beli;harga_jual;barcode\n";
    for (int i = 1; i <= kImportedProducts; ++i)
      out << fmt::format("IMP-{:06};Impor {} {};PCS;1000;1200;77{:011}\n", i, i % 2 ? "Kopi" : "Teh", i, i);
  }
  double imported = orven::bench::elapsed_ms([&] {
    Json report = bridge.call(
        "db_csv_import", {{"actorId", kReportAdmin}, {"entity", "produk"}, {"path", csv.string()}, {"mode", "skip"}});
    if (report.value("created", std::int64_t{0}) != kImportedProducts)
      throw std::runtime_error(fmt::format("imported {}", report.dump()));
  });
  fs::remove(csv);
  for (const auto& entry : fs::directory_iterator(orven::db::get_backup_dir(app))) fs::remove_all(entry.path());
  return imported;
}

// A young shop: six products whose units carry no barcode yet, made in a
// temporary folder and its statistics dropped. With statistics, it holds
// those the program takes of it (the owner check a product form runs, then
// what a writing connection leaves at its end), by which a barcode seems to
// match every unit; the statistics it holds are answered.
std::string make_young_shop(const GeneratedShop& shop, bool with_statistics) {
  shop.open().exec("UPDATE data_produk_satuan SET kode_produk = NULL; DELETE FROM sqlite_stat1;");
  // The kept connections go, so each next one reads the statistics as they
  // now stand rather than those it loaded when it opened.
  orven::db::hold_connections().release();
  if (!with_statistics) return "none";
  std::string held;
  {
    Db db = shop.open();
    (void)orven::db::find_code_owner(db, "899000000001", 0);
    orven::db::refresh_planner_statistics(db);
    held = db.query("SELECT stat FROM sqlite_stat1 WHERE idx = 'idx_ps_kode_nc'").first_text().value_or("none");
  }
  orven::db::hold_connections().release();
  return held;
}

// The import on a young shop with the statistics the program wrote, beside
// the same import on a young shop without any.
ReportRow young_shop_import_row(const fs::path& folder) {
  const std::string figure = "CSV import, 20,000 products end to end (young shop, the program's statistics)";
  try {
    orven::bench::ShopPlan plan;
    plan.products = 6;
    double took[2] = {0, 0};
    std::string statistics;
    for (bool with_statistics : {true, false}) {
      GeneratedShop shop(plan);
      std::string held = make_young_shop(shop, with_statistics);
      if (with_statistics) statistics = held;
      ReportBridge bridge(shop.app(), kReportAdmin);
      took[with_statistics ? 0 : 1] = import_products(shop.app(), bridge, folder);
    }
    return {figure, ms(took[0]), "<= 1.5x without statistics",
            fmt::format("idx_ps_kode_nc \"{}\"; without statistics {} ({})", statistics, ms(took[1]),
                        ratio(took[0], took[1]))};
  } catch (const std::exception& e) {
    return {figure, fmt::format("failed: {}", e.what()), "-", "-"};
  }
}

// The CSV imports, run through the bridge on the one-year file, which they
// change: each row beside the same work done bare; then the product import
// on a young shop.
void add_import_rows(std::vector<ReportRow>& rows, const orven::db::AppHandle& work, ReportBridge& bridge,
                     const fs::path& folder) {
  try {
    const fs::path csv = folder / "members.csv";
    {
      std::ofstream out(csv);
      out << "nama;alamat;telepon\n";
      for (int i = 1; i <= kImportedMembers; ++i) out << fmt::format("Pelanggan {};Jl. Pasar {};0812{:07}\n", i, i, i);
    }
    double imported = orven::bench::elapsed_ms([&] {
      bridge.call("db_csv_import",
                  {{"actorId", kReportAdmin}, {"entity", "member"}, {"path", csv.string()}, {"mode", "skip"}});
    });
    Db work_db = orven::db::open_db_connection(work);
    // The import's safety copy of the whole file, alone: what the rows add is
    // the rest. Written, as the import's, into a folder of the program's own.
    const orven::platform::OwnPath safety = orven::db::get_data_dir(orven::AppHandle{folder}) / "safety-alone.db";
    double safety_copy = orven::bench::elapsed_ms([&] { (void)orven::db::copy_database_to_file(work_db, safety); });
    fs::remove(safety);
    double bare_inserts = orven::bench::elapsed_ms([&] {
      orven::db::Transaction txn(work_db, orven::db::Transaction::Mode::Immediate);
      for (int i = 1; i <= kImportedMembers; ++i) {
        work_db.query("INSERT INTO member (kode_member, nama, alamat, telepon) VALUES (?1, ?2, ?3, ?4)")
            .bind_all(fmt::format("BARE{:06}", i), fmt::format("Pelanggan {}", i), "Jl. Pasar", "0812")
            .run();
      }  // rolled back
    });
    add_shown(rows, {"Member import, 20,000 rows with generated codes (one-year file)", ms(imported), "<= 10x bare",
                     fmt::format("bare inserts {} ({}); the safety copy alone {}", ms(bare_inserts),
                                 ratio(imported, bare_inserts), ms(safety_copy))});
    fs::remove(csv);
    // The import's safety snapshot is a whole copy of the file.
    for (const auto& entry : fs::directory_iterator(orven::db::get_backup_dir(work))) fs::remove_all(entry.path());
  } catch (const std::exception& e) {
    add_shown(rows, {"Member import, 20,000 rows with generated codes (one-year file)",
                     fmt::format("failed: {}", e.what()), "-", "-"});
  }

  const std::string product_figure = "CSV import, 20,000 products end to end (one-year file)";
  try {
    double copy = cp_ms(orven::db::get_db_path(work));
    double imported = import_products(work, bridge, folder);
    add_shown(rows, {product_figure, ms(imported), "-", fmt::format("cp of the same file {}", ms(copy))});
  } catch (const std::exception& e) {
    add_shown(rows, {product_figure, fmt::format("failed: {}", e.what()), "-", "-"});
  }
  add_shown(rows, young_shop_import_row(folder));
}

int run_import_rows(const fs::path& folder) {
  GeneratedShop one(orven::bench::large_shop_plan(1), folder / shop_folder(1));
  one.mark_changed();
  ReportBridge bridge(one.app(), kReportAdmin);
  std::vector<ReportRow> rows;
  add_import_rows(rows, one.app(), bridge, folder);
  print_table(rows);
  return 0;
}

// The dashboard with the shop's month chosen, as the page asks for it on the
// program's own day; and its record on a day of the shop's year, whose
// revenue by month covers that whole year, from the kept totals beside the
// same record read from the records alone, which it must equal byte for byte.
void add_dashboard_rows(std::vector<ReportRow>& rows, const GeneratedShop& shop, ReportBridge& bridge,
                        const char* label) {
  const Json month_chosen{{"userId", kReportAdmin}, {"userName", "Admin"}, {"month", "2025-06"}};
  const std::chrono::sys_days shop_day{std::chrono::year{2025} / std::chrono::June / 18};
  Db db = shop.open();
  auto record = [&](orven::db::DashboardRead read) {
    auto r = orven::db::build_dashboard(db, kReportAdmin, "Admin", "2025-06", shop_day, read);
    if (!r) throw std::runtime_error(r.error());
    return orven::db::to_json(*r).dump();
  };
  auto chosen = measure(5, [&] { bridge.call("get_dashboard", month_chosen); });
  std::string kept_text;
  std::string records_text;
  auto kept = measure(5, [&] { kept_text = record(orven::db::DashboardRead::Kept); });
  auto records = measure(3, [&] { records_text = record(orven::db::DashboardRead::Records); });
  add_shown(rows, {fmt::format("Dashboard, Juni 2025 chosen ({} file)", label), spread_text(chosen), "<= 1 s",
                   fmt::format("on 2025-06-18: kept p50 {}, records p50 {}, {}", ms(kept.p50_ms), ms(records.p50_ms),
                               kept_text == records_text ? "same answer" : "DIFFERENT answer")});
}

// A report's spread on the five-year file (through bridge) beside the
// one-year file's (year_bridge), each from spread_of(bridge); a refused call
// leaves its row saying so, and the rest of the report goes on.
template <class SpreadOf>
void both_files_spread(std::vector<ReportRow>& rows, ReportBridge& bridge, ReportBridge& year_bridge,
                       const std::string& figure, const std::string& goal, SpreadOf&& spread_of) {
  try {
    Spread a = spread_of(bridge);
    Spread b = spread_of(year_bridge);
    add_shown(rows, {figure, spread_text(a), goal,
                     fmt::format("p50 {} on the one-year file ({})", ms(b.p50_ms), ratio(a.p50_ms, b.p50_ms))});
  } catch (const std::exception& e) {
    add_shown(rows, {figure, fmt::format("failed: {}", e.what()), goal, "-"});
  }
}

// The same of run timed n times whole.
template <class Run>
void both_files(std::vector<ReportRow>& rows, ReportBridge& bridge, ReportBridge& year_bridge,
                const std::string& figure, int n, const std::string& goal, Run&& run) {
  both_files_spread(rows, bridge, year_bridge, figure, goal,
                    [&](ReportBridge& b) { return measure(n, [&] { run(b); }); });
}

// An answer's SHA-256 in hex, held to the one it gave before.
std::string sha256_hex(std::string_view text) {
  orven::db::Sha256 hash;
  hash.update(text);
  return hash.hex().value_or("-");
}

// The FIFO report's rows: each file's answer n times.
void add_fifo_rows(std::vector<ReportRow>& rows, ReportBridge& bridge, ReportBridge& year_bridge, int n = 3) {
  // Timed to the text the bridge sends: reading 66 MB back into a document
  // is the report's own work, not the program's, and so is the hash that
  // holds each file's answer to its SHA-256 as the report answered before it
  // was made faster, taken after the time.
  std::vector<std::string> fifo_hashes;
  both_files_spread(rows, bridge, year_bridge, "FIFO report of a month", "<= 1 s", [&](ReportBridge& b) {
    std::vector<double> samples;
    for (int i = 0; i < n; ++i) {
      std::vector<std::uint8_t> text;
      samples.push_back(orven::bench::elapsed_ms([&] {
        text = b.call_text("db_laporan_fifo",
                           {{"actorId", kReportAdmin}, {"dateStart", kMonthStart}, {"dateEnd", kMonthEnd}});
      }));
      fifo_hashes.push_back(sha256_hex(std::string_view(reinterpret_cast<const char*>(text.data()), text.size())));
    }
    return Spread{orven::bench::percentile(samples, 0.50), orven::bench::percentile(samples, 0.99)};
  });
  {
    const std::vector<std::string> before = {
        "e46f764849106f7802c088c3376a9722219e40968d0f6acfe621f99cf181493c",   // five-year file
        "0f9447d931e2d3e13340618e9a4183b9fe9a945af911b9666dad35877891d3fd"};  // one-year file
    // The n answers of the five-year file, then the n of the one-year file.
    const auto runs = static_cast<std::size_t>(n);
    bool same = fifo_hashes.size() == 2 * runs;
    for (std::size_t i = 0; same && i < fifo_hashes.size(); ++i) same = fifo_hashes[i] == before[i / runs];
    add_shown(rows, {"FIFO report's answer, byte for byte", same ? "same as before (SHA-256)" : "DIFFERENT",
                     "the same answer on both files",
                     fmt::format("{} / {}", fifo_hashes.empty() ? "-" : fifo_hashes.front().substr(0, 12),
                                 fifo_hashes.empty() ? "-" : fifo_hashes.back().substr(0, 12))});
  }
}

// The FIFO check's rows: each file's answer n times, and what it lists on
// each (a shop the generator made holds what its writers would).
void add_fifo_check_rows(std::vector<ReportRow>& rows, ReportBridge& bridge, ReportBridge& year_bridge, int n = 3) {
  std::vector<std::size_t> listed;
  both_files_spread(rows, bridge, year_bridge, "FIFO check (db_fifo_periksa)", "no slower than before it held costs",
                    [&](ReportBridge& b) {
                      std::vector<double> samples;
                      for (int i = 0; i < n; ++i) {
                        Json answer;
                        samples.push_back(orven::bench::elapsed_ms([&] {
                          answer = b.call("db_fifo_periksa", {{"actorId", kReportAdmin}});
                        }));
                        if (i == 0) listed.push_back(answer.size());
                      }
                      return Spread{orven::bench::percentile(samples, 0.50), orven::bench::percentile(samples, 0.99)};
                    });
  if (listed.size() == 2) {
    add_shown(rows, {"FIFO check's products listed", fmt::format("{} / {}", listed[0], listed[1]), "0 / 0",
                     "five-year file / one-year file"});
  }
}

// The rows one of `add_rows` adds, timed on both large shops.
int run_rows_on_both_shops(const fs::path& folder, int n,
                           void (*add_rows)(std::vector<ReportRow>&, ReportBridge&, ReportBridge&, int)) {
  GeneratedShop five(orven::bench::large_shop_plan(5), folder / shop_folder(5));
  GeneratedShop one(orven::bench::large_shop_plan(1), folder / shop_folder(1));
  start_without_backup(five.app());
  start_without_backup(one.app());
  ReportBridge bridge(five.app(), kReportAdmin);
  ReportBridge year_bridge(one.app(), kReportAdmin);
  std::vector<ReportRow> rows;
  add_rows(rows, bridge, year_bridge, n);
  print_table(rows);
  return 0;
}

// The SHA-256 of each answer of the journal rows as the one-year file gave it
// before the period's journal read only its days: the journal page, then the
// ledger, the profit and loss, the balance sheet and the trial balance. The
// journal page and the two balances were taken again once the file held its
// credit sales, purchases on terms and their payments (the ledger of account
// 1300 and the profit and loss were unchanged by them).
constexpr const char* kJournalAnswersBefore[] = {"3b60b2b0bf7f567a9368be8d3ef0532c3428fe45e54bebfd87d2631f9f5ba444",
                                                 "a1a09a3bba1494aaf4229d8fd5d89ec36703be1c5542ce1fb5c3ed57b6b9f8b2",
                                                 "baa944aa4ed4bb901d41ea614b0f48f3a19ed749b72e2c87683084be09d8a7f1",
                                                 "7ea52f80753583358eb56a7e9dedca43d6a3020263350728ae1b9e8a771c75e8",
                                                 "4eb9bcb4c9364293aadd60cf7ef226a7298ccddae6f46ab0ec6f9d877fb74893"};

// The journal's first page of the half month the screens' side opens the
// Akuntansi screen on, timed to its answer, and the statements that read the
// same journal (a ledger, the profit and loss, the balance sheet), each
// answered once; every answer's text is held to its hash from before, taken
// outside the time.
int run_journal_rows(const fs::path& folder, int n) {
  GeneratedShop one(orven::bench::large_shop_plan(1), folder / shop_folder(1));
  start_without_backup(one.app());
  ReportBridge bridge(one.app(), kReportAdmin);
  std::size_t answered = 0;
  auto held = [&](const Json& answer) {
    std::string hex = sha256_hex(answer.dump());
    bool same = hex == kJournalAnswersBefore[answered++];
    return fmt::format("{} ({})", same ? "same as before" : "DIFFERENT", hex.substr(0, 12));
  };
  const Json args{{"actorId", kReportAdmin},
                  {"dateStart", kMonthStart},
                  {"dateEnd", "2025-06-15"},
                  {"search", ""},
                  {"page", 1},
                  {"limit", 100}};
  std::vector<double> samples;
  Json page;
  for (int i = 0; i < n; ++i) {
    samples.push_back(orven::bench::elapsed_ms([&] { page = bridge.call("db_akuntansi_jurnal", args); }));
  }
  std::string hex = held(page);
  std::vector<ReportRow> rows;
  add_shown(rows, {"Akuntansi journal, first page of 2025-06-01..15 (one-year file)",
                   fmt::format("p50 {:.0f} ms, max {:.0f} ms", orven::bench::percentile(samples, 0.50),
                               orven::bench::percentile(samples, 1.0)),
                   "<= 1 s", hex});
  const std::vector<BridgeCall> statements = {
      {"db_akuntansi_buku_besar",
       {{"actorId", kReportAdmin}, {"kode", "1300"}, {"dateStart", kMonthStart}, {"dateEnd", "2025-06-15"}}},
      {"db_akuntansi_laba_rugi", {{"actorId", kReportAdmin}, {"dateStart", kMonthStart}, {"dateEnd", kMonthEnd}}},
      {"db_akuntansi_neraca", {{"actorId", kReportAdmin}, {"perTanggal", "2025-06-15"}}},
      {"db_akuntansi_neraca_saldo", {{"actorId", kReportAdmin}, {"perTanggal", "2025-06-15"}}},
  };
  for (const BridgeCall& c : statements) {
    Json answer;
    double ms = orven::bench::elapsed_ms([&] { answer = bridge.call(c.name, c.args); });
    add_shown(rows, {c.name + " (one-year file)", fmt::format("{:.0f} ms", ms), "-", held(answer)});
  }
  print_table(rows);
  return 0;
}

int run_dashboard_rows(const fs::path& folder) {
  std::vector<ReportRow> rows;
  for (int years : {1, 5}) {
    GeneratedShop shop(orven::bench::large_shop_plan(years), folder / shop_folder(years));
    start_without_backup(shop.app());
    ReportBridge bridge(shop.app(), kReportAdmin);
    add_dashboard_rows(rows, shop, bridge, years == 5 ? "five-year" : "one-year");
  }
  print_table(rows);
  return 0;
}

// The file of `years` (1 or 5) made ready for the program to open in a
// browser: no backup due at its start, and the Admin signing in with a
// password made for the run. Prints the folder, the Admin's email and that
// password, one a line.
int ready_screens_shop(const fs::path& folder, int years) {
  GeneratedShop one(orven::bench::large_shop_plan(years), folder / shop_folder(years));
  mark_backup_done(one.app());
  std::random_device random;
  std::string password = fmt::format("Layar-{:08x}{:08x}", random(), random());
  auto hash = orven::db::hash_password(password);
  if (!hash) throw std::runtime_error(hash.error());
  Db db = one.open();
  db.query("UPDATE users SET password = ?1 WHERE id = ?2").bind_all(*hash, kReportAdmin).run();
  std::string email =
      db.query("SELECT email FROM users WHERE id = ?1").bind_all(kReportAdmin).first_text().value_or("");
  std::printf("%s\n%s\n%s\n", orven::db::get_data_dir(one.app()).string().c_str(), email.c_str(), password.c_str());
  return 0;
}

int run_report(const fs::path& folder) {
  GeneratedShop five(orven::bench::large_shop_plan(5), folder / shop_folder(5));
  GeneratedShop one(orven::bench::large_shop_plan(1), folder / shop_folder(1));
  const orven::db::AppHandle& big = five.app();
  const orven::db::AppHandle& year = one.app();
  // The writing rows come last and run on the one-year file, which the next
  // run then makes again; the disk holds no copy of either file.
  const orven::db::AppHandle& work = year;

  std::vector<ReportRow> rows;
  auto add = [&rows](ReportRow row) { add_shown(rows, std::move(row)); };
  {
    double big_start = cold_start_ms(big);
    double year_start = cold_start_ms(year);
    add({"Cold start (start-up step + first answer)", ms(big_start), "<= 300 ms",
         fmt::format("{} on the one-year file", ms(year_start))});
  }
  print_shop("Five-year file", big);
  print_shop("One-year file", year);
  for (const auto* shop : {&one, &five}) {
    const char* label = shop == &one ? "one-year" : "five-year";
    Db db = shop->open();
    orven::bench::DerivedShare share = orven::bench::derived_share(db);
    double copy = cp_ms(orven::db::get_db_path(shop->app()));
    add({fmt::format("File and derived data ({} file, by dbstat)", label), orven::bench::derived_share_text(share),
         "derived tables <= 10 % of the file", fmt::format("cp of the same file {}", ms(copy))});
  }

  ReportBridge bridge(big, kReportAdmin);
  ReportBridge year_bridge(year, kReportAdmin);
  Db bare_db = orven::db::open_db_connection(big);

  auto opening_big = measure(3, [&] { bridge.call_together(cashier_opening()); });
  auto opening_year = measure(3, [&] { year_bridge.call_together(cashier_opening()); });
  add({"Cashier screen opening loads (6 calls at once)", spread_text(opening_big), "<= 1 s",
       fmt::format("p50 {} on the one-year file", ms(opening_year.p50_ms))});

  const auto& barcodes = five.barcodes();
  std::size_t next = 0;
  auto hit = measure(500, [&] {
    bridge.call("db_find_product_by_barcode", {{"barcode", barcodes[next++ % barcodes.size()]}});
  });
  auto miss = measure(500, [&] { bridge.call("db_find_product_by_barcode", {{"barcode", "0000000000000"}}); });
  next = 0;
  auto bare_barcode = bare(bare_db, 500, "SELECT id_produk FROM data_produk_satuan WHERE kode_produk = ?1",
                           [&](orven::db::Query& q) { q.bind_all(barcodes[next++ % barcodes.size()]); });
  add({"Barcode hit", spread_text(hit), "p99 <= 2 ms, <= 2x bare",
       fmt::format("bare index lookup p50 {} / p99 {}", ms(bare_barcode.p50_ms), ms(bare_barcode.p99_ms))});
  add({"Barcode miss", spread_text(miss), "p99 <= 2 ms", "same bare lookup"});

  for (const char* typed : {"k", "ko", "kop", "kopi s"}) {
    const int n = 20;
    auto search = measure(n, [&] { bridge.call("db_query_products", {{"search", typed}}); });
    std::string pattern = fmt::format("%{}%", typed);
    auto scan = bare(bare_db, n, "SELECT COUNT(*) FROM data_produk WHERE nama_produk LIKE ?1 OR kode_produk LIKE ?1",
                     [&](orven::db::Query& q) { q.bind_all(pattern); });
    bool short_text = std::string_view(typed).size() < 3;
    add({fmt::format("Search \"{}\" ({} letters)", typed, std::string_view(typed).size()), spread_text(search),
         short_text ? "p99 <= 50 ms, <= 2x bare" : "p99 <= 10 ms, <= 2x bare",
         fmt::format("bare name/code LIKE scan {}", spread_text(scan))});
  }

  {
    Json first = bridge.call("db_get_products_paginated", product_page(1, "nama_produk"));
    auto first_page = measure(5, [&] { bridge.call("db_get_products_paginated", product_page(1, "nama_produk")); });
    std::int64_t filtered = first.value("filtered", first.value("total", std::int64_t{0}));
    int last = static_cast<int>(std::max<std::int64_t>(1, (filtered + kProductPageSize - 1) / kProductPageSize));
    auto far_page = measure(5, [&] { bridge.call("db_get_products_paginated", product_page(last, "nama_produk")); });
    auto bare_first =
        bare(bare_db, 5, "SELECT id_produk FROM data_produk WHERE is_active = 1 ORDER BY nama_produk LIMIT 250");
    auto bare_far = bare(bare_db, 5,
                         "SELECT id_produk FROM data_produk WHERE is_active = 1 ORDER BY nama_produk LIMIT 250 "
                         "OFFSET ?1",
                         [&](orven::db::Query& q) { q.bind_all(std::int64_t{last - 1} * kProductPageSize); });
    add({"Product list, first page", spread_text(first_page), "<= 1 s",
         fmt::format("bare active ids by name p50 {}", ms(bare_first.p50_ms))});
    add({fmt::format("Product list, far page ({})", last), spread_text(far_page), "<= 1 s",
         fmt::format("bare ids by name at its offset p50 {}", ms(bare_far.p50_ms))});
    struct Sorted {
      const char* label;
      const char* field;
      const char* sql;
    };
    for (Sorted s : {Sorted{"category", "nama_kategori",
                            "SELECT p.id_produk FROM data_produk p LEFT JOIN kategori k ON k.id_kategori = "
                            "p.id_kategori WHERE p.is_active = 1 ORDER BY k.nama_kategori LIMIT 250"},
                     Sorted{"price", "harga_jual",
                            "SELECT p.id_produk FROM data_produk p JOIN data_produk_satuan s ON s.id_produk = "
                            "p.id_produk AND s.konversi = 1 WHERE p.is_active = 1 ORDER BY s.harga_jual LIMIT 250"},
                     Sorted{"stock", "stok_dasar",
                            "SELECT id_produk FROM data_produk WHERE is_active = 1 ORDER BY stok_dasar LIMIT 250"}}) {
      auto sorted = measure(5, [&] { bridge.call("db_get_products_paginated", product_page(1, s.field)); });
      auto bare_sorted = bare(bare_db, 5, s.sql);
      add({fmt::format("Product list sorted by {}", s.label), spread_text(sorted), "<= 1 s",
           fmt::format("bare sort p50 {}", ms(bare_sorted.p50_ms))});
    }
    auto by_barcode =
        measure(5, [&] { bridge.call("db_get_products_paginated", product_page(1, "nama_produk", barcodes.front())); });
    auto bare_by_barcode = bare(bare_db, 5, "SELECT id_produk FROM data_produk_satuan WHERE kode_produk LIKE ?1",
                                [&](orven::db::Query& q) { q.bind_all("%" + barcodes.front() + "%"); });
    add({"Product list searched by barcode", spread_text(by_barcode), "<= 1 s",
         fmt::format("bare unit code LIKE scan p50 {}", ms(bare_by_barcode.p50_ms))});
  }

  {
    auto stock_page = [&](int page) {
      return Json{{"actorId", kReportAdmin},
                  {"search", ""},
                  {"idKategori", nullptr},
                  {"page", page},
                  {"limit", kStockPageSize}};
    };
    Json first = bridge.call("db_get_stok_list", stock_page(1));
    std::int64_t total = first.value("total", std::int64_t{0});
    int last = static_cast<int>(std::max<std::int64_t>(1, (total + kStockPageSize - 1) / kStockPageSize));
    auto far = measure(5, [&] { bridge.call("db_get_stok_list", stock_page(last)); });
    auto bare_far = bare(bare_db, 5, "SELECT id_produk FROM data_produk ORDER BY nama_produk LIMIT ?1 OFFSET ?2",
                         [&](orven::db::Query& q) {
                           q.bind_all(std::int64_t{kStockPageSize}, std::int64_t{last - 1} * kStockPageSize);
                         });
    add({fmt::format("Stock list, far page ({})", last), spread_text(far), "<= 1 s",
         fmt::format("bare ids by name at its offset p50 {}", ms(bare_far.p50_ms))});
  }

  auto both_files = [&](const std::string& figure, int n, const std::string& goal, auto&& run) {
    ::both_files(rows, bridge, year_bridge, figure, n, goal, run);
  };
  both_files("Movement log of a month", 5, "<= 1.5x one-year file",
             [](ReportBridge& b) { b.call("db_mutasi_stok", movement_month()); });
  const std::int64_t card_product = 4'242;
  both_files("Stock card of a month", 10, "<= 1.5x one-year file", [&](ReportBridge& b) {
    b.call("db_kartu_stok",
           {{"actorId", kReportAdmin}, {"idProduk", card_product}, {"dateStart", kMonthStart}, {"dateEnd", kMonthEnd}});
  });
  both_files("Sales report of a month (screen's calls)", 5, "-",
             [](ReportBridge& b) { b.call_together(sales_screen(kMonthStart, kMonthEnd, "hari")); });
  both_files("Sales report of a year (screen's calls)", 3, "<= 300 ms, <= 1.5x one-year file",
             [](ReportBridge& b) { b.call_together(sales_screen(kYearStart, kYearEnd, "bulan")); });
  add_fifo_rows(rows, bridge, year_bridge);
  add_fifo_check_rows(rows, bridge, year_bridge);
  // The report's inventory from the kept totals of the layers, row for row
  // against the sums over the layers it was read from before.
  for (auto [app, label] : {std::pair{&big, "five-year file"}, std::pair{&year, "one-year file"}}) {
    Db db = orven::db::open_db_connection(*app);
    const std::string from_layers = orven::bench::fifo_inventory_from_layers_sql();
    std::vector<orven::db::FifoStockRow> kept_rows = orven::db::read_fifo_stock(db).rows();
    bool same = kept_rows == orven::db::read_fifo_stock_statement(db, from_layers);
    auto kept = measure(3, [&] { orven::db::read_fifo_stock(db); });
    auto summed = bare(db, 1, from_layers);
    add({fmt::format("FIFO report's inventory, kept totals ({})", label),
         same ? fmt::format("same rows ({})", kept_rows.size()) : "DIFFERENT rows",
         "the same as the sums over the layers",
         fmt::format("kept {}, sums over the layers {}", ms(kept.p50_ms), ms(summed.p50_ms))});
  }
  add_dashboard_rows(rows, one, year_bridge, "one-year");
  add_dashboard_rows(rows, five, bridge, "five-year");
  both_files("db_cek_konsistensi_stok", 1, "<= 1 s",
             [](ReportBridge& b) { b.call("db_cek_konsistensi_stok", Json::object()); });

  // Backups write audit rows and the time of the last backup only, which no
  // other row reads.
  for (auto [app, label, goals] :
       {std::tuple{&year, "one-year file", true}, std::tuple{&big, "five-year file", false}}) {
    for (orven::bench::BackupRow& row : orven::bench::backup_rows(*app, kReportAdmin, label, goals)) {
      rows.push_back({std::move(row.figure), std::move(row.value), std::move(row.goal), std::move(row.anchor)});
    }
  }

  one.mark_changed();
  ReportBridge& work_bridge = year_bridge;
  {
    // The counter's products get stock the way the program adds it, then sell five lines a sale.
    stock_checkout_products(work_bridge);
    Json sale = checkout_sale();
    auto checkout = measure(300, [&] { work_bridge.call("db_checkout", sale); });
    orven::bench::Spread bare_writes;
    {
      // Holds the posting turn while it lives: ended before the clients below post.
      Db posting = orven::db::open_posting_connection(work);
      int n = 0;
      bare_writes =
          measure(300, [&] { orven::bench::write_bare_sale(posting, fmt::format("BARE-{}", ++n), kCheckoutProducts); });
    }
    rows.push_back(
        {"db_checkout, 5 lines (FIFO, FULL; one-year file)", spread_text(checkout), "p99 <= 15 ms, <= 2x bare",
         fmt::format("bare writes {} ({})", spread_text(bare_writes), ratio(checkout.p50_ms, bare_writes.p50_ms))});
    add(checkout_load_row(work_bridge, load_seconds(), "one-year file"));
  }

  {
    // The report screen's page read over and over beside the counter.
    BridgeCall report = sales_screen(kMonthStart, kMonthEnd, "hari").front();
    orven::bench::CounterLoad load = orven::bench::measure_counter_beside_reports(
        work_bridge, checkout_sale(), kCounterClients, report, kReportReaders, kCounterLoadRun);
    add({fmt::format("Checkouts, {} clients beside {} sales-report readers (one-year file)", kCounterClients,
                     kReportReaders),
         fmt::format("{:.0f}/s ({:.0f}% of alone; {} refused)", load.beside_per_s,
                     load.alone_per_s > 0 ? 100 * load.beside_per_s / load.alone_per_s : 0.0, load.refused),
         ">= 70% of alone",
         fmt::format("{:.0f}/s alone; readers {:.1f} reports/s ({} refused)", load.alone_per_s, load.reports_per_s,
                     load.reports_refused)});
  }

  add_import_rows(rows, work, work_bridge, folder);

  orven::bench::PrivateMemory memory = orven::bench::read_private_memory();
  rows.push_back(
      {"Private memory after the run",
       fmt::format("Private_Dirty {:.1f} MiB, Anonymous {:.1f} MiB", memory.private_dirty_mib, memory.anonymous_mib),
       "<= 40 MB", memory_detail_text(orven::bench::read_memory_detail())});

  print_table(rows);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  orven::platform::limit_malloc_arenas();  // as the program starts
  if (argc < 2) {
    std::fprintf(
        stderr,
        "usage: %s FOLDER [--generate-only | --backup-rows | --import-rows | --dashboard-rows | --fifo-rows [RUNS] | "
        "--fifo-check-rows [RUNS] | --journal-rows [RUNS] | --screens-shop [YEARS]] | "
        "--checkout-load "
        "SECONDS\n",
        argv[0]);
    return 2;
  }
  if (std::string_view(argv[1]) == "--checkout-load") {
    try {
      return run_checkout_load_only(argc > 2 ? std::max(1, std::atoi(argv[2])) : kCheckoutLoadSeconds);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "bench-report: %s\n", e.what());
      return 1;
    }
  }
  const fs::path folder = fs::absolute(argv[1]);
  try {
    if (argc > 2 && std::string_view(argv[2]) == "--generate-only") {
      for (int years : {1, 5}) {
        double took = orven::bench::elapsed_ms([&] {
          GeneratedShop shop(orven::bench::large_shop_plan(years), folder / shop_folder(years));
          std::printf("%s shop: %s\n", years == 5 ? "Five-year" : "One-year", shop.generated() ? "generated" : "kept");
          // A kept file made by an earlier build gets its derived data's present
          // form here, as its next start would make it, not in the measured start.
          if (!shop.generated()) start_without_backup(shop.app());
        });
        std::printf("  in %.1f s\n", took / 1000);
        std::fflush(stdout);
      }
      return 0;
    }
    if (argc > 2 && std::string_view(argv[2]) == "--backup-rows") return run_backup_rows(folder);
    if (argc > 2 && std::string_view(argv[2]) == "--import-rows") return run_import_rows(folder);
    if (argc > 2 && std::string_view(argv[2]) == "--dashboard-rows") return run_dashboard_rows(folder);
    if (argc > 2 && std::string_view(argv[2]) == "--fifo-rows")
      return run_rows_on_both_shops(folder, argc > 3 ? std::max(1, std::atoi(argv[3])) : 3, add_fifo_rows);
    if (argc > 2 && std::string_view(argv[2]) == "--fifo-check-rows")
      return run_rows_on_both_shops(folder, argc > 3 ? std::max(1, std::atoi(argv[3])) : 3, add_fifo_check_rows);
    if (argc > 2 && std::string_view(argv[2]) == "--journal-rows")
      return run_journal_rows(folder, argc > 3 ? std::max(1, std::atoi(argv[3])) : 3);
    if (argc > 2 && std::string_view(argv[2]) == "--screens-shop")
      return ready_screens_shop(folder, argc > 3 && std::atoi(argv[3]) == 5 ? 5 : 1);
    return run_report(folder);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench-report: %s\n", e.what());
    return 1;
  }
}
