// The one sales summary: sales, discounts, returns, cost of goods, gross
// profit and margin of a period, under either cost method.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "db/derived/sales_by_day.h"
#include "db/laporan.h"
#include "db/store/money.h"

namespace orven::db {
namespace {

// Text and values grow together: SQLite fills the plain ? marks in order, so conditions must be
// appended in the order their text stands in the statement.
void append(SqlStatement& s, const SqlCondition& c) {
  s.sql += c.sql;
  s.values.insert(s.values.end(), c.values.begin(), c.values.end());
}

// A returned line's cost: its FIFO cost, or its buying-price copy times its
// quantity.
std::string return_line_cost_sql(bool fifo) {
  // The line's buying-price copy times its quantity is also the fallback under FIFO, for a
  // returned line whose hpp_fifo is NULL.
  std::string snapshot = saturated_product_sql("rd.jumlah", "rd.harga_beli_copy");
  return fifo ? fmt::format("COALESCE(rd.hpp_fifo, {})", snapshot) : snapshot;
}

// Selects finished returns by the date of the return, not of the sale, so a return made this month
// of last month's sale counts this month. Without a category, product or unit filter the totals on
// the return itself are enough; with one, the matching return lines are summed instead. Both
// shapes answer the same columns.
SqlStatement returns_statement(const LaporanFilter& f, bool fifo) {
  // Relies on build_sale_filter putting the start and end of the period first among its values;
  // the rest of this condition is not used.
  SqlCondition sale = build_sale_filter(f, "semua");  // for its two period bounds
  SqlCondition cond{"r.status = 'selesai' AND r.created_at >= ? AND r.created_at <= ?",
                    {sale.values[0], sale.values[1]}};
  if (f.id_user) {
    // The unary + keeps SQLite from using an index on this column, and CROSS JOIN fixes the join
    // order, so the returns stay the outer loop and sales are looked up from them.
    cond.sql += " AND +pj.id_user = ?";
    cond.values.emplace_back(*f.id_user);
  }
  if (f.id_member) {
    cond.sql += " AND +pj.id_member = ?";
    cond.values.emplace_back(*f.id_member);
  }
  if (!f.id_kategori && !f.id_produk && !f.id_satuan) {
    // A saturating sum fills two result columns, which is why the reader takes the count at 0, the
    // refund at 1 and the cost at 3.
    SqlStatement s{fmt::format("SELECT COUNT(*), {}, {}\n"
                               "      FROM retur_penjualan r CROSS JOIN penjualan pj ON pj.id_penjualan = "
                               "r.id_penjualan WHERE ",
                               saturating_sum_sql("r.total_refund"),
                               saturating_sum_sql(fifo ? "COALESCE(r.total_hpp_fifo, r.total_hpp)" : "r.total_hpp")),
                   {}};
    append(s, cond);
    return s;
  }
  if (f.id_kategori) {
    cond.sql += " AND dp.id_kategori = ?";
    cond.values.emplace_back(*f.id_kategori);
  }
  if (f.id_produk) {
    // The + again keeps this term from steering SQLite to an index by product.
    cond.sql += " AND +rd.id_produk = ?";
    cond.values.emplace_back(*f.id_produk);
  }
  if (f.id_satuan) {
    cond.sql += " AND rd.id_satuan = ?";
    cond.values.emplace_back(*f.id_satuan);
  }
  // The join gives one row per returned line, so the returns are counted DISTINCT: a return with
  // three matching lines counts once, while its three subtotals are all summed.
  SqlStatement s{fmt::format("SELECT COUNT(DISTINCT r.id_retur), {}, {}\n"
                             "      FROM retur_penjualan r\n"
                             "      CROSS JOIN retur_penjualan_detail rd ON r.id_retur = rd.id_retur\n"
                             "      CROSS JOIN penjualan pj ON pj.id_penjualan = r.id_penjualan\n"
                             "      CROSS JOIN data_produk dp ON dp.id_produk = rd.id_produk\n"
                             "      WHERE ",
                             saturating_sum_sql("rd.subtotal"), saturating_sum_sql(return_line_cost_sql(fifo))),
                 {}};
  append(s, cond);
  return s;
}

// The summary of the statements, in the order they run. Every money figure
// is summed exact and what is derived from the sums (net sales, cost, profit,
// margin, average) is worked out from the exact sums; only the figures
// answered saturate.
Result<RingkasanPenjualan> summarize_sales_with(Db& db, const SummaryStatements& st) {
  return db_errors_as_failure([&]() -> Result<RingkasanPenjualan> {
    RingkasanPenjualan r;
    // gross0 is sales before discounts, base what is left after them; returns are taken off both
    // further down.
    WideInt gross0 = 0;
    WideInt base = 0;
    WideInt cost = 0;
    {
      Query q = db.query_uncached(st.sales.sql);
      bind_values(q, st.sales.values);
      // An aggregate without GROUP BY answers exactly one row even when no sale matches, so the
      // result of step is not tested.
      q.step();
      r.jumlah_transaksi = q.int64(0);
      r.total_item = q.int64(1);
      base = read_wide_sum(q, 2);
      // A separate lines statement means the first one summed whole sales; the column positions
      // read below differ between the two shapes.
      if (st.lines) {
        WideInt diskon = read_wide_sum(q, 4);
        WideInt potongan = read_wide_sum(q, 6);
        r.diskon_promo = saturate(diskon);
        r.potongan_point = saturate(potongan);
        // The sale total is already net of both deductions, so they are added back: 90,000 paid
        // with 8,000 discount and 2,000 points was 100,000 gross.
        gross0 = base + diskon + potongan;
        Query l = db.query_uncached(st.lines->sql);
        bind_values(l, st.lines->values);
        l.step();
        // The second sum is a constant 0 in the statement built from the records, so there it adds
        // nothing.
        cost = read_wide_sum(l, 0) + read_wide_sum(l, 5);
        r.hpp_estimasi_count = l.int64(2);
        WideInt line_sum = read_wide_sum(l, 3);
        r.tanpa_alokasi_point = false;
        // Checks the sale totals against their lines: line subtotals of 92,000 less 2,000 points
        // must equal a base of 90,000. The difference is floored at 0, for points worth more than
        // the lines.
        r.konsisten = base == std::max<WideInt>(line_sum - potongan, 0);
      } else {
        // Under a line filter only line subtotals are summed. Deductions held on the whole sale
        // are not shared out over lines, so gross equals base, the flag below says so, and there
        // is no second total to compare with.
        gross0 = base;
        cost = read_wide_sum(q, 4);
        r.hpp_estimasi_count = q.int64(6);
        r.tanpa_alokasi_point = true;
        r.konsisten = true;
      }
    }
    // These stay 0 when the summary has no returns statement, so the subtractions below need no
    // special case.
    WideInt retur_total = 0;
    WideInt retur_hpp = 0;
    if (st.returns) {
      Query q = db.query_uncached(st.returns->sql);
      bind_values(q, st.returns->values);
      q.step();
      r.retur_jumlah = q.int64(0);
      retur_total = read_wide_sum(q, 1);
      retur_hpp = read_wide_sum(q, 3);
    }
    r.retur_total = saturate(retur_total);
    r.retur_hpp = saturate(retur_hpp);
    // For example, base 90,000 with 10,000 returned is 80,000 net; cost 60,000 less 8,000 returned
    // is 52,000; the profit is 28,000 and the margin 35.0.
    r.exact.penjualan_bersih = base - retur_total;
    r.exact.hpp = cost - retur_hpp;
    r.exact.laba_kotor = r.exact.penjualan_bersih - r.exact.hpp;
    r.penjualan_kotor = saturate(gross0 - retur_total);
    r.penjualan_bersih = saturate(r.exact.penjualan_bersih);
    r.hpp = saturate(r.exact.hpp);
    r.laba_kotor = saturate(r.exact.laba_kotor);
    r.margin_kotor = margin_percent(r.exact.laba_kotor, r.exact.penjualan_bersih);
    r.rata_rata = saturating_average(r.exact.penjualan_bersih, r.jumlah_transaksi);
    {
      // Voided sales are reported beside the other figures and enter none of them.
      Query q = db.query_uncached(st.voids.sql);
      bind_values(q, st.voids.values);
      q.step();
      r.void_jumlah = q.int64(0);
      r.void_total = read_saturating_sum(q, 1);
    }
    return r;
  });
}

}  // namespace

// Takes the price copied onto the sale line, else the present price of that product and unit, else
// 0. The inner COALESCE covers a unit row without a price, the outer one a missing unit row. The
// statement using it must name the sale lines pd.
const std::string_view kUnitBuyingPriceSql =
    "COALESCE(pd.harga_beli_copy,\n"
    "      (SELECT CAST(COALESCE(ps.harga_beli, 0) AS INTEGER) FROM data_produk_satuan ps\n"
    "      WHERE ps.id_produk = pd.id_produk AND ps.id_satuan = pd.id_satuan LIMIT 1), 0)";

// Values a movement at the buying price of the product's smallest unit, the lowest id winning a
// tie, and at 0 without units. The text is built once and the reference stays valid; the statement
// using it must name the movements s.
const std::string& stock_movement_value_sql() {
  static const std::string sql =
      saturated_product_sql("s.qty",
                            "COALESCE((SELECT CAST(COALESCE(ps.harga_beli, 0) AS INTEGER) FROM data_produk_satuan ps "
                            "WHERE ps.id_produk = s.id_produk ORDER BY ps.konversi ASC, ps.id ASC LIMIT 1), 0)");
  return sql;
}

std::string line_cost_sql(bool fifo) {
  std::string snapshot = saturated_product_sql("pd.jumlah", kUnitBuyingPriceSql);
  return fifo ? fmt::format("COALESCE(pd.hpp_fifo, {})", snapshot) : snapshot;
}

// Rounds to one decimal: 1 of 3 gives 333.33, rounded to 333, so 33.3. A base of 0 answers 0
// instead of dividing; a loss gives a negative margin.
double margin_percent(WideInt part, WideInt base) {
  if (base == 0) return 0;
  return std::round(static_cast<double>(part) / static_cast<double>(base) * 1000.0) / 10.0;
}

// Builds the statements for summarize_sales_with, which reads columns by position: a column added
// or moved here must be changed there too.
SummaryStatements summary_statements(const LaporanFilter& f, bool fifo) {
  SqlCondition sale = build_sale_filter(f, std::nullopt);
  SummaryStatements out;
  if (!has_line_filter(f)) {
    out.sales = {fmt::format("SELECT COUNT(*), {}, {},\n"
                             "      {}, {}\n"
                             "      FROM penjualan pj WHERE ",
                             saturated_sum_sql("pj.total_item"), saturating_sum_sql("pj.total_harga"),
                             saturating_sum_sql("pj.diskon"), saturating_sum_sql("pj.potongan_point")),
                 {}};
    append(out.sales, sale);
    // Uses the same sale condition as the statement above, so the consistency check compares the
    // lines of the very same sales.
    SqlStatement lines{fmt::format("SELECT {}, {},\n"
                                   "      {}, 0, 0\n"
                                   "      FROM penjualan pj CROSS JOIN penjualan_detail pd ON pj.id_penjualan = "
                                   "pd.id_penjualan\n"
                                   "      WHERE ",
                                   saturating_sum_sql(line_cost_sql(fifo)), saturated_sum_sql("pd.hpp_estimasi"),
                                   saturating_sum_sql("pd.subtotal")),
                       {}};
    append(lines, sale);
    out.lines = std::move(lines);
  } else {
    // One pass over the matching lines gives everything here. Sales are counted DISTINCT because a
    // sale appears once per matching line, and the item figure counts lines that are not bonuses
    // rather than reading total_item.
    out.sales = {
        fmt::format("SELECT COUNT(DISTINCT pd.id_penjualan), {},\n"
                    "      {}, {},\n"
                    "      {}\n"
                    "      FROM penjualan pj\n"
                    "      CROSS JOIN penjualan_detail pd ON pj.id_penjualan = pd.id_penjualan\n"
                    "      CROSS JOIN data_produk dp ON dp.id_produk = pd.id_produk\n"
                    "      WHERE ",
                    saturated_sum_sql("CASE WHEN pd.is_bonus = 0 THEN 1 ELSE 0 END"), saturating_sum_sql("pd.subtotal"),
                    saturating_sum_sql(line_cost_sql(fifo)), saturated_sum_sql("pd.hpp_estimasi")),
        {}};
    append(out.sales, sale);
    append(out.sales, build_line_filter(f));
  }
  // A summary of bonus lines alone leaves returns out altogether.
  if (!f.hanya_bonus.value_or(false)) out.returns = returns_statement(f, fifo);
  out.voids = {fmt::format("SELECT COUNT(*), {} FROM penjualan pj WHERE ", saturating_sum_sql("pj.total_harga")), {}};
  // Voids take the sale filter only, so under a product or category filter they still show whole
  // voided sales.
  append(out.voids, build_sale_filter(f, "void"));
  return out;
}

Result<RingkasanPenjualan> summarize_sales(Db& db, const LaporanFilter& filter, bool fifo) {
  ORVEN_CHECK(validate_report_dates(filter));
  // Held day totals are not kept up: the records answer a period holding one.
  std::optional<SummaryStatements> kept = sales_by_day_held_between(db, filter.date_start, filter.date_end)
                                              ? std::nullopt
                                              : day_total_summary_statements(filter, fifo);
  // Empty either because a day in the period is held or because the day totals offer no statements
  // for this filter; both fall back to the sales records.
  if (!kept) return summarize_sales_from_records(db, filter, fifo);
  return summarize_sales_with(db, *kept);
}

Result<RingkasanPenjualan> summarize_sales_from_records(Db& db, const LaporanFilter& filter, bool fifo) {
  // Checked here as well, since this function can be called without going through summarize_sales.
  ORVEN_CHECK(validate_report_dates(filter));
  return summarize_sales_with(db, summary_statements(filter, fifo));
}

// Gives out the saturated figures only; the wide sums in r.exact are left out.
Json to_json(const RingkasanPenjualan& r) {
  return Json{{"jumlah_transaksi", r.jumlah_transaksi},
              {"total_item", r.total_item},
              {"penjualan_kotor", r.penjualan_kotor},
              {"diskon_promo", r.diskon_promo},
              {"potongan_point", r.potongan_point},
              {"penjualan_bersih", r.penjualan_bersih},
              {"hpp", r.hpp},
              {"laba_kotor", r.laba_kotor},
              {"margin_kotor", r.margin_kotor},
              {"rata_rata", r.rata_rata},
              {"hpp_estimasi_count", r.hpp_estimasi_count},
              {"void_jumlah", r.void_jumlah},
              {"void_total", r.void_total},
              {"retur_jumlah", r.retur_jumlah},
              {"retur_total", r.retur_total},
              {"retur_hpp", r.retur_hpp},
              {"tanpa_alokasi_point", r.tanpa_alokasi_point},
              {"konsisten", r.konsisten}};
}

}  // namespace orven::db
