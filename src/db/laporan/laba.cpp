// The gross-profit report (the sales summary with a breakdown per day, product
// or category) and the profit-and-loss statement (the summary less operating
// expenses and, when asked, the stock lost through adjustments and counts).

#include <fmt/format.h>

#include "db/codec/unicode_text.h"
#include "db/laporan.h"
#include "db/store/money.h"
#include "db/user.h"

namespace orven::db {
namespace {

// Builds two admin reports on the same sales summary, each with an optional comparison against the
// equally long period just before. The gross-profit one adds grouped rows, capped by this
// constant. The profit-and-loss one takes the summary's exact gross profit, subtracts the expenses
// and any stock loss in wide integers, and narrows the results to 64 bits at the end. Both check
// the role and the dates before they read any figures.
constexpr std::size_t kMaxGrossProfitRows = 1000;

// A NULL, empty or blank category becomes 'Lain-lain'. The grouping is on that resulting label, so
// such expenses join those filed under 'Lain-lain' by name in one row.
std::string expenses_per_category_sql() {
  return fmt::format(
      "SELECT COALESCE(NULLIF(TRIM(kategori),''),'Lain-lain'), {}\n"
      "      FROM pengeluaran WHERE status = 'aktif' AND tanggal >= ?1 AND tanggal <= ?2\n"
      "      GROUP BY 1 ORDER BY {} DESC",
      saturating_sum_sql("nominal"), saturating_total_sql("nominal"));
}

// Each stock-out of an adjustment or a count at the buying price of the
// product's smallest unit.
std::string stock_loss_sql() {
  // There is no GROUP BY, so one row comes back even when nothing was lost, as query_wide_sum
  // needs.
  return fmt::format(
      "SELECT {}\n"
      "      FROM stok_keluar s\n"
      "      WHERE s.sumber IN ('penyesuaian', 'opname') AND s.tanggal >= ?1 AND s.tanggal <= ?2",
      saturating_sum_sql(stock_movement_value_sql()));
}

Json to_json(const LabaRugi& l) {
  // Stays an empty list, not null, when the period has no expenses.
  Json biaya = Json::array();
  for (const BiayaKategori& b : l.biaya_per_kategori)
    biaya.push_back(Json{{"kategori", b.kategori}, {"total", b.total}});
  return Json{{"penjualan_kotor", l.penjualan_kotor},
              {"diskon_promo", l.diskon_promo},
              {"potongan_point", l.potongan_point},
              {"penjualan_bersih", l.penjualan_bersih},
              {"hpp", l.hpp},
              {"laba_kotor", l.laba_kotor},
              {"biaya_per_kategori", std::move(biaya)},
              {"total_biaya", l.total_biaya},
              {"kerugian_stok", l.kerugian_stok},
              {"laba_bersih", l.laba_bersih},
              {"margin_kotor", l.margin_kotor},
              {"margin_bersih", l.margin_bersih},
              {"hpp_estimasi_count", l.hpp_estimasi_count},
              {"konsisten", l.konsisten}};
}

}  // namespace

Result<LaporanLabaKotor> gross_profit_report(Db& db, std::int64_t actor_id, const LaporanFilter& filter,
                                             std::string_view group_by, bool bandingkan) {
  ORVEN_CHECK(require_admin(db, actor_id));
  ORVEN_CHECK(validate_report_dates(filter));
  LaporanLabaKotor out;
  ORVEN_TRY(out.ringkasan, summarize_sales(db, filter, is_fifo_active(db)));
  if (bandingkan) {
    // The dates were validated above, so the earlier period can be worked out; it keeps the
    // filter's other conditions.
    ORVEN_TRY(LaporanFilter previous, previous_period_filter(filter));
    ORVEN_TRY(out.pembanding, summarize_sales(db, previous, is_fifo_active(db)));
  }
  // A grouping other than these two falls back to days. Products and categories come with the
  // highest profit first, days in date order by the first column.
  bool by_group = group_by == "produk" || group_by == "kategori";
  std::string mode = by_group ? std::string(group_by) : "hari";
  std::string order = by_group ? detail_sort_expr(mode, "laba", is_fifo_active(db)) + " DESC" : "1 ASC";
  ORVEN_TRY(GroupedLines groups, query_grouped_lines(db, filter, mode, order, kMaxGrossProfitRows, 0));
  out.rows = std::move(groups.rows);
  // Taken from the summary, not added up from the rows, which are capped.
  out.hpp_estimasi_count = out.ringkasan.hpp_estimasi_count;
  return out;
}

Json to_json(const LaporanLabaKotor& r) {
  Json rows = Json::array();
  for (const GrupLaba& g : r.rows) rows.push_back(to_json(g));
  return Json{{"ringkasan", to_json(r.ringkasan)},
              {"pembanding", r.pembanding ? to_json(*r.pembanding) : Json(nullptr)},
              {"rows", std::move(rows)},
              {"hpp_estimasi_count", r.hpp_estimasi_count}};
}

// The order is a contract: compute_profit_loss reads the expenses at index 0 and the stock loss at
// index 1. Both use ?1 and ?2 for the start and end of the period.
std::vector<SqlStatement> profit_loss_statements(std::string_view date_start, std::string_view date_end) {
  // Expense days compare as text, so a blank around a date would move the
  // bound off the period (the sales part trims its dates the same way).
  return {{expenses_per_category_sql(),
           {std::string(trim_white_space(date_start)), std::string(trim_white_space(date_end))}},
          {stock_loss_sql(), whole_days(date_start, date_end)}};
}

Result<LabaRugi> compute_profit_loss(Db& db, const LaporanFilter& filter, bool sertakan_kerugian_stok) {
  // Point and promotion discounts belong to whole sales: the statement never
  // narrows to lines.
  LaporanFilter sales = filter;
  sales.id_kategori.reset();
  sales.id_produk.reset();
  sales.id_satuan.reset();
  sales.hanya_bonus.reset();
  // A cashier or member in the filter still narrows the sales here, while the expenses and the
  // stock loss below depend on the dates alone.
  ORVEN_TRY(RingkasanPenjualan r, summarize_sales(db, sales, is_fifo_active(db)));
  LabaRugi l;
  l.penjualan_kotor = r.penjualan_kotor;
  l.diskon_promo = r.diskon_promo;
  l.potongan_point = r.potongan_point;
  l.penjualan_bersih = r.penjualan_bersih;
  l.hpp = r.hpp;
  l.laba_kotor = r.laba_kotor;
  l.margin_kotor = r.margin_kotor;
  l.hpp_estimasi_count = r.hpp_estimasi_count;
  l.konsisten = r.konsisten;
  // The net profit is worked out from the exact sums, as the accounting
  // statement does; only the answered figures saturate.
  WideInt total_biaya = 0;
  WideInt kerugian_stok = 0;
  std::vector<SqlStatement> st = profit_loss_statements(filter.date_start, filter.date_end);
  ORVEN_CHECK(db_errors_as_failure([&]() -> Status {
    Query q = db.query_uncached(st[0].sql);
    bind_values(q, st[0].values);
    while (q.step()) {
      // The exact total goes into the sum and only the listed copy saturates. Two categories of
      // 6,000,000,000,000,000,000 each fit in 64 bits, but their sum does not and must stay wide
      // until the profit is known.
      WideInt total = read_wide_sum(q, 1);
      total_biaya += total;
      l.biaya_per_kategori.push_back(BiayaKategori{q.text(0), saturate(total)});
    }
    return ok();
  }));
  // When not asked for, the loss stays zero: it lowers nothing and is answered as 0.
  if (sertakan_kerugian_stok) {
    ORVEN_TRY(kerugian_stok, query_wide_sum(db, st[1].sql, st[1].values));
  }
  // Works from r.exact, not from the figures copied into l, which may already be saturated. A
  // gross profit of 500 less expenses of 300 and a loss of 50 leaves 150; with expenses of 700 it
  // would be -250, a net loss.
  WideInt laba_bersih = r.exact.laba_kotor - total_biaya - kerugian_stok;
  l.total_biaya = saturate(total_biaya);
  l.kerugian_stok = saturate(kerugian_stok);
  l.laba_bersih = saturate(laba_bersih);
  // The margin uses the exact profit and net sales too, so saturated figures do not distort it.
  l.margin_bersih = margin_percent(laba_bersih, r.exact.penjualan_bersih);
  return l;
}

// compute_profit_loss checks neither the role nor the dates itself, so both checks come first
// here.
Result<LaporanLabaRugi> profit_loss_report(Db& db, std::int64_t actor_id, const LaporanFilter& filter,
                                           bool sertakan_kerugian_stok, bool bandingkan) {
  ORVEN_CHECK(require_admin(db, actor_id));
  ORVEN_CHECK(validate_report_dates(filter));
  LaporanLabaRugi out;
  ORVEN_TRY(out.baris, compute_profit_loss(db, filter, sertakan_kerugian_stok));
  if (bandingkan) {
    ORVEN_TRY(LaporanFilter previous, previous_period_filter(filter));
    // The stock loss is included or left out as in the main period; otherwise the two net profits
    // could not be compared.
    ORVEN_TRY(out.pembanding, compute_profit_loss(db, previous, sertakan_kerugian_stok));
    out.pembanding_start = previous.date_start;
    out.pembanding_end = previous.date_end;
  }
  // Echoes the dates as they were sent, blanks included, whereas the comparison's dates were
  // written anew by ymd_text.
  out.date_start = filter.date_start;
  out.date_end = filter.date_end;
  return out;
}

// Without a comparison its figures and both its dates are null, but the keys remain.
Json to_json(const LaporanLabaRugi& r) {
  return Json{{"date_start", r.date_start},
              {"date_end", r.date_end},
              {"baris", to_json(r.baris)},
              {"pembanding", r.pembanding ? to_json(*r.pembanding) : Json(nullptr)},
              {"pembanding_start", json_or_null(r.pembanding_start)},
              {"pembanding_end", json_or_null(r.pembanding_end)}};
}

}  // namespace orven::db
