#include "db/derived/sales_by_day.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <array>
#include <optional>
#include <span>
#include <vector>

namespace orven::db {
namespace {

constexpr std::string_view kSalesByDayTable = "penjualan_harian";

// A row per day and edge: `tepi` keeps how a stored time compares as text
// with its day's first and last second, so a range of whole days selects the
// same sales as the comparison on created_at does: -1 before "d 00:00:00"
// (a bare date, a short text), 1 after "d 23:59:59" (a "T" separator), 0
// within. Line costs cover what is fixed on the lines (the buying-price
// snapshot, the FIFO cost); the quantities of lines without a snapshot are
// kept per product unit in penjualan_harian_harga, as their cost follows the
// unit's buying price of the day the report is read.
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
)sql";

// The totals are kept in 64-bit integers that wrap past 2^63 as a machine
// register does, never in SQLite's own + and *, which turn a result past 2^63
// into a floating-point number that no later subtraction brings back. So a
// line added and taken out again (a void, an edit) leaves the total exactly
// as it was, the triggers and a recount agree bit for bit whatever the
// records hold, and a total that fits 64 bits (every real shop's: a posted
// line is bounded at 2^53 - 1) is the exact sum. Operands are made integers
// by the bit operators (a value past 64 bits saturates, a fraction drops).
constexpr std::string_view kLow32 = "4294967295";

// a + b, wrapping: the low 32-bit halves carry into the high halves, and the
// shift drops what passes 64 bits.
std::string wrap_add(std::string_view a, std::string_view b) {
  std::string low = fmt::format("((({0}) & {2}) + (({1}) & {2}))", a, b, kLow32);
  return fmt::format("(((({0}) >> 32) + (({1}) >> 32) + ({2} >> 32)) << 32 | ({2} & {3}))", a, b, low, kLow32);
}

// The wrapping sum of v over a group: the halves are summed apart (each fits
// for any realistic row count) and joined as wrap_add does.
std::string wrap_sum(std::string_view v) {
  return wrap_add(fmt::format("(COALESCE(SUM(({}) >> 32), 0) << 32)", v),
                  fmt::format("COALESCE(SUM(({}) & {}), 0)", v, kLow32));
}

constexpr std::array<std::string_view, 11> kSalesByDayTotals = {
    "jumlah_transaksi", "total_item",     "total_harga", "diskon",       "potongan_point", "void_jumlah",
    "void_total",       "hpp_harga_beli", "hpp_fifo",    "hpp_estimasi", "subtotal"};

// The upsert's action: every total plus the excluded row's, wrapping.
std::string wrap_add_excluded(std::span<const std::string_view> totals) {
  std::string out = "DO UPDATE SET";
  for (std::string_view c : totals) {
    out += fmt::format("{}\n  {} = {}", c == totals.front() ? "" : ",", c, wrap_add(c, fmt::format("excluded.{}", c)));
  }
  return out;
}

std::string sales_by_day_add() { return "ON CONFLICT (hari, tepi) " + wrap_add_excluded(kSalesByDayTotals); }

// The sums of sale lines pd, as the reports read them.
std::string sales_by_day_line_sums() {
  return fmt::format("{} AS hb,\n  {} AS hf,\n  {} AS est, {} AS sub", wrap_sum("pd.jumlah * pd.harga_beli_copy"),
                     wrap_sum("COALESCE(pd.hpp_fifo, pd.jumlah * pd.harga_beli_copy)"), wrap_sum("pd.hpp_estimasi"),
                     wrap_sum("pd.subtotal"));
}

constexpr std::string_view kSalesByDayColumns =
    "(hari, tepi, jumlah_transaksi, total_item, total_harga, diskon, potongan_point, void_jumlah, void_total,\n"
    "  hpp_harga_beli, hpp_fifo, hpp_estimasi, subtotal)";

// What the triggers add to a day or take out of it goes through two views
// whose INSTEAD OF triggers hold the one copy of the wrapping arithmetic
// (SQLite keeps every trigger parsed on every connection, so the copies would
// cost memory on each): a row inserted into a view, with `arah` 1 or -1, is
// added to or taken out of the row of its day (and product unit). Values that
// are not given count as 0.
constexpr std::string_view kSalesByDayChange = "penjualan_harian_ubah";
constexpr std::string_view kSalesByDayUnitsChange = "penjualan_harian_harga_ubah";

constexpr std::array<std::string_view, 3> kSalesByDayUnitTotals = {"baris", "jumlah", "jumlah_tanpa_fifo"};

constexpr std::array<std::string_view, 2> kSalesByDayKeys = {"hari", "tepi"};
constexpr std::array<std::string_view, 4> kSalesByDayUnitKeys = {"hari", "tepi", "id_produk", "id_satuan"};

// The view of one table's changes: its key columns, `arah`, and its totals.
std::string sales_by_day_change_view(std::string_view view, std::span<const std::string_view> keys,
                                     std::span<const std::string_view> totals) {
  std::string columns;
  for (std::string_view c : keys) columns += fmt::format("NULL AS {}, ", c);
  columns += "NULL AS arah";
  for (std::string_view c : totals) columns += fmt::format(", NULL AS {}", c);
  return fmt::format("CREATE VIEW IF NOT EXISTS {} AS SELECT {} WHERE 0;\n", view, columns);
}

// The view's change applied to its table: NEW's values, negated (wrapping)
// when taken out, inserted or added to the row of the same key.
std::string sales_by_day_apply(std::string_view table, std::span<const std::string_view> keys,
                               std::span<const std::string_view> totals) {
  std::string columns = fmt::format("{}", fmt::join(keys, ", "));
  std::string values;
  for (std::string_view k : keys) values += fmt::format("{}NEW.{}", values.empty() ? "" : ", ", k);
  for (std::string_view c : totals) {
    std::string value = fmt::format("CAST(COALESCE(NEW.{}, 0) AS INTEGER)", c);
    columns += fmt::format(", {}", c);
    values += fmt::format(",\n  CASE WHEN NEW.arah < 0 THEN {} ELSE {} END", wrap_add("~" + value, "1"), value);
  }
  return fmt::format("INSERT INTO {} ({}) VALUES ({})\n  ON CONFLICT ({}) {};\n", table, columns, values,
                     fmt::join(keys, ", "), wrap_add_excluded(totals));
}

// One sale {0} (NEW or OLD) with its lines, added (sign 1) or taken out (-1).
// Only text times fall in a range of dates compared as text.
std::string sales_by_day_sale_totals(std::string_view row, int sign, std::string_view key) {
  return fmt::format(
      "INSERT INTO {2} (hari, tepi, arah, jumlah_transaksi, total_item, total_harga, diskon, potongan_point,\n"
      "  void_jumlah, void_total)\n"
      "  SELECT {1}, {3}, {0}.status != 'void',\n"
      "  CASE WHEN {0}.status != 'void' THEN {0}.total_item ELSE 0 END,\n"
      "  CASE WHEN {0}.status != 'void' THEN {0}.total_harga ELSE 0 END,\n"
      "  CASE WHEN {0}.status != 'void' THEN {0}.diskon ELSE 0 END,\n"
      "  CASE WHEN {0}.status != 'void' THEN {0}.potongan_point ELSE 0 END,\n"
      "  {0}.status = 'void', CASE WHEN {0}.status = 'void' THEN {0}.total_harga ELSE 0 END\n"
      "  WHERE typeof({0}.created_at) = 'text' AND {0}.status IS NOT NULL;\n"
      "INSERT INTO {2} (hari, tepi, arah, hpp_harga_beli, hpp_fifo, hpp_estimasi, subtotal)\n"
      "  SELECT {1}, {3}, pd.jumlah * pd.harga_beli_copy, COALESCE(pd.hpp_fifo, pd.jumlah * pd.harga_beli_copy),\n"
      "  pd.hpp_estimasi, pd.subtotal\n"
      "  FROM penjualan_detail pd WHERE pd.id_penjualan = {0}.id_penjualan AND {0}.status != 'void'\n"
      "  AND typeof({0}.created_at) = 'text';\n"
      "INSERT INTO {4} (hari, tepi, id_produk, id_satuan, arah, baris, jumlah, jumlah_tanpa_fifo)\n"
      "  SELECT {1}, pd.id_produk, pd.id_satuan, {3}, 1, pd.jumlah, CASE WHEN pd.hpp_fifo IS NULL THEN pd.jumlah END\n"
      "  FROM penjualan_detail pd WHERE pd.id_penjualan = {0}.id_penjualan AND pd.harga_beli_copy IS NULL\n"
      "  AND {0}.status != 'void' AND typeof({0}.created_at) = 'text';\n",
      row, key, kSalesByDayChange, sign, kSalesByDayUnitsChange);
}

// One sale line {0} (NEW or OLD) added or taken out under its sale's day,
// when that sale exists and is not void.
std::string sales_by_day_line_totals(std::string_view row, int sign, std::string_view key) {
  return fmt::format(
      "INSERT INTO {2} (hari, tepi, arah, hpp_harga_beli, hpp_fifo, hpp_estimasi, subtotal)\n"
      "  SELECT {1}, {3}, {0}.jumlah * {0}.harga_beli_copy, COALESCE({0}.hpp_fifo, {0}.jumlah * {0}.harga_beli_copy),\n"
      "  {0}.hpp_estimasi, {0}.subtotal\n"
      "  FROM penjualan pj WHERE pj.id_penjualan = {0}.id_penjualan AND pj.status != 'void'\n"
      "  AND typeof(pj.created_at) = 'text';\n"
      "INSERT INTO {4} (hari, tepi, id_produk, id_satuan, arah, baris, jumlah, jumlah_tanpa_fifo)\n"
      "  SELECT {1}, {0}.id_produk, {0}.id_satuan, {3}, 1, {0}.jumlah,\n"
      "  CASE WHEN {0}.hpp_fifo IS NULL THEN {0}.jumlah END\n"
      "  FROM penjualan pj WHERE pj.id_penjualan = {0}.id_penjualan AND pj.status != 'void'\n"
      "  AND typeof(pj.created_at) = 'text' AND {0}.harga_beli_copy IS NULL;\n",
      row, key, kSalesByDayChange, sign, kSalesByDayUnitsChange);
}

// A day whose last sale left holds nothing.
constexpr std::string_view kSalesByDayDropEmpty =
    "DELETE FROM penjualan_harian WHERE jumlah_transaksi = 0 AND void_jumlah = 0\n"
    "  AND hari = substr({0}.created_at,1,10) AND tepi = ({1});\n"
    "DELETE FROM penjualan_harian_harga WHERE baris = 0 AND hari = substr({0}.created_at,1,10) AND tepi = ({1});\n";

// A product unit whose last line without a snapshot left that day holds nothing.
// The sale's day and edge are compared one by one, so the delete is one seek
// on the key; compared as a pair the planner steps through every stored day.
constexpr std::string_view kSalesByDayDropEmptyUnit =
    "DELETE FROM penjualan_harian_harga WHERE baris = 0 AND id_produk IS {0}.id_produk AND id_satuan IS "
    "{0}.id_satuan\n"
    "  AND hari = (SELECT substr(pj.created_at,1,10) FROM penjualan pj WHERE pj.id_penjualan = {0}.id_penjualan)\n"
    "  AND tepi = (SELECT {1} FROM penjualan pj WHERE pj.id_penjualan = {0}.id_penjualan);\n";

constexpr std::string_view kSalesByDayHeld = "WHEN NOT EXISTS (SELECT 1 FROM penjualan_harian_tahan)";

// The edge of a stored time within its day.
std::string sales_by_day_tepi(std::string_view time) {
  return fmt::format(
      "CASE WHEN {0} < substr({0},1,10) || ' 00:00:00' THEN -1 "
      "WHEN {0} > substr({0},1,10) || ' 23:59:59' THEN 1 ELSE 0 END",
      time);
}

// The day and edge of a stored time: the two key columns.
std::string sales_by_day_key(std::string_view time) {
  return fmt::format("substr({0},1,10), {1}", time, sales_by_day_tepi(time));
}

std::string sales_by_day_sale(std::string_view row, int sign) {
  std::string key = sales_by_day_key(std::string(row) + ".created_at");
  std::string out = sales_by_day_sale_totals(row, sign, key);
  if (sign < 0) {
    out += fmt::format(fmt::runtime(kSalesByDayDropEmpty), row, sales_by_day_tepi(std::string(row) + ".created_at"));
  }
  return out;
}

std::string sales_by_day_line(std::string_view row, int sign) {
  std::string key = sales_by_day_key("pj.created_at");
  std::string out = sales_by_day_line_totals(row, sign, key);
  if (sign < 0) out += fmt::format(fmt::runtime(kSalesByDayDropEmptyUnit), row, sales_by_day_tepi("pj.created_at"));
  return out;
}

struct SalesByDayTrigger {
  std::string name;
  std::string sql;
};

SalesByDayTrigger sales_by_day_trigger(std::string_view name, std::string_view when, std::string_view body) {
  return {std::string(name),
          fmt::format("CREATE TRIGGER IF NOT EXISTS {} {} {} BEGIN\n{}END;\n", name, when, kSalesByDayHeld, body)};
}

// The views' changes applied to the tables (the views' triggers).
std::vector<SalesByDayTrigger> sales_by_day_change_triggers() {
  auto instead = [](std::string_view view, std::string_view body) {
    std::string name = fmt::format("{}_isi", view);
    return SalesByDayTrigger{
        name, fmt::format("CREATE TRIGGER IF NOT EXISTS {} INSTEAD OF INSERT ON {} BEGIN\n{}END;\n", name, view, body)};
  };
  return {instead(kSalesByDayChange, sales_by_day_apply(kSalesByDayTable, kSalesByDayKeys, kSalesByDayTotals)),
          instead(kSalesByDayUnitsChange,
                  sales_by_day_apply("penjualan_harian_harga", kSalesByDayUnitKeys, kSalesByDayUnitTotals))};
}

// A sale is taken out before its delete, while its lines are still there (a
// cascade deletes them after the sale, when their own trigger no longer finds
// it); an update takes the old sale out and adds the new one.
std::vector<SalesByDayTrigger> sales_by_day_triggers() {
  std::vector<SalesByDayTrigger> out = sales_by_day_change_triggers();
  std::vector<SalesByDayTrigger> writers = {
      sales_by_day_trigger("penjualan_harian_jual_tambah", "AFTER INSERT ON penjualan", sales_by_day_sale("NEW", 1)),
      sales_by_day_trigger("penjualan_harian_jual_hapus", "BEFORE DELETE ON penjualan", sales_by_day_sale("OLD", -1)),
      sales_by_day_trigger(
          "penjualan_harian_jual_ubah",
          "AFTER UPDATE OF id_penjualan, created_at, status, total_item, total_harga, diskon, potongan_point ON "
          "penjualan",
          sales_by_day_sale("OLD", -1) + sales_by_day_sale("NEW", 1)),
      sales_by_day_trigger("penjualan_harian_baris_tambah", "AFTER INSERT ON penjualan_detail",
                           sales_by_day_line("NEW", 1)),
      sales_by_day_trigger("penjualan_harian_baris_hapus", "AFTER DELETE ON penjualan_detail",
                           sales_by_day_line("OLD", -1)),
      sales_by_day_trigger("penjualan_harian_baris_ubah",
                           "AFTER UPDATE OF id_penjualan, id_produk, id_satuan, jumlah, subtotal, harga_beli_copy, "
                           "hpp_fifo, hpp_estimasi ON penjualan_detail",
                           sales_by_day_line("OLD", -1) + sales_by_day_line("NEW", 1)),
  };
  out.insert(out.end(), writers.begin(), writers.end());
  return out;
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
// file keeps its day totals with the current statements. True when it was.
bool replace_changed_trigger(Db& db, const SalesByDayTrigger& trigger) {
  std::optional<std::string> stored = db.query("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = ?1")
                                          .bind_all(trigger.name)
                                          .first_text();
  bool changed = stored && *stored != stored_trigger_text(trigger);
  if (changed) db.exec(fmt::format("DROP TRIGGER {}", trigger.name));
  db.exec(trigger.sql);
  return changed;
}

// Every day at once: the headers, the lines of the sales that count, and
// their quantities without a snapshot per product unit.
std::array<std::string, 3> sales_by_day_fill() {
  std::string key = sales_by_day_key("pj.created_at");
  return {
      fmt::format("INSERT INTO penjualan_harian {0}\n"
                  "  SELECT {1}, SUM(pj.status != 'void'),\n  {2},\n  {3},\n  {4},\n  {5},\n"
                  "  SUM(pj.status = 'void'), {6},\n"
                  "  0, 0, 0, 0\n"
                  "  FROM penjualan pj WHERE typeof(pj.created_at) = 'text' AND pj.status IS NOT NULL GROUP BY 1, 2",
                  kSalesByDayColumns, key, wrap_sum("CASE WHEN pj.status != 'void' THEN pj.total_item END"),
                  wrap_sum("CASE WHEN pj.status != 'void' THEN pj.total_harga END"),
                  wrap_sum("CASE WHEN pj.status != 'void' THEN pj.diskon END"),
                  wrap_sum("CASE WHEN pj.status != 'void' THEN pj.potongan_point END"),
                  wrap_sum("CASE WHEN pj.status = 'void' THEN pj.total_harga END")),
      fmt::format("INSERT INTO penjualan_harian (hari, tepi, hpp_harga_beli, hpp_fifo, hpp_estimasi, subtotal)\n"
                  "  SELECT {0}, {1}\n"
                  "  FROM penjualan pj CROSS JOIN penjualan_detail pd ON pd.id_penjualan = pj.id_penjualan\n"
                  "  WHERE pj.status != 'void' AND typeof(pj.created_at) = 'text' GROUP BY 1, 2\n"
                  "  {2}",
                  key, sales_by_day_line_sums(), sales_by_day_add()),
      fmt::format("INSERT INTO penjualan_harian_harga (hari, tepi, id_produk, id_satuan, baris, jumlah, "
                  "jumlah_tanpa_fifo)\n"
                  "  SELECT {0}, pd.id_produk, pd.id_satuan, COUNT(*), {1},\n  {2}\n"
                  "  FROM penjualan pj CROSS JOIN penjualan_detail pd ON pd.id_penjualan = pj.id_penjualan\n"
                  "  WHERE pj.status != 'void' AND typeof(pj.created_at) = 'text' AND pd.harga_beli_copy IS NULL\n"
                  "  GROUP BY 1, 2, 3, 4",
                  key, wrap_sum("pd.jumlah"), wrap_sum("CASE WHEN pd.hpp_fifo IS NULL THEN pd.jumlah ELSE 0 END")),
  };
}

void ensure_sales_by_day(Db& db) {
  bool fresh = derived_table_missing(db, kSalesByDayTable);
  db.exec(kSalesByDayCreate);
  db.exec(sales_by_day_change_view(kSalesByDayChange, kSalesByDayKeys, kSalesByDayTotals));
  db.exec(sales_by_day_change_view(kSalesByDayUnitsChange, kSalesByDayUnitKeys, kSalesByDayUnitTotals));
  static const std::vector<SalesByDayTrigger> triggers = sales_by_day_triggers();
  bool remade = false;
  for (const SalesByDayTrigger& trigger : triggers) remade = replace_changed_trigger(db, trigger) || remade;
  // A hold left behind by a bulk writer that never recounted means totals nobody kept.
  bool left_held = db.query("SELECT COUNT(*) FROM penjualan_harian_tahan").single_int64() > 0;
  // Totals kept by the triggers of an earlier build may hold what their text
  // got wrong (a sum past 2^63 turned floating and drifted): counted once more.
  if (fresh || left_held || remade) refill_sales_by_day(db);
}

}  // namespace

DerivedPiece sales_by_day_piece() {
  return {"penjualan_harian", ensure_sales_by_day, refill_sales_by_day, [](Db& db) { hold_sales_by_day(db); }};
}

bool hold_sales_by_day(Db& db) {
  if (derived_table_missing(db, kSalesByDayTable)) return false;
  db.query("INSERT INTO penjualan_harian_tahan (ditahan) VALUES (1)").run();
  return true;
}

void refill_sales_by_day(Db& db) {
  static const std::array<std::string, 3> fill = sales_by_day_fill();
  db.query("DELETE FROM penjualan_harian").run();
  db.query("DELETE FROM penjualan_harian_harga").run();
  for (const std::string& sql : fill) db.query_uncached(sql).run();
  db.query("DELETE FROM penjualan_harian_tahan").run();
}

std::string sales_by_day_range_sql(std::string_view alias, int first) {
  // A time before its day's first second is in range from the day after the
  // start; one after its day's last second up to the day before the end.
  return fmt::format(
      "{2}.hari >= ?{0} AND {2}.hari <= ?{1} AND NOT ({2}.tepi = -1 AND {2}.hari = ?{0}) AND NOT ({2}.tepi = 1 AND "
      "{2}.hari = ?{1})",
      first, first + 1, alias);
}

}  // namespace orven::db
