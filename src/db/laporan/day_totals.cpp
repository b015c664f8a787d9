// The summary and the per-day or per-month recap of a report without a
// cashier, member or line filter, read from the kept day totals: a year is
// some 365 rows instead of every sale and line of the year.

#include <fmt/format.h>

#include "db/derived/sales_by_day.h"
#include "db/laporan.h"
#include "db/store/money.h"

namespace orven::db {
namespace {

// Each statement reads the days of the range ({range}: bound to the start
// and end dates as ?1 and ?2) from the kept day totals h. Money sums are
// exact as in the statements on the records: {sum_...} is the two columns of
// saturating_sum_sql of that column.

// The lines without a buying-price snapshot are costed at the unit's buying
// price of today, as the statement on the lines does: their quantities per
// day and product unit ({quantity}: all of them, or those without a FIFO
// cost) times that price, looked up only for a quantity that needs it
// (under FIFO most such lines carry their own cost). That part of the cost
// is summed apart, as the second part of the lines' cost.
constexpr std::string_view kDayTotalsLines =
    "SELECT d.*, u.* FROM (SELECT {sum_cost},\n"
    "      {sum_hpp_estimasi}, {sum_subtotal}\n"
    "      FROM penjualan_harian h WHERE {range}) d\n"
    "      CROSS JOIN (SELECT {sum_unit_cost}\n"
    "      FROM penjualan_harian_harga x WHERE {range_x}) u";

// The cost of one row x of unit quantities, summed by kDayTotalsLines.
constexpr std::string_view kDayTotalsUnitCost = "CASE WHEN x.{quantity} = 0 THEN 0 ELSE {cost} END";
constexpr std::string_view kDayTotalsUnitPrice =
    "COALESCE((SELECT\n"
    "      CAST(COALESCE(ps.harga_beli, 0) AS INTEGER) FROM data_produk_satuan ps\n"
    "      WHERE ps.id_produk = x.id_produk AND ps.id_satuan = x.id_satuan LIMIT 1), 0)";

constexpr std::string_view kDayTotalsSales =
    "SELECT {sum_jumlah_transaksi}, {sum_total_item}, {sum_total_harga},\n"
    "      {sum_diskon}, {sum_potongan_point}\n"
    "      FROM penjualan_harian h WHERE {range}";

constexpr std::string_view kDayTotalsVoids =
    "SELECT {sum_void_jumlah}, {sum_void_total} FROM penjualan_harian h WHERE {range}";

// By day or month, the first {key_length} characters of the day. A day or
// month that holds only voided sales has no recap row, as in the statement
// on the sales.
constexpr std::string_view kDayTotalsRecap =
    "SELECT substr(h.hari,1,{key_length}) AS k, {sum_jumlah_transaksi}, {sum_total_item},\n"
    "      {sum_total_harga}, {sum_diskon}, {sum_potongan_point}\n"
    "      FROM penjualan_harian h WHERE {range}\n"
    "      GROUP BY k HAVING {sum_jumlah_transaksi} > 0 ORDER BY k";

std::vector<SqlValue> day_totals_dates(const LaporanFilter& f) {
  return {std::string(trim_white_space(f.date_start)), std::string(trim_white_space(f.date_end))};
}

// The lines' statement on the days that range_h (alias h) and range_x (alias
// x) select.
std::string day_totals_lines_sql(bool fifo, std::string_view range_h, std::string_view range_x) {
  std::string_view quantity = fifo ? "jumlah_tanpa_fifo" : "jumlah";
  std::string unit_cost =
      fmt::format(fmt::runtime(kDayTotalsUnitCost), fmt::arg("quantity", quantity),
                  fmt::arg("cost", saturated_product_sql(fmt::format("x.{}", quantity), kDayTotalsUnitPrice)));
  return fmt::format(fmt::runtime(kDayTotalsLines), fmt::arg("range", range_h),
                     fmt::arg("sum_cost", saturating_sum_sql(fifo ? "h.hpp_fifo" : "h.hpp_harga_beli")),
                     fmt::arg("sum_unit_cost", saturating_sum_sql(unit_cost)), fmt::arg("range_x", range_x),
                     fmt::arg("sum_subtotal", saturating_sum_sql("h.subtotal")),
                     fmt::arg("sum_hpp_estimasi", saturated_sum_sql("h.hpp_estimasi")));
}

}  // namespace

bool reads_day_totals(const LaporanFilter& f) { return !f.id_user && !f.id_member && !has_line_filter(f); }

std::string day_totals_cost_before_sql(bool fifo) { return day_totals_lines_sql(fifo, "h.hari < ?1", "x.hari < ?1"); }

std::optional<SummaryStatements> day_total_summary_statements(const LaporanFilter& f, bool fifo) {
  if (!reads_day_totals(f)) return std::nullopt;
  SummaryStatements records = summary_statements(f, fifo);
  std::string range_h = sales_by_day_range_sql("h", 1);
  auto range = fmt::arg("range", range_h);
  std::vector<SqlValue> dates = day_totals_dates(f);
  SummaryStatements out{
      .sales = {fmt::format(fmt::runtime(kDayTotalsSales), range,
                            fmt::arg("sum_total_harga", saturating_sum_sql("h.total_harga")),
                            fmt::arg("sum_diskon", saturating_sum_sql("h.diskon")),
                            fmt::arg("sum_potongan_point", saturating_sum_sql("h.potongan_point")),
                            fmt::arg("sum_jumlah_transaksi", saturated_sum_sql("h.jumlah_transaksi")),
                            fmt::arg("sum_total_item", saturated_sum_sql("h.total_item"))),
                dates},
      .lines = SqlStatement{day_totals_lines_sql(fifo, range_h, sales_by_day_range_sql("x", 1)), dates},
      .returns = std::move(records.returns),
      .voids = {fmt::format(fmt::runtime(kDayTotalsVoids), range,
                            fmt::arg("sum_void_total", saturating_sum_sql("h.void_total")),
                            fmt::arg("sum_void_jumlah", saturated_sum_sql("h.void_jumlah"))),
                dates},
  };
  return out;
}

std::optional<SqlStatement> day_total_recap_statement(const LaporanFilter& f, std::string_view group_by) {
  if (!reads_day_totals(f) || (group_by != "hari" && group_by != "bulan")) return std::nullopt;
  return SqlStatement{fmt::format(fmt::runtime(kDayTotalsRecap), fmt::arg("key_length", group_by == "hari" ? 10 : 7),
                                  fmt::arg("range", sales_by_day_range_sql("h", 1)),
                                  fmt::arg("sum_total_harga", saturating_sum_sql("h.total_harga")),
                                  fmt::arg("sum_diskon", saturating_sum_sql("h.diskon")),
                                  fmt::arg("sum_potongan_point", saturating_sum_sql("h.potongan_point")),
                                  fmt::arg("sum_jumlah_transaksi", saturated_sum_sql("h.jumlah_transaksi")),
                                  fmt::arg("sum_total_item", saturated_sum_sql("h.total_item"))),
                      day_totals_dates(f)};
}

}  // namespace orven::db
