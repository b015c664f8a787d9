// Mutations drawn from the engine's own schema: a shop the writers made,
// each column of each of its tables (as the engine lists them) set in turn to
// its neighbours, one row at a time. Each such file is either refused by the
// intake, on both roads, at a table, row and column in the intake's own
// words, or it is a shop the program works with: every reader answers, a
// record saved back through its writer stays as it is, rebuilding the FIFO
// layers changes no figure no check reports, recounting the kept day totals
// changes none, and the program's own checks report nothing they do not
// report of the writers' shop but what they name (a stock its movements do
// not hold, a layer or cost its rebuild prices again). The intake's check runs directly on every mutation (on a sample
// of each column's neighbours in the sanitizer's build); the real roads (restore and import through their commands) run
// on a sample of the columns each run, which also holds the direct check to their verdicts. The choices follow a seed
// the run prints (ORVEN_MUTATION_SEED repeats it).

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "db/intake.h"
#include "db/intake/columns.h"
#include "db/snapshot.h"
#include "db/store/money.h"
#include "db/store/sql_values.h"
#include "db/stored_rules.h"
#include "test_support/app_fixture.h"
#include "test_support/day_totals_check.h"
#include "test_support/intake_shop.h"
#include "test_support/own_path.h"
#include "test_support/reading_commands.h"
#include "test_support/sale_args.h"
#include "test_support/sanitizer.h"
#include "test_support/test_db.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kMutAdmin = 1;

// A shop whose commands run directly (the access checks are the bridge's,
// tried elsewhere), as its Admin.
struct MutShop {
  test::AppFixture fx;

  Result<Json> run(const std::string& name, Json args) const { return fx.run(name, std::move(args)); }
  // Brings a file in by one road's command.
  bool brought(const std::string& command, const fs::path& file) const {
    Result<Json> r = run(command, {{"actorId", kMutAdmin}, {"path", file.string()}});
    EXPECT_TRUE(r) << command << ": " << (r ? "" : r.error());
    return static_cast<bool>(r);
  }
  Json ok(const std::string& name, Json args) const {
    Result<Json> r = run(name, std::move(args));
    EXPECT_TRUE(r) << name << ": " << (r ? "" : r.error());
    return r ? *r : Json();
  }
};

// The first-run setup: the shop and its Admin.
void mut_set_up(const MutShop& shop) {
  shop.ok("db_setup_initialize", {{"data",
                                   {{"nama_toko", "Toko"},
                                    {"admin_nama", "Budi"},
                                    {"admin_username", "budi"},
                                    {"admin_password", "rahasia123"}}}});
}

// The writers' shop: products with units and stock, a supplier, a member
// earning points, a promotion whose bonus a sale takes, cash and credit
// sales, a held cart, a return, a purchase on credit, payments of both
// bills, an adjustment, a count, an expense, a second account, a reward and
// the shop's settings.
void seed_mutation_shop(const MutShop& shop) {
  mut_set_up(shop);
  auto call = [&](const std::string& name, Json args) {
    args["actorId"] = kMutAdmin;
    return shop.ok(name, std::move(args));
  };
  call("db_create_kategori", {{"data", {{"nama_kategori", "Minuman"}}}});
  std::int64_t dus = call("db_create_satuan", {{"data", {{"nama_satuan", "DUS"}}}}).get<std::int64_t>();
  call("db_create_produk", {{"data", test::intake_product_data(1, dus, "KOPI-1", "Kopi")}});
  call("db_create_produk", {{"data", test::intake_product_data(1, dus, "TEH-1", "Teh")}});
  call("db_create_supplier", {{"data", {{"nama", "Sumber Jaya"}}}});
  call("db_create_member", {{"data", {{"nama", "Ani"}}}});
  call("db_save_point_setting", {{"data", test::intake_point_setting_data()}});
  Json bonus{{"id", nullptr},    {"id_produk", test::kIntakeKopi},
             {"id_satuan", 1},   {"bonus_qty", 1},
             {"harga_tebus", 0}, {"is_multiple", false}};
  Json rule{{"id", nullptr},
            {"id_produk", test::kIntakeKopi},
            {"id_satuan", 1},
            {"beli_qty", 2},
            {"tipe_diskon", "none"},
            {"diskon_value", nullptr},
            {"bonuses", Json::array({bonus})}};
  call("db_save_promo", {{"data",
                          {{"id", nullptr},
                           {"kode", nullptr},
                           {"nama", "Beli 2 gratis 1"},
                           {"tipe", "buy_get"},
                           {"prioritas", 1},
                           {"start_at", nullptr},
                           {"end_at", nullptr},
                           {"is_active", true},
                           {"rules", Json::array({rule})}}}});
  shop.ok("db_checkout", test::cash_sale_args(kMutAdmin, test::kIntakeKopi, 1500, 1));
  Json pembelian = call("db_insert_pembelian", test::intake_purchase_args());
  call("db_bayar_tagihan", {{"jenis", "hutang"}, {"idRef", pembelian.dump()}, {"jumlah", 1000}});
  std::string three =
      shop.ok("db_checkout", test::cash_sale_args(kMutAdmin, test::kIntakeKopi, 1500, 3))["id_penjualan"];
  shop.ok("db_create_retur",
          {{"data",
            {{"id_penjualan", three},
             {"actor_id", kMutAdmin},
             {"alasan", "Rusak"},
             {"items", Json::array({{{"id_produk", test::kIntakeKopi}, {"id_satuan", 1}, {"jumlah", 1}}})}}}});
  std::string kredit = shop.ok("db_checkout", test::intake_credit_sale_args(kMutAdmin))["id_penjualan"];
  call("db_bayar_tagihan", {{"jenis", "piutang"}, {"idRef", kredit}, {"jumlah", 500}});
  // Two pieces to the member with the promotion's third as a bonus.
  Json with_bonus = test::cash_sale_args(kMutAdmin, test::kIntakeKopi, 1500, 2);
  with_bonus["data"]["id_member"] = 1;
  with_bonus["data"]["items"].push_back({{"id_produk", test::kIntakeKopi},
                                         {"id_satuan", 1},
                                         {"harga_jual", 0},
                                         {"jumlah", 1},
                                         {"subtotal", 0},
                                         {"is_bonus", true}});
  shop.ok("db_checkout", with_bonus);
  shop.ok("db_save_pending", {{"cartJson", "[]"}, {"namaMember", ""}, {"catatan", ""}, {"total", 1500}});
  call("db_adjust_stok",
       {{"data", {{"id_produk", 2}, {"mode", "tambah"}, {"id_satuan", 1}, {"qty", 5}, {"alasan", "Kiriman"}}}});
  call("db_stok_opname",
       {{"items", Json::array({{{"id_produk", test::kIntakeKopi}, {"stok_fisik", 12}}})}, {"catatan", nullptr}});
  call("db_create_biaya",
       {{"data", {{"tanggal", "2026-01-05"}, {"kategori", "Listrik"}, {"keterangan", "Token"}, {"jumlah", 1000}}}});
  call("db_create_user", {{"data",
                           {{"name", "Kasir"},
                            {"email", "kasir@toko.test"},
                            {"username", "kasir"},
                            {"password", "rahasia123"},
                            {"level", 2}}}});
  call("db_save_point_hadiah", {{"data",
                                 {{"id", nullptr},
                                  {"nama_hadiah", "Payung"},
                                  {"deskripsi", nullptr},
                                  {"foto", nullptr},
                                  {"harga_point", 1},
                                  {"stok", 5},
                                  {"is_active", 1}}}});
}

// One mutation: a value set at one column of one row.
struct Mutation {
  std::string table;
  std::string column;
  std::int64_t rowid = 0;
  SqlValue value;
  std::string what;  // how the value was drawn
};

std::string mut_quote(const SqlValue& v) {
  return std::visit(
      [](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::int64_t>) return std::to_string(x);
        if constexpr (std::is_same_v<T, double>) return fmt::format("{}", x);
        if constexpr (std::is_same_v<T, std::string>) return fmt::format("'{}'", x);
        return "NULL";
      },
      v);
}

std::string mut_label(const Mutation& m) {
  return fmt::format("{}.{} at rowid {} set to {} ({})", m.table, m.column, m.rowid, mut_quote(m.value), m.what);
}

// Applies the mutation; false when the engine itself refuses to store it
// (a NOT NULL, UNIQUE or CHECK of the schema), which no file can then hold.
bool mut_apply(Db& db, const Mutation& m) {
  try {
    Query q = db.query_uncached(fmt::format("UPDATE \"{}\" SET \"{}\" = ?1 WHERE rowid = ?2", m.table, m.column));
    bind_values(q, {m.value, SqlValue(m.rowid)});
    q.run();
    return true;
  } catch (const DbError&) {
    return false;
  }
}

// The tables of the file as the engine lists them, with rows, that the
// program stores (the derived ones are counted afresh by both roads).
std::vector<std::string> mut_tables(Db& db) {
  std::set<std::string_view> own;
  for (std::string_view t : intake_tables()) own.insert(t);
  std::vector<std::string> tables;
  Query q = db.query_uncached("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
  while (q.step()) {
    std::string name = q.text(0);
    if (own.contains(name)) tables.push_back(name);
  }
  return tables;
}

struct MutColumn {
  std::string name;
  std::string type;
  bool pk = false;
};

std::vector<MutColumn> mut_columns(Db& db, const std::string& table) {
  std::vector<MutColumn> columns;
  Query q = db.query_uncached(fmt::format("PRAGMA main.table_info(\"{}\")", table));
  while (q.step()) columns.push_back({q.text(1), q.text(2), q.int64(5) != 0});
  return columns;
}

const intake::ColumnRule* mut_rule(const std::string& table, const std::string& column) {
  for (const intake::TableRule& t : intake::table_rules()) {
    if (t.name != table) continue;
    for (const intake::ColumnRule& c : t.columns) {
      if (c.name == column) return &c;
    }
  }
  return nullptr;
}

// The rows a mutation may land on: every one, but the acting Admin's own
// account, whose change would only sign it out.
std::vector<std::int64_t> mut_rows(Db& db, const std::string& table) {
  std::string where = table == "users" ? fmt::format(" WHERE id != {}", kMutAdmin) : "";
  std::vector<std::int64_t> rows;
  Query q = db.query_uncached(fmt::format("SELECT rowid FROM \"{}\"{} ORDER BY rowid", table, where));
  while (q.step()) rows.push_back(q.int64(0));
  return rows;
}

// The value a column holds at a row.
SqlValue mut_value_at(Db& db, const std::string& table, const std::string& column, std::int64_t rowid) {
  Query q = db.query_uncached(fmt::format("SELECT \"{}\" FROM \"{}\" WHERE rowid = ?1", column, table));
  q.bind_all(rowid);
  if (!q.step()) return SqlValue(kNull);
  switch (q.storage_class(0)) {
    case SQLITE_INTEGER:
      return q.int64(0);
    case SQLITE_FLOAT:
      return q.real(0);
    case SQLITE_NULL:
      return SqlValue(kNull);
    default:
      return q.text(0);
  }
}

// The neighbours of a column's value: the small figures and the bound's
// edges, a text in another form, a value outside its set, a blank and a
// NULL; a missing record where the column names one, and one past its
// record's limit where its rows carry a figure of their record.
std::vector<Mutation> mut_neighbours(Db& db, const std::string& table, const MutColumn& column, std::int64_t rowid) {
  std::vector<Mutation> out;
  auto add = [&](SqlValue v, std::string what, std::int64_t at) {
    out.push_back({table, column.name, at, std::move(v), std::move(what)});
  };
  for (std::int64_t n : {0, -1, 1, 2}) add(n, "a small figure", rowid);
  add(std::string(), "a blank", rowid);
  add(SqlValue(kNull), "NULL", rowid);
  SqlValue now = mut_value_at(db, table, column.name, rowid);
  if (const auto* whole = std::get_if<std::int64_t>(&now); whole && *whole < INT64_MAX) {
    add(*whole + 1, "one more", rowid);
  }
  if (const intake::ColumnRule* rule = mut_rule(table, column.name); rule && rule->read != intake::Read::Text) {
    add(rule->bound.high, "the bound", rowid);
    if (rule->bound.high < INT64_MAX) add(rule->bound.high + 1, "past the bound", rowid);
    if (rule->bound.low > INT64_MIN) add(rule->bound.low - 1, "below the bound", rowid);
  }
  if (const StoredDomain* d = stored_domain(table, column.name)) {
    if (d->form == StoredForm::Time || d->form == StoredForm::Date) {
      add(std::string("2026-12-17T10:00:00"), "a time in another form", rowid);
      add(std::string("2026-12-17"), "a bare date", rowid);
      add(std::string("2026-12-17 10:00:00"), "a time", rowid);
    }
    if (d->form == StoredForm::Set) add(std::string("LAIN"), "a value outside its set", rowid);
  }
  for (const StoredLink& link : stored_rules().links) {
    if (link.table != table || link.column != column.name || link.kind != StoredLinkKind::Exists) continue;
    bool text = std::holds_alternative<std::string>(now);
    add(text ? SqlValue(std::string("TIDAK-ADA")) : SqlValue(std::int64_t{999'999}), "a missing record", rowid);
  }
  for (const StoredWithin& within : stored_rules().withins) {
    if (within.table != table || within.column != column.name) continue;
    // The first row the limit counts, one past what its record leaves it.
    if (auto row = test::first_counted_within(db, within)) {
      add(static_cast<std::int64_t>(row->second) + 1, "its record's limit plus one", row->first);
    }
  }
  return out;
}

// The intake's verdict on a file, on each road, as the check itself gives it.
struct MutVerdicts {
  Status restore = ok();
  Status import = ok();
};

const std::regex kMutRestoreRefusal(R"(^Gagal memulihkan tabel '([a-z_]+)': baris [0-9]+ kolom '[A-Za-z_]+' .+)");
const std::regex kMutImportRefusal(R"(^Gagal mengimpor tabel '([a-z_]+)': baris [0-9]+ kolom '[A-Za-z_]+' .+)");

// The part of a refusal both roads share: "'table': baris ... kolom ... reason".
std::string mut_refusal_core(const std::string& text) {
  std::size_t from = text.find('\'');
  std::size_t to = text.find(". ", from);
  return text.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// The import's check departs from the restore's only at a column the import
// converts first (StoredDomain::imported): elsewhere its verdict is the
// restore's, in its own words, which the real roads' sample holds it to.
bool mut_import_converts(const std::string& table) {
  for (const StoredDomain& d : stored_rules().domains) {
    if (d.table == table && !d.imported.empty()) return true;
  }
  return false;
}

MutVerdicts mut_direct(Db& db, const std::string& table) {
  Status restore = check_intake(db, "main", IntakeRoad::Restore);
  if (mut_import_converts(table)) return {restore, check_intake(db, "main", IntakeRoad::Import)};
  if (restore) return {restore, ok()};
  std::string core = mut_refusal_core(restore.error());
  // "'table': baris ... kolom ... reason" without the quotes around the table.
  std::size_t close = core.find('\'', 1);
  return {restore, fail(intake_import_refusal(core.substr(1, close - 1), core.substr(close + 3)))};
}

// What the oracle compares: each reader's arguments that answer on the
// writers' shop, and the checks' and figures' answers there.
struct MutReader {
  std::string name;
  Json args;
};

// This year, which holds every record of the shop.
std::string mut_year() { return test::intake_year_end().substr(0, 4); }

// For each reader of the command table, the first set of arguments that
// answers on the shop.
std::vector<MutReader> mut_readers(const MutShop& shop, const std::string& sale) {
  std::vector<Json> sets = test::reading_argument_sets({kMutAdmin, "Budi", mut_year() + "-01-01", mut_year() + "-12-31",
                                                        test::kIntakeKopi, sale, shop.fx.dir() / "ekspor.csv"});
  std::vector<MutReader> readers;
  for (const CommandRow& row : app::command_table()) {
    if (row.effect != Effect::Reads) continue;
    for (const Json& args : sets) {
      fs::remove(shop.fx.dir() / "ekspor.csv");
      if (shop.run(std::string(row.name), args)) {
        readers.push_back({std::string(row.name), args});
        break;
      }
    }
  }
  return readers;
}

// The figures a rebuild of what the program derives may change: what is
// left of each product's layers and their value, and each sale line's cost.
std::vector<std::string> mut_figures(Db& db) {
  std::vector<std::string> rows = test::dump_rows(
      db,
      "SELECT id_produk, stok_dasar, (SELECT TOTAL(jumlah_sisa) FROM stok_batch_fifo b WHERE b.id_produk = "
      "p.id_produk),"
      " (SELECT TOTAL(nilai_sisa) FROM stok_batch_fifo b WHERE b.id_produk = p.id_produk) FROM data_produk p "
      "ORDER BY id_produk");
  for (std::string& r : test::dump_rows(db, "SELECT * FROM penjualan_detail ORDER BY rowid")) rows.push_back(r);
  return rows;
}

// The answers of the program's own checks.
std::pair<Json, Json> mut_checks(const MutShop& shop) {
  Result<Json> fifo = shop.run("db_fifo_periksa", {{"actorId", kMutAdmin}});
  Result<Json> stock = shop.run("db_cek_konsistensi_stok", Json::object());
  return {fifo ? *fifo : Json(fifo.error()), stock ? *stock : Json(stock.error())};
}

// The products whose stock differs from their movements, counted from the
// movement rows themselves, as the stock check lists them.
Json mut_stock_disagreements(Db& db) {
  Json rows = Json::array();
  Query q = db.query_uncached(fmt::format(
      "SELECT p.id_produk, p.kode_produk, p.nama_produk, p.stok_dasar, (SELECT {} FROM stok_masuk m WHERE "
      "m.id_produk = p.id_produk), (SELECT {} FROM stok_keluar k WHERE k.id_produk = p.id_produk) FROM data_produk p "
      "ORDER BY +p.nama_produk, p.id_produk",
      saturated_sum_sql("m.qty"), saturated_sum_sql("k.qty")));
  while (q.step()) {
    std::int64_t stok = q.int64(3), masuk = q.int64(4), keluar = q.int64(5);
    WideInt selisih = WideInt{stok} - masuk + keluar;
    if (selisih == 0) continue;
    rows.push_back({{"id_produk", q.int64(0)},
                    {"kode_produk", q.text(1)},
                    {"nama_produk", q.text(2)},
                    {"stok_dasar", stok},
                    {"total_masuk", masuk},
                    {"total_keluar", keluar},
                    {"selisih", saturate(selisih)}});
  }
  return rows;
}

// A writer that saves a stored record back: the table whose rows it saves,
// the record a row belongs to, and the call that saves that record as it is
// stored.
struct MutSaver {
  std::vector<std::string> tables;  // what it saves; compared before and after
  std::string record_sql;           // from the mutated table's rowid ?1, the record's key
  std::function<Result<Json>(const MutShop&, Db&, const SqlValue& key)> save;
};

Json mut_promo_args(Db& db, std::int64_t id) {
  Query p =
      db.query_uncached("SELECT kode, nama, tipe, prioritas, start_at, end_at, is_active FROM promos WHERE id = ?1");
  p.bind_all(id);
  if (!p.step()) return Json();
  Json rules = Json::array();
  Query r = db.query_uncached(
      "SELECT id, id_produk, id_satuan, beli_qty, tipe_diskon, diskon_value FROM promo_rules WHERE promo_id = ?1 "
      "ORDER BY id");
  r.bind_all(id);
  while (r.step()) {
    Json bonuses = Json::array();
    Query b = db.query_uncached(
        "SELECT id, id_produk, id_satuan, bonus_qty, harga_tebus, is_multiple FROM promo_bonuses "
        "WHERE promo_rule_id = ?1 ORDER BY id");
    b.bind_all(r.int64(0));
    while (b.step()) {
      bonuses.push_back({{"id", b.int64(0)},
                         {"id_produk", b.int64(1)},
                         {"id_satuan", b.int64(2)},
                         {"bonus_qty", b.int64(3)},
                         {"harga_tebus", b.is_null(4) ? Json() : Json(b.real(4))},
                         {"is_multiple", b.int64(5) != 0}});
    }
    rules.push_back({{"id", r.int64(0)},
                     {"id_produk", r.int64(1)},
                     {"id_satuan", r.int64(2)},
                     {"beli_qty", r.int64(3)},
                     {"tipe_diskon", r.text(4)},
                     {"diskon_value", r.is_null(5) ? Json() : Json(r.real(5))},
                     {"bonuses", bonuses}});
  }
  auto opt = [&](int col) { return p.is_null(col) ? Json() : Json(p.text(col)); };
  return {{"actorId", kMutAdmin},
          {"data",
           {{"id", id},
            {"kode", p.text(0)},
            {"nama", p.text(1)},
            {"tipe", p.text(2)},
            {"prioritas", p.int64(3)},
            {"start_at", opt(4)},
            {"end_at", opt(5)},
            {"is_active", p.int64(6) != 0},
            {"rules", rules}}}};
}

Json mut_sale_args(Db& db, const std::string& id) {
  Query h = db.query_uncached(
      "SELECT id_member, total_harga, diskon, bayar, diterima FROM penjualan WHERE id_penjualan = ?1");
  h.bind_all(id);
  if (!h.step()) return Json();
  Json items = Json::array();
  Query l = db.query_uncached(
      "SELECT id_produk, id_satuan, harga_jual, jumlah, subtotal, is_bonus FROM penjualan_detail "
      "WHERE id_penjualan = ?1 ORDER BY rowid");
  l.bind_all(id);
  while (l.step()) {
    items.push_back({{"id_produk", l.int64(0)},
                     {"id_satuan", l.int64(1)},
                     {"harga_jual", l.int64(2)},
                     {"jumlah", l.int64(3)},
                     {"subtotal", l.int64(4)},
                     {"is_bonus", l.int64(5) != 0}});
  }
  return {{"data",
           {{"id_penjualan", id},
            {"actor_id", kMutAdmin},
            // A member of 0 reads as none, as the sale's screen hands it back.
            {"id_member", h.is_null(0) || h.int64(0) == 0 ? Json() : Json(h.int64(0))},
            {"total_harga", h.real(1)},
            {"diskon", h.real(2)},
            {"bayar", h.real(3)},
            {"diterima", h.real(4)},
            {"items", items}}}};
}

std::vector<MutSaver> mut_savers() {
  auto promo = [](const MutShop& shop, Db& db, const SqlValue& key) {
    return shop.run("db_save_promo", mut_promo_args(db, std::get<std::int64_t>(key)));
  };
  auto sale = [](const MutShop& shop, Db& db, const SqlValue& key) {
    return shop.run("db_update_penjualan", mut_sale_args(db, std::get<std::string>(key)));
  };
  const std::vector<std::string> promo_tables = {"promos", "promo_rules", "promo_bonuses"};
  const std::vector<std::string> sale_tables = {"penjualan", "penjualan_detail"};
  return {
      {promo_tables, "SELECT id FROM promos WHERE rowid = ?1", promo},
      {promo_tables, "SELECT promo_id FROM promo_rules WHERE rowid = ?1", promo},
      {promo_tables,
       "SELECT r.promo_id FROM promo_bonuses b JOIN promo_rules r ON r.id = b.promo_rule_id WHERE b.rowid = ?1", promo},
      {sale_tables, "SELECT id_penjualan FROM penjualan WHERE rowid = ?1", sale},
      {sale_tables, "SELECT id_penjualan FROM penjualan_detail WHERE rowid = ?1", sale},
  };
}

// The saver of a table's rows, by the table its record query reads.
const MutSaver* mut_saver_of(const std::vector<MutSaver>& savers, const std::string& table) {
  for (const MutSaver& s : savers) {
    if (s.record_sql.find(fmt::format("FROM {} ", table)) != std::string::npos) return &s;
  }
  return nullptr;
}

// A table's rows as they read, without the times a save stamps.
std::vector<std::string> mut_saved_rows(Db& db, const std::string& table) {
  std::string columns;
  for (const MutColumn& c : mut_columns(db, table)) {
    if (c.name == "updated_at") continue;
    columns += fmt::format("{}quote(\"{}\")", columns.empty() ? "" : " || '|' || ", c.name);
  }
  return test::dump_rows(db, fmt::format("SELECT {} FROM \"{}\" ORDER BY rowid", columns, table));
}

// The oracle on a shop that took a file: none when it holds, else what broke.
struct MutGround {
  std::vector<MutReader> readers;
  std::pair<Json, Json> checks;
  // The records each writer saves back unchanged on the writers' shop, as
  // "table key": a writer that refuses to edit a record of its kind (a sale
  // with an active return, a credit sale) refuses it whatever the file holds.
  std::set<std::string> savable = {};
};

// The record of a table's row that its saver saves; none where no saver
// saves the table's rows.
std::optional<SqlValue> mut_record(Db& db, const MutSaver& saver, std::int64_t rowid) {
  Query q = db.query_uncached(saver.record_sql);
  q.bind_all(rowid);
  if (!q.step() || q.is_null(0)) return std::nullopt;
  return q.storage_class(0) == SQLITE_INTEGER ? SqlValue(q.int64(0)) : SqlValue(q.text(0));
}

// Saves the record back through its writer: none when it saves unchanged,
// else what went wrong.
std::optional<std::string> mut_save_again(const MutShop& shop, const MutSaver& saver, const SqlValue& key) {
  Db db = shop.fx.open();
  std::vector<std::vector<std::string>> before;
  for (const std::string& t : saver.tables) before.push_back(mut_saved_rows(db, t));
  Result<Json> saved = saver.save(shop, db, key);
  if (!saved) return fmt::format("its record saves back as \"{}\"", saved.error());
  std::vector<std::vector<std::string>> after;
  for (const std::string& t : saver.tables) after.push_back(mut_saved_rows(db, t));
  if (after != before) return std::string("its record saved back unchanged changes");
  return std::nullopt;
}

std::string mut_savable_key(const std::string& table, const SqlValue& key) {
  return fmt::format("{} {}", table, mut_quote(key));
}

// Every record of the shop that its writer saves back unchanged.
std::set<std::string> mut_savable(const MutShop& shop, const std::vector<MutSaver>& savers,
                                  const std::vector<std::string>& tables) {
  std::set<std::string> savable;
  for (const std::string& table : tables) {
    const MutSaver* saver = mut_saver_of(savers, table);
    if (saver == nullptr) continue;
    std::vector<std::int64_t> rows;
    {
      Db db = shop.fx.open();
      Query q = db.query_uncached(fmt::format("SELECT rowid FROM \"{}\" ORDER BY rowid", table));
      while (q.step()) rows.push_back(q.int64(0));
    }
    for (std::int64_t rowid : rows) {
      std::optional<SqlValue> key;
      {
        Db db = shop.fx.open();
        key = mut_record(db, *saver, rowid);
      }
      if (key && !mut_save_again(shop, *saver, *key)) savable.insert(mut_savable_key(table, *key));
    }
  }
  return savable;
}

// A reader asked for one record by its key, which no other record names: a
// mutation of that key gives the record another (a settings row numbered 2,
// as adding a row and deleting the first leaves it), and the reader is asked
// for it there.
struct MutKeyedReader {
  std::string_view command;
  std::string_view argument;
  std::string_view table;
  std::string_view column;  // the table's key, its rowid
};
constexpr MutKeyedReader kMutKeyedReaders[] = {{"db_get_setting_by_id", "idSetting", "setting", "id_setting"}};

// The reader's arguments on the shop that took the mutation.
Json mut_reader_args(const MutReader& r, const Mutation* m) {
  if (m == nullptr) return r.args;
  for (const MutKeyedReader& k : kMutKeyedReaders) {
    if (r.name != k.command || m->table != k.table || m->column != k.column) continue;
    const auto* key = std::get_if<std::int64_t>(&m->value);
    if (key == nullptr || r.args.value(std::string(k.argument), Json()) != Json(m->rowid)) continue;
    Json moved = r.args;
    moved[std::string(k.argument)] = *key;
    return moved;
  }
  return r.args;
}

std::vector<std::string> mut_oracle(const MutShop& shop, const MutGround& ground, const std::vector<MutSaver>& savers,
                                    const Mutation* m) {
  std::vector<std::string> broken;
  for (const MutReader& r : ground.readers) {
    fs::remove(shop.fx.dir() / "ekspor.csv");
    Result<Json> a = shop.run(r.name, mut_reader_args(r, m));
    if (!a) broken.push_back(fmt::format("{} answers \"{}\"", r.name, a.error()));
  }
  std::pair<Json, Json> checks = mut_checks(shop);
  // A stock the stock check lists beside its movements, each product with its
  // own figures, is the program's word on it: its settings card shows the
  // difference as a change no movement recorded and names the adjustment
  // that corrects the stock. A list that is not the file's own is broken.
  bool stock_named = false;
  if (checks.second != ground.checks.second) {
    Db db = shop.fx.open();
    stock_named = checks.second == mut_stock_disagreements(db);
    if (!stock_named) broken.push_back(fmt::format("db_cek_konsistensi_stok reports {}", checks.second.dump()));
  }
  // A layer or cost the FIFO check reports is the program's word on it, with
  // its rebuild named; so is a stock the stock check finds its history does
  // not hold, from which the rebuild derives the layers again: the figures
  // the rebuild changes then are no silent disagreement.
  bool reported = checks.first != ground.checks.first || stock_named;
  {
    Db db = shop.fx.open();
    test::DayTotalsPair totals = test::day_totals_against_recount(db);
    if (totals.kept != totals.recounted) broken.push_back("a recount of the kept day totals changes them");
  }
  if (m != nullptr) {
    if (const MutSaver* saver = mut_saver_of(savers, m->table)) {
      std::optional<SqlValue> key;
      {
        Db db = shop.fx.open();
        key = mut_record(db, *saver, m->rowid);
      }
      // The record as the writers' shop held it, under its key there.
      std::optional<SqlValue> was = m->column == "rowid" ? std::nullopt : key;
      if (key && was && ground.savable.contains(mut_savable_key(m->table, *key))) {
        if (std::optional<std::string> failed = mut_save_again(shop, *saver, *key)) broken.push_back(*failed);
      }
    }
  }
  std::vector<std::string> figures;
  {
    Db db = shop.fx.open();
    figures = mut_figures(db);
  }
  Result<Json> rebuilt = shop.run("db_fifo_bangun_ulang", {{"actorId", kMutAdmin}});
  if (!rebuilt) {
    broken.push_back(fmt::format("the FIFO rebuild answers \"{}\"", rebuilt.error()));
  } else {
    Db db = shop.fx.open();
    if (mut_figures(db) != figures && !reported) broken.push_back("the FIFO rebuild changes figures no check reports");
    if (mut_checks(shop).first != ground.checks.first) {
      broken.push_back(
          fmt::format("db_fifo_periksa still reports {} after the rebuild", mut_checks(shop).first.dump()));
    }
  }
  return broken;
}

// What the oracle finds broken that is not mended yet: a file whose
// mutation is at the table (and column, where one is named) is taken and
// then breaks what the text begins with. Each is printed when a run meets
// it; a break not listed here fails the test.
struct MutOpenFault {
  std::string_view table;
  std::string_view column;  // empty: any column of the table
  std::string_view broken;
};

constexpr MutOpenFault kMutOpenFaults[] = {
    // What the FIFO check cannot tell from the file's own records: the
    // rebuild prices a layer no purchase line priced at the unit's buying
    // price of today, which the writers change with every purchase, so a
    // changed price reads as a later purchase's; and it orders the stock-ins
    // by their times and numbers, which no record beside them repeats.
    {"data_produk_satuan", "harga_beli", "the FIFO rebuild changes figures"},
    {"stok_masuk", "id", "the FIFO rebuild changes figures"},
    {"stok_masuk", "created_at", "the FIFO rebuild changes figures"},
    {"stok_masuk", "tanggal", "the FIFO rebuild changes figures"},
};

bool mut_open_fault(const Mutation& m, const std::string& broken) {
  return std::any_of(std::begin(kMutOpenFaults), std::end(kMutOpenFaults), [&](const MutOpenFault& f) {
    return f.table == m.table && (f.column.empty() || f.column == m.column) && broken.starts_with(f.broken);
  });
}

// The seed of this run's choices: ORVEN_MUTATION_SEED when set, else the time.
unsigned mut_seed() {
  if (const char* s = std::getenv("ORVEN_MUTATION_SEED")) return static_cast<unsigned>(std::strtoul(s, nullptr, 10));
  return static_cast<unsigned>(std::time(nullptr));
}

// A count of the run from the environment (0: no limit), else its default.
std::size_t mut_count(const char* name, std::size_t usual) {
  if (const char* s = std::getenv(name)) {
    std::size_t n = std::strtoul(s, nullptr, 10);
    return n == 0 ? SIZE_MAX : n;
  }
  return usual;
}

// How many columns go through the real roads each run
// (ORVEN_MUTATION_COLUMNS), and how many of each column's neighbours the
// check itself tries (ORVEN_MUTATION_NEIGHBOURS): every one, but a sample
// in the sanitizer's slower build. Every column is tried each run.
std::size_t mut_sampled_columns() { return mut_count("ORVEN_MUTATION_COLUMNS", test::kAddressSanitizer ? 12 : 40); }
std::size_t mut_sampled_neighbours() {
  return mut_count("ORVEN_MUTATION_NEIGHBOURS", test::kAddressSanitizer ? 4 : SIZE_MAX);
}

TEST(IntakeMutations, EachNeighbourOfEachColumnIsRefusedOnBothRoadsOrPassesTheOracle) {
  const unsigned seed = mut_seed();
  SCOPED_TRACE(fmt::format("ORVEN_MUTATION_SEED={}", seed));
  std::mt19937 random(seed);
  MutShop writers;
  seed_mutation_shop(writers);
  fs::path folder = writers.fx.dir() / "berkas";
  fs::create_directories(folder);
  fs::path base = folder / "dasar.db";
  {
    Db db = writers.fx.open();
    ASSERT_TRUE(copy_database_to_file(db, test::own_path(folder) / "dasar.db").ok());
  }
  // The shops the files are brought into by each road; the writers' own
  // file first, which both take, and the oracle's ground on it.
  MutShop restored;
  MutShop imported;
  for (const MutShop* shop : {&restored, &imported}) mut_set_up(*shop);
  ASSERT_TRUE(restored.brought("db_restore_backup", base));
  std::string sale;
  {
    Db db = restored.fx.open();
    sale = *db.query_uncached("SELECT id_penjualan FROM penjualan ORDER BY rowid LIMIT 1").first_text();
  }
  const std::vector<MutSaver> savers = mut_savers();
  MutGround ground{mut_readers(restored, sale), mut_checks(restored)};
  EXPECT_GT(ground.readers.size(), 50u);
  // The oracle holds of the writers' own shop.
  for (const std::string& broken : mut_oracle(restored, ground, savers, nullptr)) ADD_FAILURE() << broken;
  ASSERT_TRUE(restored.brought("db_restore_backup", base));
  {
    Db db = restored.fx.open();
    ground.savable = mut_savable(restored, savers, mut_tables(db));
  }
  EXPECT_FALSE(ground.savable.empty());
  ASSERT_TRUE(restored.brought("db_restore_backup", base));

  // Every mutation through the check itself, on one copy rolled back each time.
  fs::path work_file = folder / "kerja.db";
  fs::copy_file(base, work_file);
  Db work = Db::open(test::own_path(work_file));
  work.exec("PRAGMA foreign_keys = OFF");
  struct Tried {
    Mutation m;
    MutVerdicts v;
  };
  std::map<std::pair<std::string, std::string>, std::vector<Tried>> by_column;
  const auto started_at = std::chrono::steady_clock::now();
  std::set<std::string> empty_tables;
  int tried = 0;
  int refused = 0;
  for (const std::string& table : mut_tables(work)) {
    std::vector<std::int64_t> rows = mut_rows(work, table);
    if (rows.empty()) {
      empty_tables.insert(table);
      continue;
    }
    for (const MutColumn& column : mut_columns(work, table)) {
      std::int64_t rowid = rows[random() % rows.size()];
      auto& list = by_column[{table, column.name}];
      std::vector<Mutation> neighbours = mut_neighbours(work, table, column, rowid);
      std::shuffle(neighbours.begin(), neighbours.end(), random);
      neighbours.resize(std::min(neighbours.size(), mut_sampled_neighbours()));
      for (const Mutation& m : neighbours) {
        work.exec("SAVEPOINT mutasi");
        if (mut_apply(work, m)) {
          MutVerdicts v = mut_direct(work, table);
          list.push_back({m, v});
        }
        work.exec("ROLLBACK TO mutasi; RELEASE mutasi");
      }
    }
  }
  const auto checked_at = std::chrono::steady_clock::now();
  for (const auto& [column, list] : by_column) {
    for (const Tried& t : list) {
      SCOPED_TRACE(mut_label(t.m));
      ++tried;
      EXPECT_EQ(static_cast<bool>(t.v.restore), static_cast<bool>(t.v.import))
          << (t.v.restore ? "" : t.v.restore.error()) << " / " << (t.v.import ? "" : t.v.import.error());
      if (!t.v.restore) {
        ++refused;
        EXPECT_TRUE(std::regex_match(t.v.restore.error(), kMutRestoreRefusal)) << t.v.restore.error();
        if (!t.v.import) {
          EXPECT_TRUE(std::regex_match(t.v.import.error(), kMutImportRefusal)) << t.v.import.error();
          EXPECT_EQ(mut_refusal_core(t.v.restore.error()), mut_refusal_core(t.v.import.error()));
        }
      }
    }
  }
  // A sample of the columns, one mutation of each verdict per column,
  // through the real roads: one the check took, then through the oracle,
  // and one it refused, whose refusal each road's command answers word for
  // word.
  std::vector<const std::vector<Tried>*> sampled;
  for (const auto& [column, list] : by_column) sampled.push_back(&list);
  std::shuffle(sampled.begin(), sampled.end(), random);
  sampled.resize(std::min(sampled.size(), mut_sampled_columns()));
  int oracled = 0;
  int n = 0;
  for (const std::vector<Tried>* list : sampled) {
    std::vector<const Tried*> taken;
    std::vector<const Tried*> refusals;
    for (const Tried& t : *list) (t.v.restore ? taken : refusals).push_back(&t);
    for (const std::vector<const Tried*>* pick : {&taken, &refusals}) {
      if (pick->empty()) continue;
      const Tried& t = *(*pick)[random() % pick->size()];
      SCOPED_TRACE(mut_label(t.m));
      fs::path file = folder / fmt::format("berkas-{}.db", ++n);
      fs::copy_file(base, file);
      {
        Db db = Db::open(test::own_path(file));
        db.exec("PRAGMA foreign_keys = OFF");
        ASSERT_TRUE(mut_apply(db, t.m));
      }
      Result<Json> in = restored.run("db_restore_backup", {{"actorId", kMutAdmin}, {"path", file.string()}});
      Result<Json> imp = imported.run("db_import_legacy_db", {{"actorId", kMutAdmin}, {"path", file.string()}});
      EXPECT_EQ(static_cast<bool>(in), static_cast<bool>(t.v.restore)) << (in ? "" : in.error());
      EXPECT_EQ(static_cast<bool>(imp), static_cast<bool>(t.v.import)) << (imp ? "" : imp.error());
      if (!in && !t.v.restore) {
        EXPECT_EQ(in.error(), t.v.restore.error());
      }
      if (!imp && !t.v.import) {
        EXPECT_EQ(imp.error(), t.v.import.error());
      }
      if (in) {
        ++oracled;
        for (const std::string& broken : mut_oracle(restored, ground, savers, &t.m)) {
          if (!mut_open_fault(t.m, broken)) {
            ADD_FAILURE() << broken;
          } else {
            std::printf("open: %s: %s\n", mut_label(t.m).c_str(), broken.c_str());
          }
        }
        ASSERT_TRUE(restored.brought("db_restore_backup", base));
      }
      fs::remove(file);
    }
  }
  std::string empty;
  for (const std::string& t : empty_tables) empty += " " + t;
  auto seconds = [](auto from, auto to) { return std::chrono::duration<double>(to - from).count(); };
  std::printf(
      "seed %u; mutations: %d tried, %d refused, %d through the oracle, %zu columns, %zu readers; checked in %.1f s, "
      "roads and "
      "oracle in %.1f s; tables without rows:%s\n",
      seed, tried, refused, oracled, by_column.size(), ground.readers.size(), seconds(started_at, checked_at),
      seconds(checked_at, std::chrono::steady_clock::now()), empty.c_str());
}

}  // namespace
}  // namespace orven::db
