// The dashboard's kept sales totals (see dashboard_totals.h).

#include "db/derived/dashboard_totals.h"

#include <fmt/format.h>

#include <array>
#include <vector>

#include "db/store/money.h"

namespace orven::db {
namespace {

constexpr std::string_view kMonthTable = "dasbor_bulan";

constexpr std::string_view kDashboardTotalsCreate = R"sql(
CREATE TABLE IF NOT EXISTS dasbor_bulan (
  bulan TEXT PRIMARY KEY,
  jumlah_transaksi INTEGER NOT NULL DEFAULT 0,
  harga_tinggi INTEGER NOT NULL DEFAULT 0,
  harga_rendah INTEGER NOT NULL DEFAULT 0,
  harga_mutlak_tinggi INTEGER NOT NULL DEFAULT 0,
  harga_mutlak_rendah INTEGER NOT NULL DEFAULT 0,
  harga_lain INTEGER NOT NULL DEFAULT 0,
  terjual_mutlak_tinggi INTEGER NOT NULL DEFAULT 0,
  terjual_mutlak_rendah INTEGER NOT NULL DEFAULT 0,
  omzet_mutlak_tinggi INTEGER NOT NULL DEFAULT 0,
  omzet_mutlak_rendah INTEGER NOT NULL DEFAULT 0,
  baris_lain INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS dasbor_produk_bulan (
  bulan TEXT NOT NULL,
  id_produk INTEGER NOT NULL,
  baris INTEGER NOT NULL DEFAULT 0,
  terjual_tinggi INTEGER NOT NULL DEFAULT 0,
  terjual_rendah INTEGER NOT NULL DEFAULT 0,
  omzet_tinggi INTEGER NOT NULL DEFAULT 0,
  omzet_rendah INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (bulan, id_produk)
);
CREATE TABLE IF NOT EXISTS dasbor_jeda (x INTEGER);
)sql";

constexpr std::string_view kAddToMonth =
    "ON CONFLICT (bulan) DO UPDATE SET jumlah_transaksi = jumlah_transaksi + excluded.jumlah_transaksi,\n"
    "  harga_tinggi = harga_tinggi + excluded.harga_tinggi, harga_rendah = harga_rendah + excluded.harga_rendah,\n"
    "  harga_mutlak_tinggi = harga_mutlak_tinggi + excluded.harga_mutlak_tinggi,\n"
    "  harga_mutlak_rendah = harga_mutlak_rendah + excluded.harga_mutlak_rendah,\n"
    "  harga_lain = harga_lain + excluded.harga_lain,\n"
    "  terjual_mutlak_tinggi = terjual_mutlak_tinggi + excluded.terjual_mutlak_tinggi,\n"
    "  terjual_mutlak_rendah = terjual_mutlak_rendah + excluded.terjual_mutlak_rendah,\n"
    "  omzet_mutlak_tinggi = omzet_mutlak_tinggi + excluded.omzet_mutlak_tinggi,\n"
    "  omzet_mutlak_rendah = omzet_mutlak_rendah + excluded.omzet_mutlak_rendah,\n"
    "  baris_lain = baris_lain + excluded.baris_lain";
constexpr std::string_view kAddToProduct =
    "ON CONFLICT (bulan, id_produk) DO UPDATE SET baris = baris + excluded.baris,\n"
    "  terjual_tinggi = terjual_tinggi + excluded.terjual_tinggi, terjual_rendah = terjual_rendah + "
    "excluded.terjual_rendah,\n"
    "  omzet_tinggi = omzet_tinggi + excluded.omzet_tinggi, omzet_rendah = omzet_rendah + excluded.omzet_rendah";

// Largest magnitude every partial sum of whole numbers may reach and still be
// exact in a double.
constexpr std::string_view kExactLimit = "9007199254740992";

std::string month_of(std::string_view time) { return fmt::format("strftime('%Y-%m', {})", time); }

// A value TOTAL adds exactly: a whole number within ±2^53.
std::string whole(std::string_view v) {
  return fmt::format("(typeof({0}) = 'integer' AND ({0}) BETWEEN -{1} AND {1})", v, kExactLimit);
}
// The magnitude of a whole value, 0 for any other.
std::string magnitude(std::string_view v) {
  return fmt::format("(CASE WHEN {1} THEN (CASE WHEN ({0}) < 0 THEN -({0}) ELSE ({0}) END) ELSE 0 END)", v, whole(v));
}
// 1 for a value TOTAL adds but not exactly.
std::string other(std::string_view v) { return fmt::format("(({0}) IS NOT NULL AND NOT {1})", v, whole(v)); }
std::string counted(std::string_view v) { return fmt::format("COALESCE({}, 0)", v); }

// A value's two halves, each times the sign.
std::string halves(std::string_view v, std::string_view sign) {
  std::string c = counted(v);
  return fmt::format("{0} * {1}, {0} * {2}", sign, high_half_sql(c), low_half_sql(c));
}

// A line's quantity in the base unit and its price times quantity, as the
// best sellers have always summed them.
std::string sold_of(std::string_view line) { return fmt::format("{0}.jumlah * COALESCE({0}.konversi_copy, 1)", line); }
std::string turnover_of(std::string_view line) { return fmt::format("{0}.jumlah * {0}.harga_jual", line); }

// A sale header ({row}) moved by sign into its month.
std::string header_move(std::string_view row, std::string_view sign) {
  std::string month = month_of(fmt::format("{}.created_at", row));
  std::string price = fmt::format("{}.total_harga", row);
  return fmt::format(
      "INSERT INTO dasbor_bulan (bulan, jumlah_transaksi, harga_tinggi, harga_rendah, harga_mutlak_tinggi, "
      "harga_mutlak_rendah, harga_lain)\n"
      "  SELECT {month}, {sign}, {price}, {mag}, {sign} * {other}\n"
      "  WHERE {row}.status != 'void' AND {month} IS NOT NULL\n"
      "  {add};\n",
      fmt::arg("month", month), fmt::arg("sign", sign), fmt::arg("price", halves(price, sign)),
      fmt::arg("mag", halves(magnitude(price), sign)), fmt::arg("other", other(price)), fmt::arg("row", row),
      fmt::arg("add", kAddToMonth));
}

// Lines (alias {line}) of the sales that count, taken `from_where`, moved by
// sign into their month's guard and their product's month.
std::string lines_move(std::string_view line, std::string_view month, std::string_view from_where,
                       std::string_view sign) {
  std::string sold = sold_of(line);
  std::string turnover = turnover_of(line);
  return fmt::format(
      "INSERT INTO dasbor_bulan (bulan, terjual_mutlak_tinggi, terjual_mutlak_rendah, omzet_mutlak_tinggi, "
      "omzet_mutlak_rendah, baris_lain)\n"
      "  SELECT {month}, {sold_mag}, {turnover_mag}, {sign} * ({sold_other} OR {turnover_other})\n"
      "  {from_where}\n"
      "  {add_month};\n"
      "INSERT INTO dasbor_produk_bulan (bulan, id_produk, baris, terjual_tinggi, terjual_rendah, omzet_tinggi, "
      "omzet_rendah)\n"
      "  SELECT {month}, {line}.id_produk, {sign}, {sold}, {turnover}\n"
      "  {from_where}\n"
      "  {add_product};\n",
      fmt::arg("month", month), fmt::arg("sold_mag", halves(magnitude(sold), sign)),
      fmt::arg("turnover_mag", halves(magnitude(turnover), sign)), fmt::arg("sign", sign),
      fmt::arg("sold_other", other(sold)), fmt::arg("turnover_other", other(turnover)),
      fmt::arg("from_where", from_where), fmt::arg("add_month", kAddToMonth), fmt::arg("line", line),
      fmt::arg("sold", halves(sold, sign)), fmt::arg("turnover", halves(turnover, sign)),
      fmt::arg("add_product", kAddToProduct));
}

// A whole sale ({row}): its header, then the lines it holds.
std::string sale_move(std::string_view row, std::string_view sign) {
  std::string month = month_of(fmt::format("{}.created_at", row));
  return header_move(row, sign) +
         lines_move("pd", month,
                    fmt::format("FROM penjualan_detail pd WHERE pd.id_penjualan = {0}.id_penjualan AND {0}.status != "
                                "'void' AND {1} IS NOT NULL",
                                row, month),
                    sign);
}

// One line ({row}) under its sale, when that sale exists and counts.
std::string line_move(std::string_view row, std::string_view sign) {
  std::string month = month_of("pj.created_at");
  return lines_move(row, month,
                    fmt::format("FROM penjualan pj WHERE pj.id_penjualan = {}.id_penjualan AND pj.status != 'void' "
                                "AND {} IS NOT NULL",
                                row, month),
                    sign);
}

struct Trigger {
  std::string_view name;
  std::string_view event;
  std::string body;
};

std::vector<Trigger> dashboard_triggers() {
  // A sale deleted is taken off before its delete, while its lines are still
  // there; lines a cascade deletes after it find no sale and move nothing.
  return {
      {"dasbor_jual_tambah", "AFTER INSERT ON penjualan", sale_move("NEW", "1")},
      {"dasbor_jual_hapus", "BEFORE DELETE ON penjualan", sale_move("OLD", "-1")},
      {"dasbor_jual_ubah", "AFTER UPDATE OF id_penjualan, created_at, status, total_harga ON penjualan",
       sale_move("OLD", "-1") + sale_move("NEW", "1")},
      {"dasbor_baris_tambah", "AFTER INSERT ON penjualan_detail", line_move("NEW", "1")},
      {"dasbor_baris_hapus", "AFTER DELETE ON penjualan_detail", line_move("OLD", "-1")},
      {"dasbor_baris_ubah",
       "AFTER UPDATE OF id_penjualan, id_produk, jumlah, konversi_copy, harga_jual ON penjualan_detail",
       line_move("OLD", "-1") + line_move("NEW", "1")},
  };
}

// Every month and product counted afresh from the records, each sum in the
// halves the triggers move.
std::array<std::string, 3> dashboard_fill() {
  std::string month = month_of("pj.created_at");
  std::string sold = sold_of("pd");
  std::string turnover = turnover_of("pd");
  std::string lines = fmt::format(
      "FROM penjualan pj CROSS JOIN penjualan_detail pd ON pd.id_penjualan = pj.id_penjualan\n"
      "  WHERE pj.status != 'void' AND {} IS NOT NULL",
      month);
  return {
      fmt::format("INSERT INTO dasbor_bulan (bulan, jumlah_transaksi, harga_tinggi, harga_rendah, "
                  "harga_mutlak_tinggi, harga_mutlak_rendah, harga_lain)\n"
                  "  SELECT {0}, COUNT(*), {1}, {2}, COUNT(CASE WHEN {3} THEN 1 END)\n"
                  "  FROM penjualan pj WHERE pj.status != 'void' AND {0} IS NOT NULL GROUP BY 1",
                  month, saturating_sum_sql(counted("pj.total_harga")), saturating_sum_sql(magnitude("pj.total_harga")),
                  other("pj.total_harga")),
      fmt::format("INSERT INTO dasbor_bulan (bulan, terjual_mutlak_tinggi, terjual_mutlak_rendah, "
                  "omzet_mutlak_tinggi, omzet_mutlak_rendah, baris_lain)\n"
                  "  SELECT {0}, {1}, {2}, COUNT(CASE WHEN {3} OR {4} THEN 1 END)\n"
                  "  {5} GROUP BY 1\n"
                  "  {6}",
                  month, saturating_sum_sql(magnitude(sold)), saturating_sum_sql(magnitude(turnover)), other(sold),
                  other(turnover), lines, kAddToMonth),
      fmt::format("INSERT INTO dasbor_produk_bulan (bulan, id_produk, baris, terjual_tinggi, terjual_rendah, "
                  "omzet_tinggi, omzet_rendah)\n"
                  "  SELECT {0}, pd.id_produk, COUNT(*), {1}, {2}\n"
                  "  {3} GROUP BY 1, 2",
                  month, saturating_sum_sql(counted(sold)), saturating_sum_sql(counted(turnover)), lines),
  };
}

void refill_dashboard_totals(Db& db) {
  static const std::array<std::string, 3> fill = dashboard_fill();
  db.exec("DELETE FROM dasbor_bulan; DELETE FROM dasbor_produk_bulan; DELETE FROM dasbor_jeda;");
  for (const std::string& sql : fill) db.query_uncached(sql).run();
}

void clear_dashboard_totals(Db& db) {
  db.exec(
      "DELETE FROM dasbor_bulan; DELETE FROM dasbor_produk_bulan; DELETE FROM dasbor_jeda; "
      "INSERT INTO dasbor_jeda (x) VALUES (1);");
}

void ensure_dashboard_totals(Db& db) {
  const bool fresh = derived_table_missing(db, kMonthTable);
  db.exec(kDashboardTotalsCreate);
  static const std::vector<Trigger> triggers = dashboard_triggers();
  for (const Trigger& t : triggers) {
    db.exec(
        fmt::format("CREATE TRIGGER IF NOT EXISTS {} {} FOR EACH ROW WHEN NOT EXISTS (SELECT 1 FROM dasbor_jeda) "
                    "BEGIN\n{}END;",
                    t.name, t.event, t.body));
  }
  bool paused = db.query("SELECT COUNT(*) FROM dasbor_jeda").single_int64() > 0;
  if (fresh || paused) refill_dashboard_totals(db);
}

std::string kept(std::string_view alias, std::string_view name) {
  return kept_total_sql(fmt::format("{}.{}_tinggi", alias, name), fmt::format("{}.{}_rendah", alias, name));
}

std::string within_exact(std::string_view alias, std::string_view name) {
  return fmt::format("({}) <= {}", kept(alias, name), kExactLimit);
}

}  // namespace

DerivedPiece dashboard_totals_piece() {
  return {"dasbor_bulan", ensure_dashboard_totals, refill_dashboard_totals, clear_dashboard_totals};
}

bool dashboard_totals_kept(Db& db) {
  return !derived_table_missing(db, kMonthTable) &&
         db.query("SELECT NOT EXISTS (SELECT 1 FROM dasbor_jeda)").single_int64() != 0;
}

std::string dashboard_month_revenue_sql(std::string_view alias) { return kept(alias, "harga"); }
std::string dashboard_product_sold_sql(std::string_view alias) { return kept(alias, "terjual"); }
std::string dashboard_product_turnover_sql(std::string_view alias) { return kept(alias, "omzet"); }

std::string dashboard_month_revenue_exact_sql(std::string_view alias) {
  return fmt::format("({0}.harga_lain = 0 AND {1})", alias, within_exact(alias, "harga_mutlak"));
}

std::string dashboard_month_lines_exact_sql(std::string_view alias) {
  return fmt::format("({0}.baris_lain = 0 AND {1} AND {2})", alias, within_exact(alias, "terjual_mutlak"),
                     within_exact(alias, "omzet_mutlak"));
}

}  // namespace orven::db
