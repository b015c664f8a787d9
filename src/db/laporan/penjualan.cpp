// The sales report: the summary, a recap per day, month, cashier or member,
// and one page of the sales.

#include <fmt/format.h>

#include <map>

#include "db/derived/sales_by_day.h"
#include "db/laporan.h"
#include "db/store/money.h"
#include "db/user.h"

namespace orven::db {
namespace {

// Money sums are exact (a recap over a long period may pass 64 bits), so the
// gross figure is added up from them and only the answered figures saturate.
std::string recap_aggregates() {
  // read_recap reads these by position after the label: the count at 1, the items at 2, then the
  // three money sums at 3, 5 and 7, as each exact sum takes two columns. A change of order here
  // must be made there too.
  return fmt::format(
      "COUNT(*), {}, {},\n"
      "      {}, {}",
      saturated_sum_sql("pj.total_item"), saturating_sum_sql("pj.total_harga"), saturating_sum_sql("pj.diskon"),
      saturating_sum_sql("pj.potongan_point"));
}

// Ends in WHERE, so a condition must follow. The left joins keep sales without a cashier or
// member; a missing cashier reads '-', a missing member stays NULL. read_sale depends on the order
// of the columns.
constexpr std::string_view kLaporanPenjualanListColumns =
    "SELECT pj.id_penjualan, pj.created_at, COALESCE(u.name,'-'), m.nama, pj.total_item,\n"
    "      pj.total_harga, COALESCE(pj.diskon,0), COALESCE(pj.potongan_point,0), pj.status\n"
    "      FROM penjualan pj\n"
    "      LEFT JOIN users u ON u.id = pj.id_user\n"
    "      LEFT JOIN member m ON m.id_member = pj.id_member\n"
    "      WHERE ";

RekapPenjualan read_recap(const Query& q) {
  RekapPenjualan r;
  r.label = q.opt_text(0).value_or("");
  r.jumlah_transaksi = q.int64(1);
  r.total_item = q.int64(2);
  WideInt bersih = read_wide_sum(q, 3);
  WideInt diskon = read_wide_sum(q, 5);
  WideInt potongan = read_wide_sum(q, 7);
  r.penjualan_bersih = saturate(bersih);
  r.diskon_promo = saturate(diskon);
  r.potongan_point = saturate(potongan);
  // The gross figure is added from the exact sums: net 90, promotion 8 and points 2 give 100.
  // Adding the saturated figures instead would go wrong once one of them had hit its limit.
  r.penjualan_kotor = saturate(bersih + diskon + potongan);
  return r;
}

TransaksiPenjualan read_sale(const Query& q) {
  TransaksiPenjualan t;
  t.id_penjualan = q.text(0);
  t.created_at = q.opt_text(1).value_or("");
  t.nama_kasir = q.text(2);
  t.nama_member = q.opt_text(3);
  t.total_item = q.int64(4);
  t.penjualan_bersih = q.int64(5);
  t.diskon_promo = q.int64(6);
  t.potongan_point = q.int64(7);
  // The figures of one sale are plain 64-bit integers, so the addition itself saturates instead of
  // overflowing: 47,000 + 2,000 + 1,000 gives 50,000.
  t.penjualan_kotor = saturating_add(saturating_add(t.penjualan_bersih, t.diskon_promo), t.potongan_point);
  t.status = q.opt_text(8).value_or("");
  return t;
}

Json to_json(const RekapPenjualan& r) {
  return Json{{"label", r.label},
              {"jumlah_transaksi", r.jumlah_transaksi},
              {"total_item", r.total_item},
              {"penjualan_kotor", r.penjualan_kotor},
              {"diskon_promo", r.diskon_promo},
              {"potongan_point", r.potongan_point},
              {"penjualan_bersih", r.penjualan_bersih}};
}

Json to_json(const TransaksiPenjualan& t) {
  return Json{{"id_penjualan", t.id_penjualan},
              {"created_at", t.created_at},
              {"nama_kasir", t.nama_kasir},
              {"nama_member", json_or_null(t.nama_member)},
              {"total_item", t.total_item},
              {"penjualan_kotor", t.penjualan_kotor},
              {"diskon_promo", t.diskon_promo},
              {"potongan_point", t.potongan_point},
              {"penjualan_bersih", t.penjualan_bersih},
              {"status", t.status}};
}

// The recap rows of a grouping; "hari" and "bulan" list every day or month of
// the period, those without sales with zeros.
Result<std::vector<RekapPenjualan>> sales_recap(Db& db, const LaporanFilter& filter, std::string_view group_by,
                                                const ReportDates& dates) {
  return db_errors_as_failure([&]() -> Result<std::vector<RekapPenjualan>> {
    std::vector<RekapPenjualan> rekap;
    // The day totals are tried only when sales_by_day_held_between says no. Where they offer no
    // statement for this filter or grouping, the sales themselves are read. Both statements must
    // give the same columns, since read_recap reads either.
    std::optional<SqlStatement> recap = sales_by_day_held_between(db, filter.date_start, filter.date_end)
                                            ? std::nullopt
                                            : day_total_recap_statement(filter, group_by);
    if (!recap) recap = sales_recap_statement(filter, group_by);
    // An unknown grouping gives an empty recap, not a failure.
    if (!recap) return rekap;
    Query q = db.query_uncached(recap->sql);
    bind_values(q, recap->values);
    // Other groupings have no fixed set of keys, so their rows keep the order of the SQL.
    if (group_by != "hari" && group_by != "bulan") {
      while (q.step()) rekap.push_back(read_recap(q));
      return rekap;
    }
    std::map<std::string, RekapPenjualan, std::less<>> found;
    while (q.step()) {
      RekapPenjualan r = read_recap(q);
      found.emplace(r.label, r);
    }
    // The period's keys decide the rows and their order; the query only fills them in. From 1 to 3
    // May with sales on the 2nd alone, three rows come out, two of them zero. The labels must
    // therefore be spelled exactly as list_period_keys spells them, or their sales would drop out
    // of the recap.
    for (std::string& key : list_period_keys(group_by, dates.start, dates.end)) {
      auto it = found.find(key);
      if (it != found.end()) {
        rekap.push_back(it->second);
      } else {
        // The key can be moved from because the lookup is done and the list is a temporary.
        rekap.push_back(RekapPenjualan{.label = std::move(key)});
      }
    }
    return rekap;
  });
}

}  // namespace

std::optional<SqlStatement> sales_recap_statement(const LaporanFilter& f, std::string_view group_by) {
  // The status is deliberately not the filter's: a recap leaves voided sales out even when the
  // list beside it shows them.
  SqlCondition rc = build_sale_filter_with_lines(f, std::nullopt);
  if (group_by == "hari" || group_by == "bulan") {
    // Ten characters of created_at give a day such as 2024-05-17, seven a month such as 2024-05,
    // the same forms as list_period_keys.
    return SqlStatement{fmt::format("SELECT substr(pj.created_at,1,{}) AS k, {} FROM penjualan pj WHERE {}\n"
                                    "      GROUP BY k ORDER BY k",
                                    group_by == "hari" ? 10 : 7, recap_aggregates(), rc.sql),
                        rc.values};
  }
  // Grouping is by id and not by the label shown, so two cashiers of the same name keep separate
  // rows. Sales without a member share the NULL id and appear together as 'Umum'.
  std::string_view label;
  std::string_view join;
  std::string_view key;
  if (group_by == "kasir") {
    label = "COALESCE(u.name,'-')";
    join = "LEFT JOIN users u ON u.id = pj.id_user";
    key = "+pj.id_user";
  } else if (group_by == "member") {
    label = "COALESCE(m.nama,'Umum')";
    join = "LEFT JOIN member m ON m.id_member = pj.id_member";
    key = "+pj.id_member";
  } else {
    return std::nullopt;
  }
  // Sorted by net sales, highest first, and cut at 200 rows, so with more cashiers or members than
  // that the rows can add up to less than the summary.
  return SqlStatement{fmt::format("SELECT {}, {} FROM penjualan pj {} WHERE {}\n"
                                  "      GROUP BY {} ORDER BY {} DESC LIMIT 200",
                                  label, recap_aggregates(), join, rc.sql, key, saturating_total_sql("pj.total_harga")),
                      rc.values};
}

// Uses the same condition as sales_list_statement; if the two differed, the total would not fit
// the pages.
SqlStatement sales_count_statement(const LaporanFilter& f) {
  SqlCondition lc = build_sale_filter_with_lines(f, list_status(f));
  return {"SELECT COUNT(*) FROM penjualan pj WHERE " + lc.sql, lc.values};
}

SqlStatement sales_list_statement(const LaporanFilter& f, std::optional<ReportPaging> paging) {
  SqlCondition lc = build_sale_filter_with_lines(f, list_status(f));
  // The id breaks ties between sales of the same created_at. Without it their order could change
  // between two queries, and a sale could show on two pages or on none.
  SqlStatement s{
      fmt::format("{}{} ORDER BY pj.created_at DESC, pj.id_penjualan DESC", kLaporanPenjualanListColumns, lc.sql),
      lc.values};
  if (paging) append_paging(s, *paging);
  return s;
}

Result<LaporanPenjualan> sales_report(Db& db, std::int64_t actor_id, const LaporanFilter& filter,
                                      std::string_view group_by, std::int64_t page, std::int64_t limit,
                                      const std::optional<std::string>& chart_by) {
  ORVEN_CHECK(require_admin(db, actor_id));
  // The parsed dates are kept because the recap needs them to list days or months without sales.
  ORVEN_TRY(ReportDates dates, validate_report_dates(filter));
  LaporanPenjualan out;
  ORVEN_TRY(out.ringkasan, summarize_sales(db, filter, is_fifo_active(db)));
  ORVEN_TRY(out.rekap, sales_recap(db, filter, group_by, dates));
  if (chart_by) {
    // The chart often needs no query of its own: with the same grouping as the recap it takes a
    // copy.
    if (*chart_by == group_by) {
      out.rekap_grafik = out.rekap;
    } else {
      ORVEN_TRY(out.rekap_grafik, sales_recap(db, filter, *chart_by, dates));
    }
  }
  SqlStatement count = sales_count_statement(filter);
  // Counts every sale that matches, not just those on the page read below.
  ORVEN_TRY(out.total, query_count(db, count.sql, count.values));
  ORVEN_CHECK(db_errors_as_failure([&]() -> Status {
    SqlStatement list = sales_list_statement(filter, report_paging(page, limit));
    Query q = db.query_uncached(list.sql);
    bind_values(q, list.values);
    while (q.step()) out.data.push_back(read_sale(q));
    return ok();
  }));
  return out;
}

// Gives the same sales in the same order as the paged list, but without a limit, so the whole
// period is held in memory at once.
Result<std::vector<TransaksiPenjualan>> sales_list_all(Db& db, const LaporanFilter& filter) {
  return db_errors_as_failure([&]() -> Result<std::vector<TransaksiPenjualan>> {
    SqlStatement list = sales_list_statement(filter, std::nullopt);
    Query q = db.query_uncached(list.sql);
    bind_values(q, list.values);
    std::vector<TransaksiPenjualan> rows;
    while (q.step()) rows.push_back(read_sale(q));
    return rows;
  });
}

Json to_json(const LaporanPenjualan& r) {
  Json rekap = Json::array();
  for (const RekapPenjualan& row : r.rekap) rekap.push_back(to_json(row));
  Json data = Json::array();
  for (const TransaksiPenjualan& t : r.data) data.push_back(to_json(t));
  Json out{
      {"ringkasan", to_json(r.ringkasan)}, {"rekap", std::move(rekap)}, {"data", std::move(data)}, {"total", r.total}};
  // Without a chart the key is left out altogether, not set to null; an empty chart still gives an
  // empty list.
  if (r.rekap_grafik) {
    Json chart = Json::array();
    for (const RekapPenjualan& row : *r.rekap_grafik) chart.push_back(to_json(row));
    out["rekap_grafik"] = std::move(chart);
  }
  return out;
}

}  // namespace orven::db
