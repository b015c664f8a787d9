#include "db/derived/sales_by_day.h"

#include <fmt/format.h>

#include <array>
#include <optional>
#include <vector>

#include "base/log.h"
#include "db/codec/unicode_text.h"
#include "db/store/money.h"

namespace orven::db {
namespace {

constexpr std::string_view kSalesByDayTable = "penjualan_harian";
constexpr std::string_view kSalesByDayLog = "pos_desktop_lib::db::derived_data";

// A row per day and edge: `tepi` keeps how a stored time compares as text
// with its day's first and last second, so a range of whole days selects the
// same sales as the comparison on created_at does: -1 before "d 00:00:00"
// (a bare date, a short text), 1 after "d 23:59:59" (a "T" separator), 0
// within. Line costs cover what is fixed on the lines (the buying-price
// snapshot, the FIFO cost); the quantities of lines without a snapshot are
// kept per product unit in penjualan_harian_harga, as their cost follows the
// unit's buying price of the day the report is read.
// A day whose totals cannot be kept within the money bound (records an
// earlier build or a recosting let past it, or voids beyond it) is held on
// its own in penjualan_harian_tahan_hari: its reports read the records and
// its postings are not bounded, while every other day keeps its totals and
// its bound. A row of penjualan_harian_tahan holds every day at once.
constexpr std::string_view kSalesByDayCreate = R"sql(
CREATE TABLE IF NOT EXISTS penjualan_harian (
  hari TEXT NOT NULL,
  tepi INTEGER NOT NULL,
  jumlah_transaksi INTEGER NOT NULL DEFAULT 0,
  total_item INTEGER NOT NULL DEFAULT 0,
  total_harga INTEGER NOT NULL DEFAULT 0,
  diskon INTEGER NOT NULL DEFAULT 0,
  potongan_point INTEGER NOT NULL DEFAULT 0,
  hpp_harga_beli INTEGER NOT NULL DEFAULT 0,
  hpp_fifo INTEGER NOT NULL DEFAULT 0,
  hpp_estimasi INTEGER NOT NULL DEFAULT 0,
  subtotal INTEGER NOT NULL DEFAULT 0,
  void_jumlah INTEGER NOT NULL DEFAULT 0,
  void_total INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (hari, tepi)
);
CREATE TABLE IF NOT EXISTS penjualan_harian_harga (
  hari TEXT NOT NULL,
  tepi INTEGER NOT NULL,
  id_produk INTEGER,
  id_satuan INTEGER,
  baris INTEGER NOT NULL DEFAULT 0,
  jumlah INTEGER NOT NULL DEFAULT 0,
  jumlah_tanpa_fifo INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (hari, tepi, id_produk, id_satuan)
);
CREATE TABLE IF NOT EXISTS penjualan_harian_tahan (ditahan INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS penjualan_harian_baris_ganjil ON penjualan_detail(id_penjualan) WHERE {odd_line};
CREATE INDEX IF NOT EXISTS penjualan_harian_harga_ganjil ON data_produk_satuan(id_produk) WHERE {odd_price};
CREATE INDEX IF NOT EXISTS penjualan_harian_status_ganjil ON penjualan(id_penjualan) WHERE {odd_status};
CREATE INDEX IF NOT EXISTS penjualan_harian_total_ganjil ON penjualan(id_penjualan) WHERE {odd_total};
CREATE TABLE IF NOT EXISTS penjualan_harian_tahan_hari (
  hari TEXT NOT NULL,
  tepi INTEGER NOT NULL,
  PRIMARY KEY (hari, tepi)
);
)sql";

// What the journal's costing of each sale (a sale's lines summed, posted
// when above 0, only for the sales "selesai") takes otherwise than the kept
// totals (every line of a sale not "void" summed): a line whose quantity,
// buying-price copy or FIFO cost is not a whole number of at least 0, a unit
// whose buying price reads below 0, a sale of another status. None of them is
// a record the writers make; each is found in one seek of its partial index
// (named in the query, as the planner would rather walk a wider index of the
// sales' status), whose condition is spelled here once for the index and its
// query.
constexpr std::string_view kSalesByDayOddLine =
    "typeof(jumlah) <> 'integer' OR jumlah < 0 OR typeof(harga_beli_copy) NOT IN ('integer','null') "
    "OR harga_beli_copy < 0 OR typeof(hpp_fifo) NOT IN ('integer','null') OR hpp_fifo < 0";
constexpr std::string_view kSalesByDayOddPrice = "CAST(COALESCE(harga_beli, 0) AS INTEGER) < 0";
constexpr std::string_view kSalesByDayOddStatus = "status IS NOT 'selesai' AND status IS NOT 'void'";
// A sale "selesai" whose total the journal's sales legs take otherwise than
// the kept totals (which add every total, where the legs post one only when
// above 0): a total below 0 or no whole number.
constexpr std::string_view kSalesByDayOddTotal =
    "status = 'selesai' AND (typeof(total_harga) <> 'integer' OR total_harga < 0)";

std::string sales_by_day_create_sql() {
  return fmt::format(fmt::runtime(kSalesByDayCreate), fmt::arg("odd_line", kSalesByDayOddLine),
                     fmt::arg("odd_price", kSalesByDayOddPrice), fmt::arg("odd_status", kSalesByDayOddStatus),
                     fmt::arg("odd_total", kSalesByDayOddTotal));
}

// The statements below are whole texts with named holes: {row} is NEW or
// OLD, {sign} 1 when the row is added and -1 when it is taken out, {neg} the
// same as the operator ("+" or "-") that moves a figure by it, {tepi} the
// edge of the row's time (sales_by_day_tepi), {sum_...} a sum through the one
// saturating rule of the program (saturating_total_sql) and {line_cost} a
// line's buying-price copy times its quantity through the money rules'
// product; the {add_to_...} clauses follow.

// How a row of day totals adds onto the one already kept for its day and
// edge ({add_to_day}), and a row of unit quantities onto its product unit's
// ({add_to_units}).
constexpr std::string_view kSalesByDayAddToDay =
    "ON CONFLICT (hari, tepi) DO UPDATE SET\n"
    "  jumlah_transaksi = jumlah_transaksi + excluded.jumlah_transaksi,\n"
    "  total_item = total_item + excluded.total_item, total_harga = total_harga + excluded.total_harga,\n"
    "  diskon = diskon + excluded.diskon, potongan_point = potongan_point + excluded.potongan_point,\n"
    "  hpp_harga_beli = hpp_harga_beli + excluded.hpp_harga_beli, hpp_fifo = hpp_fifo + excluded.hpp_fifo,\n"
    "  hpp_estimasi = hpp_estimasi + excluded.hpp_estimasi, subtotal = subtotal + excluded.subtotal,\n"
    "  void_jumlah = void_jumlah + excluded.void_jumlah, void_total = void_total + excluded.void_total";
constexpr std::string_view kSalesByDayAddToUnits =
    "ON CONFLICT (hari, tepi, id_produk, id_satuan) DO UPDATE SET baris = baris + excluded.baris,\n"
    "  jumlah = jumlah + excluded.jumlah, jumlah_tanpa_fifo = jumlah_tanpa_fifo + excluded.jumlah_tanpa_fifo";

// One sale with its lines. Only text times fall in a range of dates
// compared as text.
constexpr std::string_view kSalesByDaySale =
    "INSERT INTO penjualan_harian (hari, tepi, jumlah_transaksi, total_item, total_harga, diskon, potongan_point, "
    "void_jumlah, void_total,\n"
    "  hpp_harga_beli, hpp_fifo, hpp_estimasi, subtotal)\n"
    "  SELECT substr({row}.created_at,1,10), {tepi}, {neg}({row}.status != 'void'),\n"
    "  {neg}(CASE WHEN {row}.status != 'void' THEN {row}.total_item ELSE 0 END),\n"
    "  {neg}(CASE WHEN {row}.status != 'void' THEN {row}.total_harga ELSE 0 END),\n"
    "  {neg}(CASE WHEN {row}.status != 'void' THEN COALESCE({row}.diskon,0) ELSE 0 END),\n"
    "  {neg}(CASE WHEN {row}.status != 'void' THEN COALESCE({row}.potongan_point,0) ELSE 0 END),\n"
    "  {neg}({row}.status = 'void'), {neg}(CASE WHEN {row}.status = 'void' THEN {row}.total_harga ELSE 0 "
    "END),\n"
    "  {neg}(l.hb), {neg}(l.hf), {neg}(l.est), {neg}(l.sub)\n"
    "  FROM (SELECT COALESCE({sum_hb},0) AS hb,\n"
    "  COALESCE({sum_hf},0) AS hf,\n"
    "  COALESCE({sum_est},0) AS est, COALESCE({sum_sub},0) AS sub "
    "FROM penjualan_detail pd WHERE pd.id_penjualan = {row}.id_penjualan AND {row}.status != 'void') l\n"
    "  WHERE typeof({row}.created_at) = 'text' AND {row}.status IS NOT NULL\n"
    "  {add_to_day};\n"
    "INSERT INTO penjualan_harian_harga (hari, tepi, id_produk, id_satuan, baris, jumlah, jumlah_tanpa_fifo)\n"
    "  SELECT substr({row}.created_at,1,10), {tepi}, pd.id_produk, pd.id_satuan, {neg}(COUNT(*)), "
    "{neg}({sum_jumlah}),\n"
    "  {neg}({sum_jumlah_tanpa_fifo})\n"
    "  FROM penjualan_detail pd WHERE pd.id_penjualan = {row}.id_penjualan AND pd.harga_beli_copy IS NULL\n"
    "  AND {row}.status != 'void' AND typeof({row}.created_at) = 'text'\n"
    "  GROUP BY pd.id_produk, pd.id_satuan\n"
    "  {add_to_units};\n";

// After a sale was taken out: its day, when the sale was its last, holds
// nothing.
constexpr std::string_view kSalesByDayDropEmpty =
    "DELETE FROM penjualan_harian WHERE jumlah_transaksi = 0 AND void_jumlah = 0\n"
    "  AND hari = substr({row}.created_at,1,10) AND tepi = ({tepi});\n"
    "DELETE FROM penjualan_harian_harga WHERE baris = 0 AND hari = substr({row}.created_at,1,10) AND tepi = "
    "({tepi});\n";

// One sale line under its sale's day, when that sale exists and is not
// void; {tepi} is the edge of the sale's time (pj.created_at).
constexpr std::string_view kSalesByDayLine =
    "INSERT INTO penjualan_harian (hari, tepi, hpp_harga_beli, hpp_fifo, hpp_estimasi, subtotal)\n"
    "  SELECT substr(pj.created_at,1,10), {tepi}, {neg}(COALESCE({line_cost},0)),\n"
    "  {neg}(COALESCE({row}.hpp_fifo, {line_cost}, 0)),\n"
    "  {neg}(COALESCE({row}.hpp_estimasi,0)), {neg}(COALESCE({row}.subtotal,0))\n"
    "  FROM penjualan pj WHERE pj.id_penjualan = {row}.id_penjualan AND pj.status != 'void'\n"
    "  AND typeof(pj.created_at) = 'text'\n"
    "  {add_to_day};\n"
    "INSERT INTO penjualan_harian_harga (hari, tepi, id_produk, id_satuan, baris, jumlah, jumlah_tanpa_fifo)\n"
    "  SELECT substr(pj.created_at,1,10), {tepi}, {row}.id_produk, {row}.id_satuan, {sign}, {neg}({row}.jumlah),\n"
    "  {neg}(CASE WHEN {row}.hpp_fifo IS NULL THEN {row}.jumlah ELSE 0 END)\n"
    "  FROM penjualan pj WHERE pj.id_penjualan = {row}.id_penjualan AND pj.status != 'void'\n"
    "  AND typeof(pj.created_at) = 'text' AND {row}.harga_beli_copy IS NULL\n"
    "  {add_to_units};\n";

// After a line was taken out: its product unit, when the line was its last
// without a snapshot that day, holds nothing. The sale's day and edge are
// compared one by one, so the delete is one seek on the key; compared as a
// pair the planner steps through every stored day.
constexpr std::string_view kSalesByDayDropEmptyUnit =
    "DELETE FROM penjualan_harian_harga WHERE baris = 0 AND id_produk IS {row}.id_produk AND id_satuan IS "
    "{row}.id_satuan\n"
    "  AND hari = (SELECT substr(pj.created_at,1,10) FROM penjualan pj WHERE pj.id_penjualan = {row}.id_penjualan)\n"
    "  AND tepi = (SELECT {tepi} FROM penjualan pj WHERE pj.id_penjualan = {row}.id_penjualan);\n";

constexpr std::string_view kSalesByDayHeld = "WHEN NOT EXISTS (SELECT 1 FROM penjualan_harian_tahan)";

// The recount of every day at once: the headers, the lines of the sales that
// count, and their quantities without a snapshot per product unit; {tepi} is
// the edge of pj.created_at. A day whose records pass 64 bits gets a real
// number (held afterwards as past the bound) instead of failing the recount.
constexpr std::string_view kSalesByDayRecountSales =
    "INSERT INTO penjualan_harian (hari, tepi, jumlah_transaksi, total_item, total_harga, diskon, potongan_point, "
    "void_jumlah, void_total,\n"
    "  hpp_harga_beli, hpp_fifo, hpp_estimasi, subtotal)\n"
    "  SELECT substr(pj.created_at,1,10), {tepi}, {count_live}, COALESCE({sum_total_item},0), "
    "COALESCE({sum_total_harga},0), COALESCE({sum_diskon},0), COALESCE({sum_potongan_point},0),\n"
    "  {count_void}, COALESCE({sum_void_total},0),\n"
    "  0, 0, 0, 0\n"
    "  FROM penjualan pj WHERE typeof(pj.created_at) = 'text' AND pj.status IS NOT NULL GROUP BY 1, 2";
constexpr std::string_view kSalesByDayRecountLines =
    "INSERT INTO penjualan_harian (hari, tepi, hpp_harga_beli, hpp_fifo, hpp_estimasi, subtotal)\n"
    "  SELECT substr(pj.created_at,1,10), {tepi}, COALESCE({sum_hb},0) AS hb, COALESCE({sum_hf},0) AS hf, "
    "COALESCE({sum_est},0) AS est, COALESCE({sum_sub},0) AS sub\n"
    "  FROM penjualan pj CROSS JOIN penjualan_detail pd ON pd.id_penjualan = pj.id_penjualan\n"
    "  WHERE pj.status != 'void' AND typeof(pj.created_at) = 'text' GROUP BY 1, 2\n"
    "  {add_to_day}";
constexpr std::string_view kSalesByDayRecountUnits =
    "INSERT INTO penjualan_harian_harga (hari, tepi, id_produk, id_satuan, baris, jumlah, jumlah_tanpa_fifo)\n"
    "  SELECT substr(pj.created_at,1,10), {tepi}, pd.id_produk, pd.id_satuan, COUNT(*), {sum_jumlah},\n"
    "  {sum_jumlah_tanpa_fifo}\n"
    "  FROM penjualan pj CROSS JOIN penjualan_detail pd ON pd.id_penjualan = pj.id_penjualan\n"
    "  WHERE pj.status != 'void' AND typeof(pj.created_at) = 'text' AND pd.harga_beli_copy IS NULL\n"
    "  GROUP BY 1, 2, 3, 4";

// The edge of a stored time within its day.
std::string sales_by_day_tepi(std::string_view time) {
  return fmt::format(
      "CASE WHEN {time} < substr({time},1,10) || ' 00:00:00' THEN -1 "
      "WHEN {time} > substr({time},1,10) || ' 23:59:59' THEN 1 ELSE 0 END",
      fmt::arg("time", time));
}

// The sums of a sale's lines, in a sale's trigger and in the recount alike.
std::string sales_by_day_line_cost(std::string_view line) {
  return saturated_product_sql(fmt::format("{}.jumlah", line), fmt::format("{}.harga_beli_copy", line));
}
std::string sales_by_day_sum_hb() { return saturating_total_sql(sales_by_day_line_cost("pd")); }
std::string sales_by_day_sum_hf() {
  return saturating_total_sql(fmt::format("COALESCE(pd.hpp_fifo, {})", sales_by_day_line_cost("pd")));
}
std::string sales_by_day_sum_est() { return saturating_total_sql("pd.hpp_estimasi"); }
std::string sales_by_day_sum_sub() { return saturating_total_sql("pd.subtotal"); }
// The quantities of a product unit's lines, and those without a FIFO cost.
std::string sales_by_day_sum_jumlah() { return saturated_sum_sql("pd.jumlah"); }
std::string sales_by_day_sum_jumlah_tanpa_fifo() {
  return saturated_sum_sql("CASE WHEN pd.hpp_fifo IS NULL THEN pd.jumlah ELSE 0 END");
}

// A statement about one row of a trigger (NEW added, OLD taken out); {tepi}
// is the edge of `time`.
std::string sales_by_day_row_sql(std::string_view statement, std::string_view row, std::string_view time) {
  return fmt::format(fmt::runtime(statement), fmt::arg("row", row), fmt::arg("sign", row == "NEW" ? 1 : -1),
                     fmt::arg("neg", row == "NEW" ? "+" : "-"), fmt::arg("line_cost", sales_by_day_line_cost(row)),
                     fmt::arg("tepi", sales_by_day_tepi(time)), fmt::arg("add_to_day", kSalesByDayAddToDay),
                     fmt::arg("add_to_units", kSalesByDayAddToUnits), fmt::arg("sum_hb", sales_by_day_sum_hb()),
                     fmt::arg("sum_hf", sales_by_day_sum_hf()), fmt::arg("sum_est", sales_by_day_sum_est()),
                     fmt::arg("sum_sub", sales_by_day_sum_sub()), fmt::arg("sum_jumlah", sales_by_day_sum_jumlah()),
                     fmt::arg("sum_jumlah_tanpa_fifo", sales_by_day_sum_jumlah_tanpa_fifo()));
}

std::string sales_by_day_sale(std::string_view row) {
  std::string time = std::string(row) + ".created_at";
  std::string out = sales_by_day_row_sql(kSalesByDaySale, row, time);
  if (row == "OLD") out += sales_by_day_row_sql(kSalesByDayDropEmpty, row, time);
  return out;
}

std::string sales_by_day_line(std::string_view row) {
  std::string out = sales_by_day_row_sql(kSalesByDayLine, row, "pj.created_at");
  if (row == "OLD") out += sales_by_day_row_sql(kSalesByDayDropEmptyUnit, row, "pj.created_at");
  return out;
}

struct SalesByDayTrigger {
  std::string name;
  std::string sql;
};

SalesByDayTrigger sales_by_day_trigger(std::string_view name, std::string_view when, std::string_view body) {
  return {std::string(name),
          fmt::format("CREATE TRIGGER IF NOT EXISTS {name} {when} {held} BEGIN\n{body}END;\n", fmt::arg("name", name),
                      fmt::arg("when", when), fmt::arg("held", kSalesByDayHeld), fmt::arg("body", body))};
}

// A sale is taken out before its delete, while its lines are still there (a
// cascade deletes them after the sale, when their own trigger no longer finds
// it); an update takes the old sale out and adds the new one.
std::vector<SalesByDayTrigger> sales_by_day_triggers() {
  return {
      sales_by_day_trigger("penjualan_harian_jual_tambah", "AFTER INSERT ON penjualan", sales_by_day_sale("NEW")),
      sales_by_day_trigger("penjualan_harian_jual_hapus", "BEFORE DELETE ON penjualan", sales_by_day_sale("OLD")),
      sales_by_day_trigger(
          "penjualan_harian_jual_ubah",
          "AFTER UPDATE OF id_penjualan, created_at, status, total_item, total_harga, diskon, potongan_point ON "
          "penjualan",
          sales_by_day_sale("OLD") + sales_by_day_sale("NEW")),
      sales_by_day_trigger("penjualan_harian_baris_tambah", "AFTER INSERT ON penjualan_detail",
                           sales_by_day_line("NEW")),
      sales_by_day_trigger("penjualan_harian_baris_hapus", "AFTER DELETE ON penjualan_detail",
                           sales_by_day_line("OLD")),
      sales_by_day_trigger("penjualan_harian_baris_ubah",
                           "AFTER UPDATE OF id_penjualan, id_produk, id_satuan, jumlah, subtotal, harga_beli_copy, "
                           "hpp_fifo, hpp_estimasi ON penjualan_detail",
                           sales_by_day_line("OLD") + sales_by_day_line("NEW")),
  };
}

// The text SQLite keeps for a trigger: its statement without "IF NOT EXISTS"
// and the closing semicolon.
std::string stored_trigger_text(const SalesByDayTrigger& trigger) {
  std::string text = trigger.sql;
  constexpr std::string_view kGuard = "IF NOT EXISTS ";
  text.erase(text.find(kGuard), kGuard.size());
  while (text.ends_with('\n') || text.ends_with(';')) text.pop_back();
  return text;
}

// A trigger an earlier build made with another text is made again, so every
// file keeps its day totals with the current statements.
void replace_changed_trigger(Db& db, const SalesByDayTrigger& trigger) {
  std::optional<std::string> stored = db.query("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = ?1")
                                          .bind_all(trigger.name)
                                          .first_text();
  if (stored && *stored != stored_trigger_text(trigger)) db.exec(fmt::format("DROP TRIGGER {}", trigger.name));
  db.exec(trigger.sql);
}

std::array<std::string, 3> sales_by_day_fill() {
  std::string tepi = sales_by_day_tepi("pj.created_at");
  auto live = [](std::string_view column) {
    return saturating_total_sql(fmt::format("CASE WHEN pj.status != 'void' THEN pj.{} END", column));
  };
  return {
      fmt::format(
          fmt::runtime(kSalesByDayRecountSales), fmt::arg("tepi", tepi), fmt::arg("sum_total_item", live("total_item")),
          fmt::arg("sum_total_harga", live("total_harga")), fmt::arg("sum_diskon", live("diskon")),
          fmt::arg("sum_potongan_point", live("potongan_point")),
          fmt::arg("sum_void_total", saturating_total_sql("CASE WHEN pj.status = 'void' THEN pj.total_harga END")),
          fmt::arg("count_live", saturated_sum_sql("pj.status != 'void'")),
          fmt::arg("count_void", saturated_sum_sql("pj.status = 'void'"))),
      fmt::format(fmt::runtime(kSalesByDayRecountLines), fmt::arg("tepi", tepi),
                  fmt::arg("add_to_day", kSalesByDayAddToDay), fmt::arg("sum_hb", sales_by_day_sum_hb()),
                  fmt::arg("sum_hf", sales_by_day_sum_hf()), fmt::arg("sum_est", sales_by_day_sum_est()),
                  fmt::arg("sum_sub", sales_by_day_sum_sub())),
      fmt::format(fmt::runtime(kSalesByDayRecountUnits), fmt::arg("tepi", tepi),
                  fmt::arg("sum_jumlah", sales_by_day_sum_jumlah()),
                  fmt::arg("sum_jumlah_tanpa_fifo", sales_by_day_sum_jumlah_tanpa_fifo())),
  };
}

// That the kept totals of a day (alias h) are whole numbers and their money
// lies within ±?{bound}: the totals its sale lines add.
constexpr std::string_view kSalesByDayLinesWithin =
    "typeof(h.hpp_harga_beli) = 'integer' AND h.hpp_harga_beli BETWEEN -?{bound} AND ?{bound} AND\n"
    "  typeof(h.hpp_fifo) = 'integer' AND h.hpp_fifo BETWEEN -?{bound} AND ?{bound} AND\n"
    "  typeof(h.hpp_estimasi) = 'integer' AND h.hpp_estimasi BETWEEN -?{bound} AND ?{bound} AND\n"
    "  typeof(h.subtotal) = 'integer' AND h.subtotal BETWEEN -?{bound} AND ?{bound}";

// The same of every total: the lines' ({lines_within}), then the sale
// headers' money and counts.
constexpr std::string_view kSalesByDayAllWithin =
    "{lines_within} AND\n"
    "  typeof(h.total_harga) = 'integer' AND h.total_harga BETWEEN -?{bound} AND ?{bound} AND\n"
    "  typeof(h.diskon) = 'integer' AND h.diskon BETWEEN -?{bound} AND ?{bound} AND\n"
    "  typeof(h.potongan_point) = 'integer' AND h.potongan_point BETWEEN -?{bound} AND ?{bound} AND\n"
    "  typeof(h.void_total) = 'integer' AND h.void_total BETWEEN -?{bound} AND ?{bound} AND\n"
    "  typeof(h.jumlah_transaksi) = 'integer' AND\n"
    "  typeof(h.total_item) = 'integer' AND\n"
    "  typeof(h.void_jumlah) = 'integer'";

std::string sales_by_day_within_sql(DayTotals which, int bound) {
  std::string lines = fmt::format(fmt::runtime(kSalesByDayLinesWithin), fmt::arg("bound", bound));
  if (which == DayTotals::Lines) return lines;
  return fmt::format(fmt::runtime(kSalesByDayAllWithin), fmt::arg("lines_within", lines), fmt::arg("bound", bound));
}

// The kept totals of sale ?1's day, when any of them ({within}, bound ?2)
// is no whole number or its money passes the bound.
constexpr std::string_view kSalesByDayPastBound =
    "SELECT EXISTS (SELECT 1 FROM penjualan pj CROSS JOIN penjualan_harian h\n"
    "  ON h.hari = substr(pj.created_at,1,10) AND h.tepi = ({tepi})\n"
    "  WHERE pj.id_penjualan = ?1 AND typeof(pj.created_at) = 'text' AND NOT ({within}))";

std::string sales_by_day_past_bound_sql(DayTotals which) {
  return fmt::format(fmt::runtime(kSalesByDayPastBound), fmt::arg("tepi", sales_by_day_tepi("pj.created_at")),
                     fmt::arg("within", sales_by_day_within_sql(which, 2)));
}

// Any day not held whose kept totals are no whole numbers or pass ±?1.
constexpr std::string_view kSalesByDayAnyPastBound =
    "SELECT EXISTS (SELECT 1 FROM penjualan_harian h WHERE NOT ({within}) AND "
    "NOT EXISTS (SELECT 1 FROM penjualan_harian_tahan_hari t WHERE t.hari = h.hari AND t.tepi = h.tepi))";

std::string sales_by_day_any_past_bound_sql() {
  return fmt::format(fmt::runtime(kSalesByDayAnyPastBound),
                     fmt::arg("within", sales_by_day_within_sql(DayTotals::All, 1)));
}

// Holds every day whose recounted totals are no whole numbers or pass ±?1;
// answers how many.
constexpr std::string_view kSalesByDayHoldPastBound =
    "INSERT INTO penjualan_harian_tahan_hari (hari, tepi) SELECT h.hari, h.tepi FROM penjualan_harian h "
    "WHERE NOT ({within})";

std::string sales_by_day_hold_past_bound_sql() {
  return fmt::format(fmt::runtime(kSalesByDayHoldPastBound),
                     fmt::arg("within", sales_by_day_within_sql(DayTotals::All, 1)));
}

std::string sales_by_day_held_between_sql() {
  return fmt::format(
      "SELECT EXISTS (SELECT 1 FROM penjualan_harian_tahan) OR "
      "EXISTS (SELECT 1 FROM penjualan_harian_tahan_hari h WHERE {range})",
      fmt::arg("range", sales_by_day_range_sql("h", 1)));
}

std::string sales_by_day_sale_costs_before_sql() {
  return fmt::format(
      "SELECT NOT EXISTS (SELECT 1 FROM penjualan_harian_tahan) "
      "AND NOT EXISTS (SELECT 1 FROM penjualan_harian_tahan_hari h WHERE h.hari < ?1) "
      "AND NOT EXISTS (SELECT 1 FROM penjualan_detail INDEXED BY penjualan_harian_baris_ganjil WHERE {}) "
      "AND NOT EXISTS (SELECT 1 FROM data_produk_satuan INDEXED BY penjualan_harian_harga_ganjil WHERE {}) "
      "AND NOT EXISTS (SELECT 1 FROM penjualan INDEXED BY penjualan_harian_status_ganjil WHERE {})",
      kSalesByDayOddLine, kSalesByDayOddPrice, kSalesByDayOddStatus);
}

std::string sales_by_day_sale_totals_before_sql() {
  return fmt::format(
      "SELECT NOT EXISTS (SELECT 1 FROM penjualan_harian_tahan) "
      "AND NOT EXISTS (SELECT 1 FROM penjualan_harian_tahan_hari h WHERE h.hari < ?1) "
      "AND NOT EXISTS (SELECT 1 FROM penjualan INDEXED BY penjualan_harian_status_ganjil WHERE {}) "
      "AND NOT EXISTS (SELECT 1 FROM penjualan INDEXED BY penjualan_harian_total_ganjil WHERE {})",
      kSalesByDayOddStatus, kSalesByDayOddTotal);
}

std::string sales_by_day_bounded_sql() {
  return fmt::format(
      "SELECT NOT EXISTS (SELECT 1 FROM penjualan_harian_tahan) AND NOT EXISTS (SELECT 1 FROM penjualan pj "
      "CROSS JOIN penjualan_harian_tahan_hari t ON t.hari = substr(pj.created_at,1,10) AND t.tepi = ({tepi}) "
      "WHERE pj.id_penjualan = ?1 AND typeof(pj.created_at) = 'text')",
      fmt::arg("tepi", sales_by_day_tepi("pj.created_at")));
}

std::string sales_by_day_hold_day_sql() {
  return fmt::format(
      "INSERT OR IGNORE INTO penjualan_harian_tahan_hari (hari, tepi) SELECT substr(pj.created_at,1,10), {tepi} "
      "FROM penjualan pj WHERE pj.id_penjualan = ?1 AND typeof(pj.created_at) = 'text'",
      fmt::arg("tepi", sales_by_day_tepi("pj.created_at")));
}

// Counts every day afresh from the records, holds each day that cannot be
// kept within the bound, and ends a hold of them all. Answers how many days
// are held. Throws DbError.
std::int64_t fill_sales_by_day(Db& db) {
  static const std::array<std::string, 3> fill = sales_by_day_fill();
  static const std::string hold_past_bound = sales_by_day_hold_past_bound_sql();
  db.query("DELETE FROM penjualan_harian").run();
  db.query("DELETE FROM penjualan_harian_harga").run();
  db.query("DELETE FROM penjualan_harian_tahan_hari").run();
  for (const std::string& sql : fill) db.query_uncached(sql).run();
  db.query_uncached(hold_past_bound).bind_all(kMaxRupiah).run();
  std::int64_t held = db.changes();
  db.query("DELETE FROM penjualan_harian_tahan").run();
  return held;
}

void ensure_sales_by_day(Db& db) {
  bool fresh = derived_table_missing(db, kSalesByDayTable);
  static const std::string create = sales_by_day_create_sql();
  db.exec(create);
  static const std::vector<SalesByDayTrigger> triggers = sales_by_day_triggers();
  for (const SalesByDayTrigger& trigger : triggers) replace_changed_trigger(db, trigger);
  // A hold left behind by a bulk writer that never recounted means totals nobody kept.
  bool left_held = db.query("SELECT COUNT(*) FROM penjualan_harian_tahan").single_int64() > 0;
  // A money total that is no whole number (summed past 2^63) or past the
  // money bound came from lines an earlier build let through: the days are
  // counted again from their records.
  static const std::string past_bound = sales_by_day_any_past_bound_sql();
  bool drifted = db.query(past_bound).bind_all(kMaxRupiah).single_int64() > 0;
  if (fresh || left_held || drifted) refill_sales_by_day(db);
}

}  // namespace

std::vector<NamedStatement> sales_by_day_statements() {
  std::vector<NamedStatement> out;
  for (const SalesByDayTrigger& trigger : sales_by_day_triggers()) out.push_back({trigger.name, trigger.sql});
  std::array<std::string, 3> fill = sales_by_day_fill();
  out.push_back({"recount: sales", fill[0]});
  out.push_back({"recount: lines", fill[1]});
  out.push_back({"recount: unit quantities", fill[2]});
  out.push_back({"recount: hold past bound", sales_by_day_hold_past_bound_sql()});
  out.push_back({"any day past bound", sales_by_day_any_past_bound_sql()});
  out.push_back({"sale's day past bound: lines", sales_by_day_past_bound_sql(DayTotals::Lines)});
  out.push_back({"sale's day past bound: all", sales_by_day_past_bound_sql(DayTotals::All)});
  out.push_back({"held between", sales_by_day_held_between_sql()});
  out.push_back({"sale costs before", sales_by_day_sale_costs_before_sql()});
  out.push_back({"sale totals before", sales_by_day_sale_totals_before_sql()});
  out.push_back({"bounded", sales_by_day_bounded_sql()});
  out.push_back({"hold sale's day", sales_by_day_hold_day_sql()});
  return out;
}

// The views of the day totals' changes that earlier builds wrote into, with
// the triggers that applied them to the tables.
constexpr std::string_view kSalesByDayRetired[] = {"penjualan_harian_ubah_isi", "penjualan_harian_harga_ubah_isi",
                                                   "penjualan_harian_ubah", "penjualan_harian_harga_ubah"};

DerivedPiece sales_by_day_piece() {
  return {"penjualan_harian", ensure_sales_by_day, refill_sales_by_day, [](Db& db) { hold_sales_by_day(db); },
          kSalesByDayRetired};
}

bool hold_sales_by_day(Db& db) {
  if (derived_table_missing(db, kSalesByDayTable)) return false;
  db.query("INSERT INTO penjualan_harian_tahan (ditahan) VALUES (1)").run();
  return true;
}

void refill_sales_by_day(Db& db) {
  // A recount never fails its caller (the start, the FIFO rebuild, an
  // import): a day it cannot keep within the bound is held on its own and
  // its reports read the records, where their sums saturate; a recount that
  // cannot be made at all leaves every day held.
  Savepoint recount(db);
  try {
    std::int64_t held = fill_sales_by_day(db);
    recount.release();
    if (held > 0) {
      log::warn(kSalesByDayLog, "Total penjualan {} hari dijeda, dihitung dari transaksi: total harian melewati batas",
                held);
    }
    return;
  } catch (const DbError& e) {
    recount.rollback();
    log::warn(kSalesByDayLog, "Total penjualan harian dijeda, dihitung dari transaksi: {}", e.what());
  }
  if (!sales_by_day_held(db)) hold_sales_by_day(db);
}

bool sales_by_day_held(Db& db) {
  return !derived_table_missing(db, kSalesByDayTable) &&
         db.query("SELECT EXISTS (SELECT 1 FROM penjualan_harian_tahan)").single_int64() != 0;
}

bool sales_by_day_held_between(Db& db, std::string_view start, std::string_view end) {
  static const std::string sql = sales_by_day_held_between_sql();
  return !derived_table_missing(db, kSalesByDayTable) &&
         db.query(sql).bind_all(trim_white_space(start), trim_white_space(end)).single_int64() != 0;
}

bool sales_by_day_keeps_sale_costs_before(Db& db, std::string_view day) {
  static const std::string sql = sales_by_day_sale_costs_before_sql();
  return !derived_table_missing(db, kSalesByDayTable) && db.query(sql).bind_all(day).single_int64() != 0;
}

bool sales_by_day_keeps_sale_totals_before(Db& db, std::string_view day) {
  static const std::string sql = sales_by_day_sale_totals_before_sql();
  return !derived_table_missing(db, kSalesByDayTable) && db.query(sql).bind_all(day).single_int64() != 0;
}

bool sales_by_day_bounded(Db& db, std::string_view id_penjualan) {
  static const std::string sql = sales_by_day_bounded_sql();
  return !derived_table_missing(db, kSalesByDayTable) && db.query(sql).bind_all(id_penjualan).single_int64() != 0;
}

void hold_sales_day_past_bound(Db& db, std::string_view id_penjualan) {
  static const std::string sql = sales_by_day_hold_day_sql();
  if (!sales_by_day_bounded(db, id_penjualan) || sales_by_day_within_bound(db, id_penjualan, DayTotals::All)) return;
  db.query(sql).bind_all(id_penjualan).run();
  log::warn(kSalesByDayLog,
            "Total penjualan hari transaksi {} dijeda, dihitung dari transaksi: total void melewati batas",
            id_penjualan);
}

bool sales_by_day_within_bound(Db& db, std::string_view id_penjualan, DayTotals which) {
  static const std::string lines = sales_by_day_past_bound_sql(DayTotals::Lines);
  static const std::string all = sales_by_day_past_bound_sql(DayTotals::All);
  return db.query(which == DayTotals::Lines ? lines : all).bind_all(id_penjualan, kMaxRupiah).single_int64() == 0;
}

std::string sales_by_day_range_sql(std::string_view alias, int first) {
  // A time before its day's first second is in range from the day after the
  // start; one after its day's last second up to the day before the end.
  return fmt::format(
      "{h}.hari >= ?{start} AND {h}.hari <= ?{end} AND NOT ({h}.tepi = -1 AND {h}.hari = ?{start}) AND "
      "NOT ({h}.tepi = 1 AND {h}.hari = ?{end})",
      fmt::arg("h", alias), fmt::arg("start", first), fmt::arg("end", first + 1));
}

}  // namespace orven::db
