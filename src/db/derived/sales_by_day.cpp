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
CREATE TABLE IF NOT EXISTS penjualan_harian_tahan_hari (
  hari TEXT NOT NULL,
  tepi INTEGER NOT NULL,
  PRIMARY KEY (hari, tepi)
);
)sql";

constexpr std::string_view kSalesByDayAdd =
    "ON CONFLICT (hari, tepi) DO UPDATE SET\n"
    "  jumlah_transaksi = jumlah_transaksi + excluded.jumlah_transaksi,\n"
    "  total_item = total_item + excluded.total_item, total_harga = total_harga + excluded.total_harga,\n"
    "  diskon = diskon + excluded.diskon, potongan_point = potongan_point + excluded.potongan_point,\n"
    "  hpp_harga_beli = hpp_harga_beli + excluded.hpp_harga_beli, hpp_fifo = hpp_fifo + excluded.hpp_fifo,\n"
    "  hpp_estimasi = hpp_estimasi + excluded.hpp_estimasi, subtotal = subtotal + excluded.subtotal,\n"
    "  void_jumlah = void_jumlah + excluded.void_jumlah, void_total = void_total + excluded.void_total";

// The sums of sale lines pd, as the reports read them.
constexpr std::string_view kSalesByDayLineSums =
    "COALESCE(SUM(pd.jumlah * pd.harga_beli_copy),0) AS hb,\n"
    "  COALESCE(SUM(COALESCE(pd.hpp_fifo, pd.jumlah * pd.harga_beli_copy)),0) AS hf,\n"
    "  COALESCE(SUM(pd.hpp_estimasi),0) AS est, COALESCE(SUM(pd.subtotal),0) AS sub";

constexpr std::string_view kSalesByDayColumns =
    "(hari, tepi, jumlah_transaksi, total_item, total_harga, diskon, potongan_point, void_jumlah, void_total,\n"
    "  hpp_harga_beli, hpp_fifo, hpp_estimasi, subtotal)";

// One sale {0} (NEW or OLD) with its lines, added ({1} = 1) or taken out
// ({1} = -1). Only text times fall in a range of dates compared as text.
constexpr std::string_view kSalesByDaySale =
    "INSERT INTO penjualan_harian {2}\n"
    "  SELECT {3}, {1} * ({0}.status != 'void'),\n"
    "  {1} * CASE WHEN {0}.status != 'void' THEN {0}.total_item ELSE 0 END,\n"
    "  {1} * CASE WHEN {0}.status != 'void' THEN {0}.total_harga ELSE 0 END,\n"
    "  {1} * CASE WHEN {0}.status != 'void' THEN COALESCE({0}.diskon,0) ELSE 0 END,\n"
    "  {1} * CASE WHEN {0}.status != 'void' THEN COALESCE({0}.potongan_point,0) ELSE 0 END,\n"
    "  {1} * ({0}.status = 'void'), {1} * CASE WHEN {0}.status = 'void' THEN {0}.total_harga ELSE 0 END,\n"
    "  {1} * l.hb, {1} * l.hf, {1} * l.est, {1} * l.sub\n"
    "  FROM (SELECT {4}) l\n"
    "  WHERE typeof({0}.created_at) = 'text' AND {0}.status IS NOT NULL\n"
    "  {5};\n";

// One sale line {0} (NEW or OLD) added ({1} = 1) or taken out ({1} = -1)
// under its sale's day, when that sale exists and is not void.
constexpr std::string_view kSalesByDayLine =
    "INSERT INTO penjualan_harian (hari, tepi, hpp_harga_beli, hpp_fifo, hpp_estimasi, subtotal)\n"
    "  SELECT {2}, {1} * COALESCE({0}.jumlah * {0}.harga_beli_copy,0),\n"
    "  {1} * COALESCE({0}.hpp_fifo, {0}.jumlah * {0}.harga_beli_copy, 0),\n"
    "  {1} * COALESCE({0}.hpp_estimasi,0), {1} * COALESCE({0}.subtotal,0)\n"
    "  FROM penjualan pj WHERE pj.id_penjualan = {0}.id_penjualan AND pj.status != 'void'\n"
    "  AND typeof(pj.created_at) = 'text'\n"
    "  {3};\n"
    "INSERT INTO penjualan_harian_harga (hari, tepi, id_produk, id_satuan, baris, jumlah, jumlah_tanpa_fifo)\n"
    "  SELECT {2}, {0}.id_produk, {0}.id_satuan, {1}, {1} * {0}.jumlah,\n"
    "  {1} * CASE WHEN {0}.hpp_fifo IS NULL THEN {0}.jumlah ELSE 0 END\n"
    "  FROM penjualan pj WHERE pj.id_penjualan = {0}.id_penjualan AND pj.status != 'void'\n"
    "  AND typeof(pj.created_at) = 'text' AND {0}.harga_beli_copy IS NULL\n"
    "  {4};\n";

// The unit quantities of one sale's lines without a snapshot {0}, added or
// taken out ({1}).
constexpr std::string_view kSalesByDaySaleUnits =
    "INSERT INTO penjualan_harian_harga (hari, tepi, id_produk, id_satuan, baris, jumlah, jumlah_tanpa_fifo)\n"
    "  SELECT {2}, pd.id_produk, pd.id_satuan, {1} * COUNT(*), {1} * SUM(pd.jumlah),\n"
    "  {1} * COALESCE(SUM(CASE WHEN pd.hpp_fifo IS NULL THEN pd.jumlah ELSE 0 END),0)\n"
    "  FROM penjualan_detail pd WHERE pd.id_penjualan = {0}.id_penjualan AND pd.harga_beli_copy IS NULL\n"
    "  AND {0}.status != 'void' AND typeof({0}.created_at) = 'text'\n"
    "  GROUP BY pd.id_produk, pd.id_satuan\n"
    "  {3};\n";

constexpr std::string_view kSalesByDayUnitsAdd =
    "ON CONFLICT (hari, tepi, id_produk, id_satuan) DO UPDATE SET baris = baris + excluded.baris,\n"
    "  jumlah = jumlah + excluded.jumlah, jumlah_tanpa_fifo = jumlah_tanpa_fifo + excluded.jumlah_tanpa_fifo";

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
  std::string lines =
      fmt::format("{} FROM penjualan_detail pd WHERE pd.id_penjualan = {}.id_penjualan AND {}.status != 'void'",
                  kSalesByDayLineSums, row, row);
  std::string key = sales_by_day_key(std::string(row) + ".created_at");
  std::string out =
      fmt::format(fmt::runtime(kSalesByDaySale), row, sign, kSalesByDayColumns, key, lines, kSalesByDayAdd);
  out += fmt::format(fmt::runtime(kSalesByDaySaleUnits), row, sign, key, kSalesByDayUnitsAdd);
  if (sign < 0) {
    out += fmt::format(fmt::runtime(kSalesByDayDropEmpty), row, sales_by_day_tepi(std::string(row) + ".created_at"));
  }
  return out;
}

std::string sales_by_day_line(std::string_view row, int sign) {
  std::string key = sales_by_day_key("pj.created_at");
  std::string out = fmt::format(fmt::runtime(kSalesByDayLine), row, sign, key, kSalesByDayAdd, kSalesByDayUnitsAdd);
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

// A sale is taken out before its delete, while its lines are still there (a
// cascade deletes them after the sale, when their own trigger no longer finds
// it); an update takes the old sale out and adds the new one.
std::vector<SalesByDayTrigger> sales_by_day_triggers() {
  return {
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

// A sum of the recount: a day whose records pass 64 bits gets a real number
// (held below as past the bound) instead of failing the whole recount.
std::string recount_sum(std::string_view expr) { return fmt::format("COALESCE({},0)", saturating_total_sql(expr)); }

// Every day at once: the headers, the lines of the sales that count, and
// their quantities without a snapshot per product unit.
std::array<std::string, 3> sales_by_day_fill() {
  std::string key = sales_by_day_key("pj.created_at");
  auto live = [](std::string_view column) {
    return recount_sum(fmt::format("CASE WHEN pj.status != 'void' THEN pj.{} END", column));
  };
  std::string line_sums =
      fmt::format("{} AS hb, {} AS hf, {} AS est, {} AS sub", recount_sum("pd.jumlah * pd.harga_beli_copy"),
                  recount_sum("COALESCE(pd.hpp_fifo, pd.jumlah * pd.harga_beli_copy)"), recount_sum("pd.hpp_estimasi"),
                  recount_sum("pd.subtotal"));
  return {
      fmt::format("INSERT INTO penjualan_harian {0}\n"
                  "  SELECT {1}, SUM(pj.status != 'void'), {2}, {3}, {4}, {5},\n"
                  "  SUM(pj.status = 'void'), {6},\n"
                  "  0, 0, 0, 0\n"
                  "  FROM penjualan pj WHERE typeof(pj.created_at) = 'text' AND pj.status IS NOT NULL GROUP BY 1, 2",
                  kSalesByDayColumns, key, live("total_item"), live("total_harga"), live("diskon"),
                  live("potongan_point"), recount_sum("CASE WHEN pj.status = 'void' THEN pj.total_harga END")),
      fmt::format("INSERT INTO penjualan_harian (hari, tepi, hpp_harga_beli, hpp_fifo, hpp_estimasi, subtotal)\n"
                  "  SELECT {0}, {1}\n"
                  "  FROM penjualan pj CROSS JOIN penjualan_detail pd ON pd.id_penjualan = pj.id_penjualan\n"
                  "  WHERE pj.status != 'void' AND typeof(pj.created_at) = 'text' GROUP BY 1, 2\n"
                  "  {2}",
                  key, line_sums, kSalesByDayAdd),
      fmt::format("INSERT INTO penjualan_harian_harga (hari, tepi, id_produk, id_satuan, baris, jumlah, "
                  "jumlah_tanpa_fifo)\n"
                  "  SELECT {0}, pd.id_produk, pd.id_satuan, COUNT(*), SUM(pd.jumlah),\n"
                  "  COALESCE(SUM(CASE WHEN pd.hpp_fifo IS NULL THEN pd.jumlah ELSE 0 END),0)\n"
                  "  FROM penjualan pj CROSS JOIN penjualan_detail pd ON pd.id_penjualan = pj.id_penjualan\n"
                  "  WHERE pj.status != 'void' AND typeof(pj.created_at) = 'text' AND pd.harga_beli_copy IS NULL\n"
                  "  GROUP BY 1, 2, 3, 4",
                  key),
  };
}

// The kept totals of one sale's day, when any of them ({1}) is no whole
// number or its money passes ±?2.
constexpr std::string_view kSalesByDayPastBound =
    "SELECT EXISTS (SELECT 1 FROM penjualan pj CROSS JOIN penjualan_harian h\n"
    "  ON h.hari = substr(pj.created_at,1,10) AND h.tepi = ({0})\n"
    "  WHERE pj.id_penjualan = ?1 AND typeof(pj.created_at) = 'text' AND NOT ({1}))";

// The money its lines add to a day, and the rest the sale's header adds.
constexpr std::array<std::string_view, 4> kSalesByDayLineMoney = {"hpp_harga_beli", "hpp_fifo", "hpp_estimasi",
                                                                  "subtotal"};
constexpr std::array<std::string_view, 4> kSalesByDaySaleMoney = {"total_harga", "diskon", "potongan_point",
                                                                  "void_total"};

// The condition that a day's kept totals (alias h) are whole numbers and
// their money lies within ±?bound: of its lines only, or of every total.
std::string sales_by_day_within_sql(bool lines_only, int bound) {
  std::string within;
  auto add = [&](std::string_view condition) {
    if (!within.empty()) within += " AND\n  ";
    within += condition;
  };
  for (std::string_view column : kSalesByDayLineMoney) {
    add(fmt::format("typeof(h.{0}) = 'integer' AND h.{0} BETWEEN -?{1} AND ?{1}", column, bound));
  }
  if (!lines_only) {
    for (std::string_view column : kSalesByDaySaleMoney) {
      add(fmt::format("typeof(h.{0}) = 'integer' AND h.{0} BETWEEN -?{1} AND ?{1}", column, bound));
    }
    for (std::string_view count : {"jumlah_transaksi", "total_item", "void_jumlah"}) {
      add(fmt::format("typeof(h.{}) = 'integer'", count));
    }
  }
  return within;
}

std::string sales_by_day_past_bound_sql(bool lines_only) {
  return fmt::format(fmt::runtime(kSalesByDayPastBound), sales_by_day_tepi("pj.created_at"),
                     sales_by_day_within_sql(lines_only, 2));
}

// A day that is not held (alias h).
constexpr std::string_view kSalesByDayNotHeld =
    "NOT EXISTS (SELECT 1 FROM penjualan_harian_tahan_hari t WHERE t.hari = h.hari AND t.tepi = h.tepi)";

// Any day not held whose kept totals are no whole numbers or pass ±?1.
std::string sales_by_day_any_past_bound_sql() {
  return fmt::format("SELECT EXISTS (SELECT 1 FROM penjualan_harian h WHERE NOT ({}) AND {})",
                     sales_by_day_within_sql(false, 1), kSalesByDayNotHeld);
}

// Holds every day whose recounted totals are no whole numbers or pass ±?1;
// answers how many.
std::string sales_by_day_hold_past_bound_sql() {
  return fmt::format(
      "INSERT INTO penjualan_harian_tahan_hari (hari, tepi) SELECT h.hari, h.tepi FROM penjualan_harian h "
      "WHERE NOT ({})",
      sales_by_day_within_sql(false, 1));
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
  db.exec(kSalesByDayCreate);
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

DerivedPiece sales_by_day_piece() {
  return {"penjualan_harian", ensure_sales_by_day, refill_sales_by_day, [](Db& db) { hold_sales_by_day(db); }};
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
  static const std::string sql = fmt::format(
      "SELECT EXISTS (SELECT 1 FROM penjualan_harian_tahan) OR "
      "EXISTS (SELECT 1 FROM penjualan_harian_tahan_hari h WHERE {})",
      sales_by_day_range_sql("h", 1));
  return !derived_table_missing(db, kSalesByDayTable) &&
         db.query(sql).bind_all(trim_white_space(start), trim_white_space(end)).single_int64() != 0;
}

bool sales_by_day_bounded(Db& db, std::string_view id_penjualan) {
  static const std::string sql = fmt::format(
      "SELECT NOT EXISTS (SELECT 1 FROM penjualan_harian_tahan) AND NOT EXISTS (SELECT 1 FROM penjualan pj "
      "CROSS JOIN penjualan_harian_tahan_hari t ON t.hari = substr(pj.created_at,1,10) AND t.tepi = ({}) "
      "WHERE pj.id_penjualan = ?1 AND typeof(pj.created_at) = 'text')",
      sales_by_day_tepi("pj.created_at"));
  return !derived_table_missing(db, kSalesByDayTable) && db.query(sql).bind_all(id_penjualan).single_int64() != 0;
}

void hold_sales_day_past_bound(Db& db, std::string_view id_penjualan) {
  static const std::string sql = fmt::format(
      "INSERT OR IGNORE INTO penjualan_harian_tahan_hari (hari, tepi) SELECT substr(pj.created_at,1,10), {} "
      "FROM penjualan pj WHERE pj.id_penjualan = ?1 AND typeof(pj.created_at) = 'text'",
      sales_by_day_tepi("pj.created_at"));
  if (!sales_by_day_bounded(db, id_penjualan) || sales_by_day_within_bound(db, id_penjualan, DayTotals::All)) return;
  db.query(sql).bind_all(id_penjualan).run();
  log::warn(kSalesByDayLog,
            "Total penjualan hari transaksi {} dijeda, dihitung dari transaksi: total void melewati batas",
            id_penjualan);
}

bool sales_by_day_within_bound(Db& db, std::string_view id_penjualan, DayTotals which) {
  static const std::string lines = sales_by_day_past_bound_sql(true);
  static const std::string all = sales_by_day_past_bound_sql(false);
  return db.query(which == DayTotals::Lines ? lines : all).bind_all(id_penjualan, kMaxRupiah).single_int64() == 0;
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
