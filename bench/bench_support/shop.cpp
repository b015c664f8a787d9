/*
 * Fills a new SQLite file with a made-up shop, drawn from the plan and its seed, for benchmarks to
 * run against. A GeneratedShop either reuses a kept folder whose stamp matches the plan or calls
 * generate, which creates the schema, strips the indexes, inserts catalogue and history, and then
 * restores indexes, settings and derived data. Sales come from write_sales_history, which moves no
 * stock, or from write_posted_sales when the plan posts its stock. One random stream runs through
 * catalogue and sales, so the order of the draws is part of the result. write_bare_sale stands
 * apart and adds one sale to an existing shop.
 */
#include "bench_support/shop.h"

#include <fmt/format.h>

#include <array>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>

#include "bench_support/back_office.h"
#include "bench_support/posted_sales.h"
#include "bench_support/shop_expenses.h"
#include "db/derived/derived_data.h"
#include "db/schema.h"
#include "db/store/planner_statistics.h"

namespace orven::bench {
namespace {

namespace fs = std::filesystem;

// "Kopi" has to stay in this list, as kNameFragment promises a word found in many product names.
// The list lengths are the bounds of the random picks, so a new entry changes the names a seed
// gives.
constexpr std::array kItems = {"Kopi",  "Teh",     "Gula",  "Beras", "Minyak", "Susu",   "Mie",  "Sabun",
                               "Sampo", "Biskuit", "Kecap", "Saus",  "Garam",  "Tepung", "Roti", "Air Mineral"};
constexpr std::array kBrands = {"Sari", "Maju", "Jaya", "Sentosa", "Makmur", "Indah", "Prima", "Abadi"};
constexpr std::array kSizes = {"100 g", "250 g", "500 g", "1 kg", "1 L", "600 ml", "isi 10", "sachet"};
// Units of measure of the first-run setup: PCS 1, BOX 2, LUSIN 3, PACK 7.
constexpr std::array<std::int64_t, 3> kPackUnits = {2, 3, 7};
// Base units per pack. The generator picks between two neighbouring entries: the second unit of a
// product holds 12 or 24, the third 24 or 6.
constexpr std::array<std::int64_t, 3> kPackSizes = {12, 24, 6};

// Raise it whenever the generator writes different data: kept shops of an
// older version are then made again.
constexpr int kShopGeneratorVersion = 5;
constexpr const char* kShopStampFile = "shop.stamp";

// Puts the generator version and each field of the plan into one line. A field added to ShopPlan
// must be added here too, or a kept shop made with another value of it would be reused.
std::string shop_stamp(const ShopPlan& plan) {
  return fmt::format("orven-bench-shop {} {} {} {} {} {} {} {} {} {} {}\n", kShopGeneratorVersion, plan.products,
                     plan.categories, plan.price_changes_per_product, plan.sales, plan.sales_years, plan.varied_sales,
                     plan.posted_stock, plan.expenses, plan.back_office, plan.seed);
}

// A missing stamp file reads as an empty text, which cannot equal a real stamp, so the shop is
// made again.
std::string read_stamp(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The indexes of the schema, dropped while the rows go in and made again in
// one sorted pass each afterwards, which is far quicker than keeping them up
// row by row.
std::vector<std::string> drop_secondary_indexes(db::Db& db) {
  // The list is read to its end before the first DROP, because SQLite refuses to drop an index
  // while a query is still reading.
  std::vector<std::pair<std::string, std::string>> indexes;
  {
    // Rows without SQL text are the indexes SQLite makes itself for PRIMARY KEY and UNIQUE
    // constraints. They cannot be dropped, so those constraints still hold during the load.
    auto q = db.query("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL");
    while (q.step()) indexes.emplace_back(q.text(0), q.text(1));
  }
  std::vector<std::string> recreate;
  for (const auto& [name, sql] : indexes) {
    db.exec(fmt::format("DROP INDEX \"{}\"", name));
    recreate.push_back(sql);
  }
  return recreate;
}

fs::path make_dir() {
  // mkdtemp replaces the six X characters in place and creates the folder, so the same string then
  // holds the real path.
  std::string pattern = (fs::temp_directory_path() / "orven-bench-shop-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
  return pattern;
}

// Writes the sales without stock movements, each paid in full. It expects the products to exist
// already and, for varied sales, also users 1 to 3 and members 1 to 500.
void write_sales_history(db::Db& db, const ShopPlan& plan, std::mt19937_64& rng) {
  auto pick = [&](std::uint64_t n) { return rng() % n; };
  const int kDays = 365 * plan.sales_years;
  int day = -1;
  int running = 0;
  for (int s = 0; s < plan.sales; ++s) {
    // Spreads the sales evenly: with 1,000 sales in one year, sale 500 falls on day 500 * 365 /
    // 1000 = 182, counted from 0. The product is taken in 64 bits because 1,670,000 sales over
    // 1,825 days pass the range of int.
    int today = static_cast<int>(static_cast<std::int64_t>(s) * kDays / plan.sales);
    // Numbers the sales within their day from 1, which keeps the invoice ids unique. The scheme
    // relies on the days never going backwards.
    running = today == day ? running + 1 : 1;
    day = today;
    std::tm tm{};
    // tm_year counts from 1900, so one year of sales starts on 1 January 2025 and five years start
    // in 2021.
    tm.tm_year = 126 - plan.sales_years;
    // The day may run far past 31; mktime carries it into the right month. Day 59 of 2025 gives 60
    // January, which becomes 1 March. Noon keeps a daylight saving shift from changing the date.
    tm.tm_mday = 1 + day;
    tm.tm_hour = 12;
    std::mktime(&tm);
    std::string date = fmt::format("{:04}{:02}{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    std::string id = fmt::format("INV-{}-{:04}", date, running);
    std::string at = fmt::format("{}-{}-{} {:02}:{:02}:00", date.substr(0, 4), date.substr(4, 2), date.substr(6, 2),
                                 8 + pick(12), pick(60));
    struct Line {
      std::int64_t id_produk, harga, jumlah;
      std::int64_t id_satuan = 1, konversi = 1, bonus = 0;
      // When false, the line's harga_beli_copy is stored as NULL.
      bool snapshot = true;
    };
    std::vector<Line> lines(1 + pick(5));
    std::int64_t total = 0;
    for (Line& l : lines) {
      // Prices run from 1,000 to 25,750 in steps of 250, and quantities from 1 to 5.
      l = {1 + static_cast<std::int64_t>(pick(plan.products)), 1'000 + static_cast<std::int64_t>(pick(100)) * 250,
           1 + static_cast<std::int64_t>(pick(5))};
      if (plan.varied_sales) {
        // A pack line costs twelve times the base price. The bonus test comes afterwards, so a
        // line can be both a pack and free.
        if (pick(8) == 0) {
          l.id_satuan = 2;
          l.konversi = 12;
          l.harga *= 12;
        }
        if (pick(20) == 0) {
          l.bonus = 1;
          l.harga = 0;
        }
        l.snapshot = pick(10) != 0;
      }
      total += l.jumlah * l.harga;
    }
    if (plan.varied_sales) {
      std::int64_t user = 1 + static_cast<std::int64_t>(pick(3));
      std::optional<std::int64_t> member;
      if (pick(4) == 0) member = 1 + static_cast<std::int64_t>(pick(500));
      bool voided = pick(50) == 0;
      db.query(
            "INSERT INTO penjualan (id_penjualan, id_member, total_item, total_harga, bayar, diterima, id_user, "
            "status, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?4, ?4, ?5, ?6, ?7, ?7)")
          .bind_all(id, member, static_cast<std::int64_t>(lines.size()), total, user, voided ? "void" : "selesai", at)
          .run();
      for (const Line& l : lines) {
        // Takes about five sixths of the price, rounded down to a multiple of konversi so that the
        // cost per base unit is whole. A pack at 15,000 gives 12,500, then 1,041 * 12 = 12,492. A
        // bonus line has no price to derive from and starts at 1,000.
        std::int64_t beli = (l.harga == 0 ? 1'000 : l.harga - l.harga / 6) / l.konversi * l.konversi;
        db.query(
              "INSERT INTO penjualan_detail (id_penjualan, id_produk, id_satuan, harga_jual, jumlah, subtotal, "
              "konversi_copy, harga_beli_copy, hpp_fifo, is_bonus, created_at, updated_at) "
              "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?11)")
            .bind_all(id, l.id_produk, l.id_satuan, l.harga, l.jumlah, l.jumlah * l.harga, l.konversi,
                      l.snapshot ? std::optional(beli) : std::nullopt, l.jumlah * beli, l.bonus, at)
            .run();
      }
      // Takes back one unit of the first line, whatever quantity was sold, dated two days after
      // the sale. Voided sales get no return.
      if (!voided && pick(40) == 0) {
        const Line& l = lines.front();
        std::int64_t beli = (l.harga == 0 ? 1'000 : l.harga - l.harga / 6);
        db.query(
              "INSERT INTO retur_penjualan (no_retur, id_penjualan, total_refund, total_hpp, total_hpp_fifo, id_user, "
              "status, created_at) VALUES (?1, ?2, ?3, ?4, ?4, 1, 'selesai', datetime(?5, '+2 days'))")
            .bind_all("RTR-" + id.substr(4), id, l.harga, beli, at)
            .run();
        // last_insert_id must still be that of the return's header, so no other insert may come
        // between the two statements.
        db.query(
              "INSERT INTO retur_penjualan_detail (id_retur, id_produk, id_satuan, jumlah, harga_jual, subtotal, "
              "konversi_copy, harga_beli_copy, hpp_fifo) VALUES (?1, ?2, ?3, 1, ?4, ?4, ?5, ?6, ?6)")
            .bind_all(db.last_insert_id(), l.id_produk, l.id_satuan, l.harga, l.konversi, beli)
            .run();
      }
      // The varied sale is complete here; the statements below write the plain form, with user 1,
      // base units and no FIFO cost.
      continue;
    }
    db.query(
          "INSERT INTO penjualan (id_penjualan, total_item, total_harga, bayar, diterima, id_user, status, created_at, "
          "updated_at) VALUES (?1, ?2, ?3, ?3, ?3, 1, ?4, ?5, ?5)")
        .bind_all(id, static_cast<std::int64_t>(lines.size()), total, pick(50) == 0 ? "void" : "selesai", at)
        .run();
    for (const Line& l : lines) {
      db.query(
            "INSERT INTO penjualan_detail (id_penjualan, id_produk, id_satuan, harga_jual, jumlah, subtotal, "
            "konversi_copy, harga_beli_copy, is_bonus, created_at, updated_at) VALUES (?1, ?2, 1, ?3, ?4, ?5, 1, ?6, "
            "0, ?7, ?7)")
          .bind_all(id, l.id_produk, l.harga, l.jumlah, l.jumlah * l.harga, l.harga - l.harga / 6, at)
          .run();
    }
  }
}

}  // namespace

// One year gives 334,000 sales and five years 1,670,000, so the density per year stays the same.
// The other sizes keep the defaults of ShopPlan.
ShopPlan large_shop_plan(int years) {
  ShopPlan plan;
  plan.sales = 1'670'000 * years / 5;
  plan.sales_years = years;
  plan.varied_sales = true;
  plan.posted_stock = true;
  plan.expenses = true;
  plan.back_office = true;
  return plan;
}

// Expects products 1 to `lines` to exist, as the stock UPDATE changes no row for a missing one.
// Three lines give a total of 3,000 and take one base unit from products 1, 2 and 3.
void write_bare_sale(db::Db& db, const std::string& id, std::int64_t lines) {
  db::Transaction txn(db, db::Transaction::Mode::Immediate);
  db.query("INSERT INTO penjualan (id_penjualan, total_item, total_harga) VALUES (?1, ?2, ?3)")
      .bind_all(id, lines, lines * 1'000)
      .run();
  for (std::int64_t p = 1; p <= lines; ++p) {
    db.query(
          "INSERT INTO penjualan_detail (id_penjualan, id_produk, id_satuan, harga_jual, jumlah, subtotal) "
          "VALUES (?1, ?2, 1, 1000, 1, 1000)")
        .bind_all(id, p)
        .run();
    db.query("UPDATE data_produk SET stok_dasar = stok_dasar - 1 WHERE id_produk = ?1").bind_all(p).run();
    db.query(
          "INSERT INTO stok_keluar (id_produk, id_satuan, qty, sumber, no_referensi, tanggal) "
          "VALUES (?1, 1, 1, 'penjualan', ?2, datetime('now','localtime'))")
        .bind_all(p, id)
        .run();
  }
  txn.commit();
}

// app_ is built from dir_, which works because dir_ is declared before it in the class.
GeneratedShop::GeneratedShop(const ShopPlan& plan) : dir_(make_dir()), app_{dir_} {
  generate(plan);
  generated_ = true;
}

GeneratedShop::GeneratedShop(const ShopPlan& plan, const fs::path& folder)
    : dir_(folder), temporary_(false), app_{folder} {
  const fs::path stamp = dir_ / kShopStampFile;
  // Both must hold: the database file is there, and its stamp equals this plan's text exactly.
  if (fs::exists(db::get_db_path(app_)) && read_stamp(stamp) == shop_stamp(plan)) {
    read_samples();
    return;
  }
  // Deletes everything in the folder, so a caller must name one that holds nothing but the shop.
  fs::remove_all(dir_);
  fs::create_directories(dir_);
  generate(plan);
  generated_ = true;
  // Written last: a generation cut short leaves no stamp and is made again.
  std::ofstream(stamp) << shop_stamp(plan);
}

// Removes only the stamp. The database stays usable for the rest of this run, and the next
// constructor finds no match and rebuilds it.
void GeneratedShop::mark_changed() const {
  std::error_code ignored;
  fs::remove(dir_ / kShopStampFile, ignored);
}

// Needed only for a reused file, as generate gathers its samples while inserting. The codes come
// out the same as then, but the barcodes are chosen by row id instead of by a random draw, so they
// differ.
void GeneratedShop::read_samples() {
  db::Db db = open();
  auto barcodes = db.query("SELECT kode_produk FROM data_produk_satuan WHERE kode_produk IS NOT NULL AND id % 300 = 0");
  while (barcodes.step()) barcodes_.push_back(barcodes.text(0));
  auto codes = db.query("SELECT kode_produk FROM data_produk WHERE id_produk % 1000 = 1 ORDER BY id_produk");
  while (codes.step()) codes_.push_back(codes.text(0));
}

// Writes on a connection of its own without journal or syncs (a cut-off run
// leaves no stamp and is made again), then hands the file back in the
// program's own settings with its derived data and planner statistics.
void GeneratedShop::generate(const ShopPlan& plan) {
  auto ready = db::init_database(app_);
  if (!ready) throw std::runtime_error(ready.error());
  db::Db db = db::Db::open(db::get_db_path(app_));
  if (db.query("PRAGMA journal_mode = OFF").first_text().value_or("") != "off") {
    throw std::runtime_error("the new shop's file is still in use");
  }
  // A negative cache_size counts KiB, so this is 256 MiB.
  db.exec("PRAGMA synchronous = OFF; PRAGMA cache_size = -262144;");
  // The derived data is recounted once at the end: its triggers would
  // otherwise follow every row, without the indexes they look up by.
  db::clear_derived_data(db);
  std::vector<std::string> indexes = drop_secondary_indexes(db);
  db.exec(
      "INSERT OR IGNORE INTO data_satuan (id_satuan, nama_satuan) VALUES (2, 'BOX'), (3, 'LUSIN'), (7, 'PACK');"
      "INSERT INTO users (id, name, email, password, level, is_active) VALUES (1, 'Admin', 'admin@toko.test', 'x', 1, "
      "1)");
  // Every draw shifts all later ones. Adding, removing or reordering a pick changes the data for
  // the same seed and calls for a higher kShopGeneratorVersion.
  std::mt19937_64 rng(plan.seed);
  auto pick = [&](std::uint64_t n) { return rng() % n; };

  db::Transaction txn(db, db::Transaction::Mode::Immediate);
  for (int k = 1; k <= plan.categories; ++k) {
    db.query("INSERT INTO kategori (id_kategori, nama_kategori, slug, urutan) VALUES (?1, ?2, ?3, ?1)")
        .bind_all(k, fmt::format("Kategori {:02}", k), fmt::format("kategori-{:02}", k))
        .run();
  }
  std::uint64_t next_barcode = 8'991'000'000'000;
  // A shop that posts its stock opens it on the day before its first sale.
  const std::string opened_at =
      plan.posted_stock ? fmt::format("{} 08:00:00", posted_sales_start(plan.sales_years)) : "2025-01-01 08:00:00";
  std::vector<ShopProduct> posted;
  if (plan.posted_stock) posted.resize(static_cast<std::size_t>(plan.products));
  for (int p = 1; p <= plan.products; ++p) {
    std::string kode = fmt::format("PRD-{:06}", p);
    std::string nama = fmt::format("{} {} {} {}", kItems[pick(kItems.size())], kBrands[pick(kBrands.size())],
                                   kSizes[pick(kSizes.size())], p);
    // A skewed spread: the first category holds a tenth of the products.
    std::int64_t kategori = pick(10) == 0 ? 1 : 1 + static_cast<std::int64_t>(pick(plan.categories));
    // Drawn the same way with or without posted stock, so this step leaves the random stream in
    // step for both. Posted stock is then cut to 0 to 60: a draw of 499 becomes 11.
    std::int64_t stok = static_cast<std::int64_t>(pick(500));
    // Posted stock starts low: the purchases that restock it are part of the history.
    if (plan.posted_stock) stok %= 61;
    bool active = pick(12) != 0;
    db.query(
          "INSERT INTO data_produk (id_produk, id_kategori, kode_produk, nama_produk, stok_dasar, merk, is_active, "
          "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8)")
        .bind_all(p, kategori, kode, nama, stok, kBrands[pick(kBrands.size())], active, opened_at)
        .run();
    ShopProduct* record = plan.posted_stock ? &posted[static_cast<std::size_t>(p - 1)] : nullptr;
    // unit_count starts at 0 here, not at its default of 1, because the unit loop below uses it as
    // the next free index.
    if (record) *record = {kode, nama, stok, {}, 0};
    if (p % 1000 == 1) codes_.push_back(kode);

    // Buying prices run from 500 to 50,250 in steps of 250, so the fifth added for the selling
    // price is always whole.
    std::int64_t beli = 500 + static_cast<std::int64_t>(pick(200)) * 250;
    std::int64_t jual = beli + beli / 5;
    int units = 1 + static_cast<int>(pick(3));
    for (int u = 0; u < units; ++u) {
      std::int64_t konversi = u == 0 ? 1 : kPackSizes[static_cast<std::size_t>(u - 1 + pick(2)) % 3];
      std::int64_t satuan = u == 0 ? 1 : kPackUnits[static_cast<std::size_t>(u - 1)];
      // Most base units carry a barcode, fewer packs do.
      bool with_barcode = u == 0 ? pick(10) != 0 : pick(3) == 0;
      // A unit without a barcode stores NULL and uses up no number, and the numbers only count up,
      // so no two units share one.
      std::optional<std::string> barcode;
      if (with_barcode) barcode = std::to_string(next_barcode++);
      if (barcode && pick(300) == 0) barcodes_.push_back(*barcode);
      db.query(
            "INSERT INTO data_produk_satuan (id_produk, id_satuan, kode_produk, harga_beli, harga_jual, konversi, "
            "diskon) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0)")
          .bind_all(p, satuan, barcode, beli * konversi, jual * konversi, konversi)
          .run();
      if (record)
        record->units[static_cast<std::size_t>(record->unit_count++)] = {satuan, konversi, beli * konversi,
                                                                         jual * konversi};
    }
    // Even steps record a buying price and odd ones a selling price. Only the audit rows are
    // written; the prices of the product's units stay as they are. Days stop at 28 so that the
    // date exists in each month.
    for (int c = 0; c < plan.price_changes_per_product; ++c) {
      std::string at =
          fmt::format("2025-{:02}-{:02} {:02}:{:02}:00", 1 + pick(12), 1 + pick(28), 8 + pick(12), pick(60));
      std::int64_t baru = beli + static_cast<std::int64_t>(pick(20)) * 50;
      if (c % 2 == 0) {
        db.query(
              "INSERT INTO audit_harga_beli (id_produk, id_satuan, harga_lama, harga_baru, sumber, no_referensi, "
              "user_id, created_at, updated_at) VALUES (?1, 1, ?2, ?3, 'pembelian', ?4, 1, ?5, ?5)")
            .bind_all(p, beli, baru, fmt::format("PBL/{}", p), at)
            .run();
      } else {
        db.query(
              "INSERT INTO audit_harga_jual (id_produk, id_satuan, harga_lama, harga_baru, user_id, sumber, "
              "created_at, updated_at) VALUES (?1, 1, ?2, ?3, 1, 'master', ?4, ?4)")
            .bind_all(p, jual, baru + baru / 5, at)
            .run();
      }
    }
  }
  if (plan.varied_sales) {
    db.exec(
        "INSERT INTO users (id, name, email, password, level, is_active) VALUES (2, 'Kasir Pagi', 'k2@toko.test', "
        "'x', 2, 1), (3, 'Kasir Sore', 'k3@toko.test', 'x', 2, 1)");
    for (int m = 1; m <= 500; ++m) {
      db.query("INSERT INTO member (id_member, kode_member, nama) VALUES (?1, ?2, ?3)")
          .bind_all(m, fmt::format("MBR-{:04}", m), fmt::format("Member {}", m))
          .run();
    }
  }
  if (!plan.posted_stock) write_sales_history(db, plan, rng);
  // The catalogue must be committed before the posted sales start, as that writer uses
  // transactions of its own and SQLite does not nest them.
  txn.commit();
  if (plan.posted_stock) write_posted_sales(db, plan, rng, posted);
  if (plan.expenses) write_shop_expenses(db, plan.sales_years, plan.seed, kAdmin);

  // An index declared UNIQUE checks its rows only now, so duplicates among the inserted rows would
  // surface here and not at their INSERT.
  for (const std::string& sql : indexes) db.exec(sql);
  // After the indexes: the writers look their bills and ledgers up by them.
  if (plan.back_office) write_back_office(db, plan.sales_years, plan.products, plan.seed, kAdmin);
  db.query("PRAGMA journal_mode = WAL").first_text();
  db.exec("PRAGMA synchronous = NORMAL;");
  {
    db::Transaction recount(db, db::Transaction::Mode::Immediate);
    db::refill_derived_data(db);
    recount.commit();
  }
  // Comes last, when the rows, indexes and derived data it measures are in place.
  db::refresh_planner_statistics(db);
}

// A kept folder is left alone. The error code form of remove_all is used because an exception must
// not leave a destructor.
GeneratedShop::~GeneratedShop() {
  if (!temporary_) return;
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

}  // namespace orven::bench
