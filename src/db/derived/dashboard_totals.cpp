// The dashboard's kept sales totals (see dashboard_totals.h).

#include "db/derived/dashboard_totals.h"

#include <fmt/format.h>

#include <array>
#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

#include "db/store/money.h"

namespace orven::db {
namespace {

constexpr std::string_view kMonthTable = "dasbor_bulan";
constexpr std::string_view kDayTable = "dasbor_hari";

// The kept columns of a month or day row, each a count or one half of a sum
// (money.h), 0 in a new row.
constexpr std::string_view kSaleColumns[] = {"jumlah_transaksi",    "harga_tinggi",        "harga_rendah",
                                             "harga_mutlak_tinggi", "harga_mutlak_rendah", "harga_lain"};
using Columns = std::initializer_list<std::span<const std::string_view>>;

// A kept table: its name, its key's columns and the key, and what it keeps.
std::string create_table_sql(std::string_view table, std::string_view key_columns, std::string_view key, Columns kept) {
  std::string out = fmt::format("CREATE TABLE IF NOT EXISTS {} (\n  {},\n", table, key_columns);
  for (std::span<const std::string_view> group : kept) {
    for (std::string_view c : group) out += fmt::format("  {} INTEGER NOT NULL DEFAULT 0,\n", c);
  }
  return out + fmt::format("  PRIMARY KEY ({})\n);\n", key);
}

// How a moved row adds onto the one kept for its key.
std::string add_to_sql(std::string_view key, Columns kept) {
  std::string moves;
  for (std::span<const std::string_view> group : kept) {
    for (std::string_view c : group) moves += fmt::format("{0}{1} = {1} + excluded.{1}", moves.empty() ? "" : ", ", c);
  }
  return fmt::format("ON CONFLICT ({}) DO UPDATE SET {}", key, moves);
}

const std::string& create_sql() {
  static const std::string sql = create_table_sql("dasbor_bulan", "bulan TEXT NOT NULL", "bulan", {kSaleColumns}) +
                                 create_table_sql("dasbor_hari", "hari TEXT NOT NULL,\n  id_user INTEGER NOT NULL",
                                                  "hari, id_user", {kSaleColumns}) +
                                 "CREATE TABLE IF NOT EXISTS dasbor_jeda (x INTEGER);";
  return sql;
}

const std::string kAddToMonth = add_to_sql("bulan", {kSaleColumns});
const std::string kAddToDay = add_to_sql("hari, id_user", {kSaleColumns});

std::string month_of(std::string_view time) { return fmt::format("strftime('%Y-%m', {})", time); }

// A value TOTAL adds exactly: a whole number within ±2^53.
std::string whole(std::string_view v) {
  return fmt::format("(typeof({0}) = 'integer' AND ({0}) BETWEEN -{1} AND {1})", v, kDashboardExactLimit);
}
// The magnitude of a whole value, 0 for any other.
std::string magnitude(std::string_view v) {
  return fmt::format("(CASE WHEN {1} THEN (CASE WHEN ({0}) < 0 THEN -({0}) ELSE ({0}) END) ELSE 0 END)", v, whole(v));
}
// 1 for a value TOTAL adds but not exactly.
std::string other(std::string_view v) { return fmt::format("(({0}) IS NOT NULL AND NOT {1})", v, whole(v)); }
std::string counted(std::string_view v) { return fmt::format("COALESCE({}, 0)", v); }

// The operator that moves a figure by the sign ("1" or "-1").
std::string_view moved_by(std::string_view sign) { return sign == "1" ? "+" : "-"; }

// A value's two halves, each moved by the sign.
std::string halves(std::string_view v, std::string_view sign) {
  std::string c = counted(v);
  return fmt::format("{0}{1}, {0}{2}", moved_by(sign), high_half_sql(c), low_half_sql(c));
}

// A sale header ({row}) moved by sign into its month, and into its day
// (DATE(created_at), as the dashboard's day ranges compare) and cashier.
std::string header_move(std::string_view row, std::string_view sign) {
  std::string month = month_of(fmt::format("{}.created_at", row));
  std::string day = fmt::format("DATE({}.created_at)", row);
  std::string price = fmt::format("{}.total_harga", row);
  return fmt::format(
      "INSERT INTO dasbor_bulan (bulan, jumlah_transaksi, harga_tinggi, harga_rendah, harga_mutlak_tinggi, "
      "harga_mutlak_rendah, harga_lain)\n"
      "  SELECT {month}, {sign}, {price}, {mag}, {neg}{other}\n"
      "  WHERE {row}.status != 'void' AND {month} IS NOT NULL\n"
      "  {add};\n"
      "INSERT INTO dasbor_hari (hari, id_user, jumlah_transaksi, harga_tinggi, harga_rendah, harga_mutlak_tinggi, "
      "harga_mutlak_rendah, harga_lain)\n"
      "  SELECT {day}, {row}.id_user, {sign}, {price}, {mag}, {neg}{other}\n"
      "  WHERE {row}.status != 'void' AND {day} IS NOT NULL\n"
      "  {add_day};\n",
      fmt::arg("month", month), fmt::arg("sign", sign), fmt::arg("neg", moved_by(sign)),
      fmt::arg("price", halves(price, sign)), fmt::arg("mag", halves(magnitude(price), sign)),
      fmt::arg("other", other(price)), fmt::arg("row", row), fmt::arg("add", kAddToMonth), fmt::arg("day", day),
      fmt::arg("add_day", kAddToDay));
}

struct Trigger {
  std::string_view name;
  std::string_view event;
  std::string body;
};

std::vector<Trigger> dashboard_triggers() {
  return {
      {"dasbor_jual_tambah", "AFTER INSERT ON penjualan", header_move("NEW", "1")},
      {"dasbor_jual_hapus", "BEFORE DELETE ON penjualan", header_move("OLD", "-1")},
      {"dasbor_jual_ubah", "AFTER UPDATE OF id_penjualan, created_at, status, total_harga ON penjualan",
       header_move("OLD", "-1") + header_move("NEW", "1")},
  };
}

// What earlier builds kept per product and month, with its index and the
// lines' triggers that kept it: the best sellers are read from the lines,
// and the table cost a large shop a twentieth of its file.
constexpr std::string_view kDashboardRetired[] = {"dasbor_baris_tambah", "dasbor_baris_hapus", "dasbor_baris_ubah",
                                                  "idx_dasbor_produk_bulan_urut", "dasbor_produk_bulan"};

// Every month and day counted afresh from the records, each sum in the
// halves the triggers move.
std::array<std::string, 2> dashboard_fill() {
  std::string month = month_of("pj.created_at");
  return {
      fmt::format("INSERT INTO dasbor_bulan (bulan, jumlah_transaksi, harga_tinggi, harga_rendah, "
                  "harga_mutlak_tinggi, harga_mutlak_rendah, harga_lain)\n"
                  "  SELECT {0}, COUNT(*), {1}, {2}, COUNT(CASE WHEN {3} THEN 1 END)\n"
                  "  FROM penjualan pj WHERE pj.status != 'void' AND {0} IS NOT NULL GROUP BY 1",
                  month, saturating_sum_sql(counted("pj.total_harga")), saturating_sum_sql(magnitude("pj.total_harga")),
                  other("pj.total_harga")),
      fmt::format("INSERT INTO dasbor_hari (hari, id_user, jumlah_transaksi, harga_tinggi, harga_rendah, "
                  "harga_mutlak_tinggi, harga_mutlak_rendah, harga_lain)\n"
                  "  SELECT DATE(pj.created_at), pj.id_user, COUNT(*), {0}, {1}, COUNT(CASE WHEN {2} THEN 1 END)\n"
                  "  FROM penjualan pj WHERE pj.status != 'void' AND DATE(pj.created_at) IS NOT NULL GROUP BY 1, 2",
                  saturating_sum_sql(counted("pj.total_harga")), saturating_sum_sql(magnitude("pj.total_harga")),
                  other("pj.total_harga")),
  };
}

void refill_dashboard_totals(Db& db) {
  static const std::array<std::string, 2> fill = dashboard_fill();
  db.exec("DELETE FROM dasbor_bulan; DELETE FROM dasbor_hari; DELETE FROM dasbor_jeda;");
  for (const std::string& sql : fill) db.query_uncached(sql).run();
}

void clear_dashboard_totals(Db& db) {
  db.exec(
      "DELETE FROM dasbor_bulan; DELETE FROM dasbor_hari; DELETE FROM dasbor_jeda; "
      "INSERT INTO dasbor_jeda (x) VALUES (1);");
}

// The text SQLite keeps of a trigger made by `CREATE TRIGGER ...`.
std::string trigger_sql(const Trigger& t) {
  return fmt::format("CREATE TRIGGER {} {} FOR EACH ROW WHEN NOT EXISTS (SELECT 1 FROM dasbor_jeda) BEGIN\n{}END",
                     t.name, t.event, t.body);
}

// Makes a trigger missing or made by an earlier build with another text;
// true when it did.
bool make_trigger(Db& db, const Trigger& t) {
  std::string sql = trigger_sql(t);
  std::optional<std::string> stored =
      db.query("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = ?1").bind_all(t.name).first_text();
  if (stored == sql) return false;
  db.exec(fmt::format("DROP TRIGGER IF EXISTS {}", t.name));
  db.exec(sql);
  return true;
}

void ensure_dashboard_totals(Db& db) {
  bool fresh = derived_table_missing(db, kMonthTable) || derived_table_missing(db, kDayTable);
  db.exec(create_sql());
  static const std::vector<Trigger> triggers = dashboard_triggers();
  // Totals an earlier build's triggers kept are counted again under the present ones.
  for (const Trigger& t : triggers) fresh = make_trigger(db, t) || fresh;
  bool paused = db.query("SELECT COUNT(*) FROM dasbor_jeda").single_int64() > 0;
  if (fresh || paused) refill_dashboard_totals(db);
}

std::string kept(std::string_view alias, std::string_view name) {
  return kept_total_sql(fmt::format("{}.{}_tinggi", alias, name), fmt::format("{}.{}_rendah", alias, name));
}

std::string within_exact(std::string_view alias, std::string_view name) {
  return fmt::format("({}) <= {}", kept(alias, name), kDashboardExactLimit);
}

}  // namespace

DerivedPiece dashboard_totals_piece() {
  return {"dasbor_bulan", ensure_dashboard_totals, refill_dashboard_totals, clear_dashboard_totals, kDashboardRetired};
}

bool dashboard_totals_kept(Db& db) {
  return !derived_table_missing(db, kMonthTable) &&
         db.query("SELECT NOT EXISTS (SELECT 1 FROM dasbor_jeda)").single_int64() != 0;
}

std::string dashboard_revenue_sql(std::string_view alias) { return kept(alias, "harga"); }
std::string dashboard_revenue_magnitude_sql(std::string_view alias) { return kept(alias, "harga_mutlak"); }

std::string dashboard_month_revenue_exact_sql(std::string_view alias) {
  return fmt::format("({0}.harga_lain = 0 AND {1})", alias, within_exact(alias, "harga_mutlak"));
}

}  // namespace orven::db
