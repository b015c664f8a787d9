// The report filter: reading it, its date rules, its SQL conditions, the
// comparison period, the period keys, counting and paging.

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "db/codec/unicode_text.h"
#include "db/laporan.h"
#include "db/store/money.h"
#include "db/store/page_offset.h"

namespace orven::db {

using namespace std::chrono;

namespace {

// Decodes the filter the reports share and turns it into SQL text with a parallel list of values.
// Each condition appends its text and its value together, so the placeholders and values stay in
// the same order; the statement builders rely on that when they add lines or paging at the end.
// Dates stay text in the filter and are parsed where days must be counted or checked.
constexpr std::int64_t kLaporanFilterMaxLimit = 500;
constexpr int kMaxDaysApart = 365;  // 366 days counting both ends

}  // namespace

// The zero padding makes text order equal date order and matches the first ten characters of a
// stored created_at.
std::string ymd_text(sys_days day) {
  year_month_day ymd{day};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                     static_cast<unsigned>(ymd.day()));
}

// The dates are taken as they come; validate_report_dates judges them later.
LaporanFilter read_laporan_filter(const Field& field) {
  auto r = field.record("LaporanFilter", 9, Repeated::Refuse);
  LaporanFilter f;
  f.date_start = r["date_start"].text();
  f.date_end = r["date_end"].text();
  f.id_user = r["id_user"].opt_i64();
  f.id_member = r["id_member"].opt_i64();
  f.id_kategori = r["id_kategori"].opt_i64();
  f.id_produk = r["id_produk"].opt_i64();
  f.id_satuan = r["id_satuan"].opt_i64();
  f.status = r["status"].opt_text();
  f.hanya_bonus = r["hanya_bonus"].opt_boolean();
  return f;
}

// An absent or false hanya_bonus is no filter. Keep this in step with build_line_filter: a
// condition added only there would be dropped when it stands alone.
bool has_line_filter(const LaporanFilter& f) {
  return f.id_kategori || f.id_produk || f.id_satuan || f.hanya_bonus.value_or(false);
}

std::optional<sys_days> parse_report_date(std::string_view text) {
  std::string_view t = trim_white_space(text);
  // The length is tested first, so the fixed positions read here and below exist.
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (!std::isdigit(static_cast<unsigned char>(t[i]))) return std::nullopt;
  }
  auto number = [&](std::size_t at, std::size_t n) {
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (t[i] - '0');
    return v;
  };
  year_month_day ymd{year{number(0, 4)}, month{static_cast<unsigned>(number(5, 2))},
                     day{static_cast<unsigned>(number(8, 2))}};
  // Digits alone can still name no day: 2023-02-29 and 2024-13-01 end here.
  if (!ymd.ok()) return std::nullopt;
  return sys_days{ymd};
}

Result<ReportDates> validate_report_dates(const LaporanFilter& filter) {
  auto start = parse_report_date(filter.date_start);
  if (!start) return fail("Tanggal awal tidak valid");
  auto end = parse_report_date(filter.date_end);
  if (!end) return fail("Tanggal akhir tidak valid");
  if (*end < *start) return fail("Tanggal awal melebihi tanggal akhir");
  // The difference leaves out one end: 2023-01-01 to 2024-01-01 is 365 and passes, one day more is
  // refused.
  if ((*end - *start).count() > kMaxDaysApart) return fail(fmt::format("Rentang maksimal {} hari", 366));
  return ReportDates{*start, *end};
}

// Without a status, or with one other than "void" and "semua", the voided sales are left out.
SqlCondition build_sale_filter(const LaporanFilter& f, std::optional<std::string_view> status) {
  SqlCondition c{"pj.created_at >= ? AND pj.created_at <= ?", whole_days(f.date_start, f.date_end)};
  if (status == "void") {
    c.sql += " AND pj.status = 'void'";
  } else if (status != "semua") {
    c.sql += " AND pj.status != 'void'";
  }
  if (f.id_user) {
    // The unary plus keeps SQLite from choosing an index on this column, leaving the date range to
    // lead the search.
    c.sql += " AND +pj.id_user = ?";
    c.values.emplace_back(*f.id_user);
  }
  if (f.id_member) {
    c.sql += " AND +pj.id_member = ?";
    c.values.emplace_back(*f.id_member);
  }
  return c;
}

// The text starts with AND and uses the aliases pd and dp, so it can only follow another condition
// in a query that has both.
SqlCondition build_line_filter(const LaporanFilter& f) {
  SqlCondition c;
  if (f.id_kategori) {
    c.sql += " AND dp.id_kategori = ?";
    c.values.emplace_back(*f.id_kategori);
  }
  if (f.id_produk) {
    c.sql += " AND +pd.id_produk = ?";
    c.values.emplace_back(*f.id_produk);
  }
  if (f.id_satuan) {
    c.sql += " AND pd.id_satuan = ?";
    c.values.emplace_back(*f.id_satuan);
  }
  if (f.hanya_bonus.value_or(false)) c.sql += " AND pd.is_bonus = 1";
  return c;
}

SqlCondition build_sale_filter_with_lines(const LaporanFilter& f, std::optional<std::string_view> status) {
  SqlCondition c = build_sale_filter(f, status);
  // Without a line filter the subquery is left out, so sales that have no lines still count. With
  // one, a single line must meet all its conditions together.
  if (!has_line_filter(f)) return c;
  SqlCondition lines = build_line_filter(f);
  // The lines of each dated sale are looked up by their sale, never the
  // other way round.
  c.sql +=
      " AND EXISTS (SELECT 1 FROM penjualan_detail pd CROSS JOIN data_produk dp ON dp.id_produk = pd.id_produk\n"
      "      WHERE pd.id_penjualan = pj.id_penjualan" +
      lines.sql + ")";
  // The subquery closes the text, so its values follow those of the sale.
  c.values.insert(c.values.end(), lines.values.begin(), lines.values.end());
  return c;
}

Result<LaporanFilter> previous_period_filter(const LaporanFilter& filter) {
  ORVEN_TRY(ReportDates dates, validate_report_dates(filter));
  // Both ends count: 10 to 16 March gives 7 days, and the previous period is 3 to 9 March.
  days n = dates.end - dates.start + days{1};
  LaporanFilter previous = filter;
  previous.date_start = ymd_text(dates.start - n);
  previous.date_end = ymd_text(dates.start - days{1});
  return previous;
}

std::vector<std::string> list_period_keys(std::string_view grouping, sys_days start, sys_days end) {
  std::vector<std::string> keys;
  if (grouping == "hari") {
    for (sys_days d = start; d <= end; d += days{1}) keys.push_back(ymd_text(d));
    return keys;
  }
  year_month first = year_month_day{start}.year() / year_month_day{start}.month();
  year_month last = year_month_day{end}.year() / year_month_day{end}.month();
  // Stepping by month ignores the day: 2024-01-31 to 2024-03-01 gives 2024-01, 2024-02 and
  // 2024-03.
  for (year_month m = first; m <= last; m += months{1}) {
    keys.push_back(fmt::format("{:04}-{:02}", static_cast<int>(m.year()), static_cast<unsigned>(m.month())));
  }
  return keys;
}

Result<std::int64_t> query_count(Db& db, std::string_view sql, const std::vector<SqlValue>& values) {
  return db_errors_as_failure([&]() -> Result<std::int64_t> {
    Query q = db.query_uncached(sql);
    bind_values(q, values);
    return q.single_int64();
  });
}

Result<WideInt> query_wide_sum(Db& db, std::string_view sql, const std::vector<SqlValue>& values) {
  return db_errors_as_failure([&]() -> Result<WideInt> {
    Query q = db.query_uncached(sql);
    bind_values(q, values);
    // The result of the step is not looked at, so the SQL must be an aggregate without GROUP BY,
    // which gives one row even over no rows.
    q.step();
    return read_wide_sum(q, 0);
  });
}

// Call this last, after ORDER BY, as its two values must be the last ones bound.
void append_paging(SqlStatement& s, ReportPaging paging) {
  s.sql += " LIMIT ? OFFSET ?";
  s.values.emplace_back(paging.limit);
  s.values.emplace_back(paging.offset);
}

// The view points into the filter's own text, so the filter must outlive it.
std::optional<std::string_view> list_status(const LaporanFilter& f) {
  if (!f.status) return std::nullopt;
  return std::string_view(*f.status);
}

// Out-of-range requests are pulled in, not refused: page 0 reads page 1, and a limit of 1000
// becomes 500.
ReportPaging report_paging(std::int64_t page, std::int64_t limit) {
  ReportPaging p;
  p.limit = std::clamp<std::int64_t>(limit, 1, kLaporanFilterMaxLimit);
  p.offset = page_offset(std::max<std::int64_t>(page, 1), p.limit);
  return p;
}

}  // namespace orven::db
