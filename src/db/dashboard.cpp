// The dashboard figures and get_dashboard. Every statement runs only when its
// tables exist (a missing table gives 0 or an empty list); the first failing
// statement or sales summary ends the call with its text.

#include "db/dashboard.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "base/log.h"
#include "db/derived/dashboard_totals.h"
#include "db/fifo.h"
#include "db/laporan.h"
#include "db/store/money.h"
#include "db/store/task.h"

namespace orven::db {

using namespace std::chrono;

namespace {

// A month's lines of the sales that count (?1..?2 its first and last day),
// and what each adds to its product: its quantity in the base unit and its
// price times quantity. The best sellers sum them in the program or in SQL.
constexpr std::string_view kMonthLinesFromSql =
    "FROM penjualan pj "
    "CROSS JOIN penjualan_detail pd ON pd.id_penjualan = pj.id_penjualan "
    "WHERE pj.status != 'void' AND DATE(pj.created_at) BETWEEN ?1 AND ?2";
const std::string kLineSoldSql = saturated_product_sql("pd.jumlah", "COALESCE(pd.konversi_copy, 1)");
const std::string kLineTurnoverSql = saturated_product_sql("pd.jumlah", "pd.harga_jual");

constexpr std::string_view kDashboardLog = "pos_desktop_lib::db::dashboard";

constexpr const char* kMonthNames[] = {"Januari", "Februari", "Maret",     "April",   "Mei",      "Juni",
                                       "Juli",    "Agustus",  "September", "Oktober", "November", "Desember"};
constexpr const char* kDayNames[] = {"Sen", "Sel", "Rab", "Kam", "Jum", "Sab", "Min"};  // Monday first

// The sale filters keep the form "DATE(created_at) BETWEEN ?1 AND ?2", which
// the expression index on the sale date serves.
constexpr std::string_view kSalesCountSql =
    "SELECT COUNT(*) FROM penjualan WHERE DATE(created_at) BETWEEN ?1 AND ?2 AND status != 'void'";
constexpr std::string_view kMemberCountSql = "SELECT COUNT(*) FROM member";
constexpr std::string_view kProductCountSql = "SELECT COUNT(*) FROM data_produk WHERE is_active = 1";
constexpr std::string_view kSalesTotalSql =
    "SELECT TOTAL(total_harga) FROM penjualan WHERE DATE(created_at) BETWEEN ?1 AND ?2 AND status != 'void'";
constexpr std::string_view kExpenseTotalSql =
    "SELECT TOTAL(nominal) FROM pengeluaran WHERE COALESCE(tanggal, DATE(created_at)) BETWEEN ?1 AND ?2 AND status = "
    "'aktif'";
// The year as its date range, so the sale-date index serves it; the same rows
// as comparing strftime('%Y', created_at) with the year.
constexpr std::string_view kRevenuePerMonthSql =
    "SELECT CAST(strftime('%m', created_at) AS INTEGER) AS month, TOTAL(total_harga) AS total "
    "FROM penjualan WHERE DATE(created_at) BETWEEN ?1 AND ?2 AND status != 'void' GROUP BY month ORDER BY month";
constexpr std::string_view kMonthsWithSalesSql =
    "SELECT DISTINCT strftime('%Y-%m', created_at) AS month_key FROM penjualan WHERE status != 'void' "
    "ORDER BY month_key DESC";

// The months with sales as kept: a month whose sales that count are none
// holds no sale either.
constexpr std::string_view kKeptMonthsWithSalesSql =
    "SELECT bulan FROM dasbor_bulan WHERE jumlah_transaksi > 0 ORDER BY bulan DESC";

// Each kept month of the year ?1..?2 ("YYYY-01", "YYYY-12"): its number, its
// revenue and whether that revenue is exact.
std::string kept_revenue_per_month_sql() {
  return fmt::format(
      "SELECT CAST(substr(m.bulan, 6) AS INTEGER), {}, {} FROM dasbor_bulan m WHERE m.bulan BETWEEN ?1 AND ?2",
      dashboard_revenue_sql("m"), dashboard_month_revenue_exact_sql("m"));
}

// The kept days ?1..?2 (of cashier ?3): their total, its magnitudes (each
// as two halves' columns), their amounts not whole and their sales.
std::string kept_days_sql(bool one_user) {
  return fmt::format("SELECT {}, {}, {}, {} FROM dasbor_hari d WHERE d.hari BETWEEN ?1 AND ?2{}",
                     saturating_sum_sql(dashboard_revenue_sql("d")),
                     saturating_sum_sql(dashboard_revenue_magnitude_sql("d")), saturated_sum_sql("d.harga_lain"),
                     saturated_sum_sql("d.jumlah_transaksi"), one_user ? " AND d.id_user = ?3" : "");
}

const char* month_name(month m) { return kMonthNames[static_cast<unsigned>(m) - 1]; }

// Rounds halves away from zero and saturates at the 64-bit range.
std::int64_t round_to_int(double v) {
  double r = std::round(v);
  if (std::isnan(r)) return 0;
  if (r >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (r <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

// A failing check counts as a missing table.
bool table_exists(Db& db, std::string_view name) {
  try {
    return db.query("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name=?1").bind_all(name).single_int64() >
           0;
  } catch (const DbError&) {
    return false;
  }
}

// A TOTAL of column 0: the dashboard's figures are floating point, and a
// TOTAL never stops the statement where an integer SUM would pass 64 bits.
double sum_of(Query& q) {
  if (!q.step() || q.is_null(0)) return 0;
  return q.real(0);
}

// The kept sales of the days first..last, of every cashier or of one: how
// many, and their total when it is the records' own TOTAL exactly.
struct KeptDays {
  std::int64_t count = 0;
  std::optional<double> total;
};

KeptDays kept_days(Db& db, sys_days first, sys_days last, std::optional<std::int64_t> user_id) {
  static const std::string all = kept_days_sql(false);
  static const std::string one = kept_days_sql(true);
  Query q = db.query(user_id ? one : all);
  q.bind_all(ymd_text(first), ymd_text(last));
  if (user_id) q.bind(3, *user_id);
  KeptDays kept;
  if (!q.step()) return kept;
  kept.count = q.int64(5);
  if (q.int64(4) == 0 && read_wide_sum(q, 2) <= kDashboardExactLimit) {
    kept.total = static_cast<double>(read_wide_sum(q, 0));
  }
  return kept;
}

double sales_total_between(Db& db, sys_days first, sys_days last, DashboardRead read) {
  if (!table_exists(db, "penjualan")) return 0;
  if (read == DashboardRead::Kept) {
    if (std::optional<double> kept = kept_days(db, first, last, std::nullopt).total) return *kept;
  }
  Query q = db.query(kSalesTotalSql);
  q.bind_all(ymd_text(first), ymd_text(last));
  return sum_of(q);
}

double expense_total_between(Db& db, sys_days first, sys_days last) {
  if (!table_exists(db, "pengeluaran")) return 0;
  Query q = db.query(kExpenseTotalSql);
  q.bind_all(ymd_text(first), ymd_text(last));
  return sum_of(q);
}

double user_sales_total_between(Db& db, std::int64_t user_id, sys_days first, sys_days last, DashboardRead read) {
  if (!table_exists(db, "penjualan")) return 0;
  if (read == DashboardRead::Kept) {
    if (std::optional<double> kept = kept_days(db, first, last, user_id).total) return *kept;
  }
  Query q = db.query(kUserSalesTotalSql);
  q.bind_all(user_id, ymd_text(first), ymd_text(last));
  return sum_of(q);
}

std::int64_t sales_count_between(Db& db, sys_days first, sys_days last, DashboardRead read) {
  if (!table_exists(db, "penjualan")) return 0;
  if (read == DashboardRead::Kept) return kept_days(db, first, last, std::nullopt).count;
  return db.query(kSalesCountSql).bind_all(ymd_text(first), ymd_text(last)).single_int64();
}

std::int64_t count_of(Db& db, std::string_view table, std::string_view sql) {
  if (!table_exists(db, table)) return 0;
  return db.query(sql).single_int64();
}

// The gross profit of the sales summary over the range, under the cost method
// in force at this moment.
Result<double> gross_profit_between(Db& db, sys_days first, sys_days last) {
  if (!table_exists(db, "penjualan_detail") || !table_exists(db, "data_produk_satuan")) return 0.0;
  LaporanFilter filter;
  filter.date_start = ymd_text(first);
  filter.date_end = ymd_text(last);
  ORVEN_TRY(RingkasanPenjualan r, summarize_sales(db, filter, is_fifo_active(db)));
  // The exact profit: the dashboard's figures are floating point and never saturate.
  return static_cast<double>(r.exact.laba_kotor);
}

std::optional<int> whole_number(std::string_view text) {
  int v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

std::vector<DashboardMonthOption> months_with_sales(Db& db, DashboardRead read) {
  std::vector<DashboardMonthOption> out;
  if (!table_exists(db, "penjualan")) return out;
  Query q = db.query(read == DashboardRead::Kept ? kKeptMonthsWithSalesSql : kMonthsWithSalesSql);
  while (q.step()) {
    // A sale whose time cannot be read as a date has no month: it is left out
    // rather than failing the whole dashboard.
    std::optional<std::string> key = q.opt_text(0);
    if (!key) continue;
    std::size_t dash = key->find('-');
    std::optional<int> m = dash == std::string::npos ? std::nullopt : whole_number(key->substr(dash + 1));
    std::string label =
        m && *m >= 1 && *m <= 12 ? fmt::format("{} {}", kMonthNames[*m - 1], key->substr(0, dash)) : *key;
    out.push_back({*key, std::move(label)});
  }
  return out;
}

// The year's months as kept, when every one of them is exact: a month key
// of the year is exactly a DATE within it.
std::optional<std::vector<double>> kept_revenue_per_month(Db& db, year y) {
  static const std::string sql = kept_revenue_per_month_sql();
  std::vector<double> out(12, 0.0);
  Query q = db.query(sql);
  q.bind_all(current_month_key(sys_days{y / January / 1}), current_month_key(sys_days{y / December / 1}));
  while (q.step()) {
    if (q.int64(2) == 0) return std::nullopt;
    std::int64_t m = q.int64(0);
    if (m >= 1 && m <= 12) out[static_cast<std::size_t>(m - 1)] = static_cast<double>(q.int64(1));
  }
  return out;
}

std::vector<double> revenue_per_month(Db& db, year y, DashboardRead read) {
  std::vector<double> out(12, 0.0);
  if (!table_exists(db, "penjualan")) return out;
  if (read == DashboardRead::Kept) {
    if (std::optional<std::vector<double>> kept = kept_revenue_per_month(db, y)) return *kept;
  }
  Query q = db.query(kRevenuePerMonthSql);
  q.bind_all(ymd_text(sys_days{y / January / 1}), ymd_text(sys_days{y / December / 31}));
  while (q.step()) {
    std::int64_t m = q.int64(0);
    if (m >= 1 && m <= 12) out[static_cast<std::size_t>(m - 1)] = q.real(1);
  }
  return out;
}

// The month's lines, each with its product and what it adds.
const std::string kMonthLinesSql =
    fmt::format("SELECT pd.id_produk, {}, {} {}", kLineSoldSql, kLineTurnoverSql, kMonthLinesFromSql);
constexpr std::string_view kActiveProductSql =
    "SELECT nama_produk, kode_produk, foto FROM data_produk WHERE id_produk = ?1 AND is_active = 1";
constexpr std::size_t kBestSellers = 6;

// A product's lines summed exactly, with the magnitudes that prove the sums
// equal to TOTAL's.
struct LineSums {
  std::int64_t sold = 0;
  std::int64_t turnover = 0;
  std::int64_t sold_magnitude = 0;
  std::int64_t turnover_magnitude = 0;
};

// Adds a line's value: false when it is no whole number within ±2^53, or
// the magnitudes summed pass 2^53, past which TOTAL's sum may round.
bool add_whole(const Query& q, int col, std::int64_t& sum, std::int64_t& magnitude) {
  const int type = q.storage_class(col);
  if (type == SQLITE_NULL) return true;  // TOTAL passes it by
  if (type != SQLITE_INTEGER) return false;
  const std::int64_t v = q.int64(col);
  if (v > kDashboardExactLimit || v < -kDashboardExactLimit) return false;
  sum += v;
  magnitude += v < 0 ? -v : v;
  return magnitude <= kDashboardExactLimit;
}

// The month's best sellers from its lines summed per product here, where a
// sort of every line by product took most of the dashboard's time: the
// products ordered by quantity sold (ties by id) and read one by one until
// six active ones are found. None when a sum may not be TOTAL's own (a value
// no whole number, or sums past 2^53), or a line's product id is no whole
// number; the statement then sums them.
std::optional<std::vector<DashboardTopProduct>> summed_best_sellers(Db& db, sys_days first, sys_days last) {
  std::unordered_map<std::int64_t, LineSums> sums;
  {
    Query q = db.query(kMonthLinesSql);
    q.bind_all(ymd_text(first), ymd_text(last));
    while (q.step()) {
      if (q.storage_class(0) != SQLITE_INTEGER) return std::nullopt;
      LineSums& s = sums[q.int64(0)];
      if (!add_whole(q, 1, s.sold, s.sold_magnitude) || !add_whole(q, 2, s.turnover, s.turnover_magnitude)) {
        return std::nullopt;
      }
    }
  }
  std::vector<std::pair<std::int64_t, const LineSums*>> ranked;
  ranked.reserve(sums.size());
  for (const auto& [id, s] : sums) ranked.emplace_back(id, &s);
  std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
    return a.second->sold != b.second->sold ? a.second->sold > b.second->sold : a.first < b.first;
  });
  std::vector<DashboardTopProduct> out;
  for (const auto& [id, s] : ranked) {
    if (out.size() == kBestSellers) break;
    Query product = db.query(kActiveProductSql);
    product.bind_all(id);
    if (product.step()) {
      out.push_back({product.text(0), product.text(1), product.opt_text(2), static_cast<double>(s->sold),
                     static_cast<double>(s->turnover)});
    }
  }
  return out;
}

// The best sellers of the month `selected`.
std::vector<DashboardTopProduct> best_sellers(Db& db, year_month selected, DashboardRead read) {
  std::vector<DashboardTopProduct> out;
  if (!table_exists(db, "penjualan_detail") || !table_exists(db, "data_produk")) return out;
  sys_days first{selected / 1};
  sys_days last = last_day_of_month(selected.year(), selected.month());
  if (read == DashboardRead::Kept) {
    if (auto summed = summed_best_sellers(db, first, last)) return *summed;
  }
  Query q = db.query(kBestSellersSql);
  q.bind_all(ymd_text(first), ymd_text(last));
  while (q.step()) out.push_back({q.text(0), q.text(1), q.opt_text(2), q.real(3), q.real(4)});
  return out;
}

Result<DashboardStats> compute(Db& db, std::int64_t user_id, std::string_view user_name,
                               const std::optional<std::string>& month_arg, sys_days today, DashboardRead read) {
  // Kept totals paused for a bulk rewrite, or never made, are not read.
  if (read == DashboardRead::Kept && !dashboard_totals_kept(db)) read = DashboardRead::Records;
  DashboardStats s;
  s.user_name = std::string(user_name);
  year_month_day t{today};
  sys_days month_first{t.year() / t.month() / 1};
  sys_days month_last = last_day_of_month(t.year(), t.month());

  s.total_penjualan_user_today = user_sales_total_between(db, user_id, today, today, read);
  s.total_penjualan_user = user_sales_total_between(db, user_id, month_first, month_last, read);
  s.count_sales = sales_count_between(db, month_first, month_last, read);
  s.count_customers = count_of(db, "member", kMemberCountSql);
  s.count_products = count_of(db, "data_produk", kProductCountSql);
  s.total_revenue = sales_total_between(db, month_first, month_last, read);

  DateRange this_week = week_range_in_month(today);
  DateRange last_week = week_range_in_month(today - days{7});
  ORVEN_TRY(s.profit_today, gross_profit_between(db, today, today));
  ORVEN_TRY(s.profit, gross_profit_between(db, this_week.first, this_week.last));
  ORVEN_TRY(double profit_last, gross_profit_between(db, last_week.first, last_week.last));
  if (profit_last > 0) {
    s.profit_percent = static_cast<double>(round_to_int((s.profit - profit_last) / profit_last * 10000.0)) / 100.0;
  }

  double e_this = expense_total_between(db, this_week.first, this_week.last);
  double e_last = expense_total_between(db, last_week.first, last_week.last);
  s.pengeluaran = e_this;
  s.pengeluaran_last_week = e_last;
  if (e_last > 0) s.expenses_progress = round_to_int((e_last >= e_this ? e_this / e_last : e_last / e_this) * 100.0);
  s.expenses_trend = e_this > e_last ? "up" : "down";
  s.pengeluaran_diff = e_this - e_last;

  s.active_month = month_arg ? *month_arg : current_month_key(today);
  year_month selected = selected_month(s.active_month, today);
  sys_days sel_first{selected / 1};
  sys_days sel_last = last_day_of_month(selected.year(), selected.month());
  s.monthly_revenue = sales_total_between(db, sel_first, sel_last, read);
  s.monthly_expense = expense_total_between(db, sel_first, sel_last);
  if (s.monthly_revenue > 0) s.budget_percent = round_to_int(s.monthly_expense / s.monthly_revenue * 100.0);

  for (sys_days d = sel_first; d <= sel_last;) {
    DateRange w = week_range_in_month(d);
    double revenue = sales_total_between(db, w.first, w.last, read);
    double expense = expense_total_between(db, w.first, w.last);
    year_month_day a{w.first};
    year_month_day b{w.last};
    s.labels.push_back(fmt::format("{}\u2013{} {}", static_cast<unsigned>(a.day()), static_cast<unsigned>(b.day()),
                                   month_name(b.month())));
    s.earning_data.push_back(round_to_int(revenue / 1000.0));
    s.expense_data.push_back(-round_to_int(expense / 1000.0));
    d = w.last + days{1};
  }

  s.revenue_data = revenue_per_month(db, t.year(), read);
  for (double v : s.revenue_data) s.total_revenue_this_year += v;
  s.top_products = best_sellers(db, selected, read);

  for (sys_days d = this_week.first; d <= this_week.last; d += days{1}) {
    s.week_labels.emplace_back(kDayNames[weekday{d}.iso_encoding() - 1]);
    ORVEN_TRY(double p, gross_profit_between(db, d, d));
    s.profit_chart_weekly.push_back(p);
  }
  s.available_months = months_with_sales(db, read);

  log::debug(kDashboardLog, "\U0001F4CA Dashboard \u2014 profit: {:.0f}, pengeluaran: {:.0f}, produk: {}", s.profit,
             s.pengeluaran, s.top_products.size());
  return s;
}

std::optional<sys_days> local_today() { return parse_report_date(local_today_text()); }

Result<Json> get_dashboard(const Args& args, const CommandContext& ctx) {
  std::int64_t user_id = args.i64("userId");
  std::string user_name = args.text("userName");
  std::optional<std::string> month = args.opt_text("month");
  return run_task(ctx, {}, [&](Db& db) -> Result<Json> {
    std::optional<sys_days> today = local_today();
    if (!today) return fail("Tanggal hari ini tidak terbaca");
    ORVEN_TRY(DashboardStats s, build_dashboard(db, user_id, user_name, month, *today, DashboardRead::Kept));
    return to_json(s);
  });
}

// Admin only at the bridge: the figures include the shop's revenue and profit,
// and only the Admin's screen asks for them. "userId" is the acting user.
constexpr CommandRow kDashboardCommands[] = {
    reading({"get_dashboard", get_dashboard, Access::Admin, Pool::Worker, "/userId"}),
};

}  // namespace

// The user's own sales; "+id_user" keeps the cashier index out, so the date
// index bounds the walk to the period instead of the cashier's whole history.
const std::string_view kUserSalesTotalSql =
    "SELECT TOTAL(total_harga) FROM penjualan WHERE +id_user = ?1 AND DATE(created_at) BETWEEN ?2 AND ?3 AND status != "
    "'void'";

// The dated sales first ("CROSS JOIN" keeps that order), then their lines,
// grouped by product before each product's row is read: once per product
// sold, not once per line, and a sort on the id alone. A month at a large
// shop is tens of thousands of products; keeping a total per product and
// month would cost the file more than a twentieth of its size.
const std::string kBestSellersText = fmt::format(
    "SELECT p.nama_produk, p.kode_produk, p.foto, g.total_terjual, g.omzet FROM ("
    "SELECT pd.id_produk AS id_produk, TOTAL({}) AS total_terjual, TOTAL({}) AS omzet {} "
    "GROUP BY pd.id_produk) g "
    "CROSS JOIN data_produk p ON p.id_produk = g.id_produk "
    "WHERE p.is_active = 1 "
    "ORDER BY g.total_terjual DESC, p.id_produk "
    "LIMIT 6",
    kLineSoldSql, kLineTurnoverSql, kMonthLinesFromSql);
const std::string_view kBestSellersSql = kBestSellersText;

DateRange week_range_in_month(sys_days day) {
  year_month_day ymd{day};
  sys_days monday = day - days{weekday{day}.iso_encoding() - 1};
  sys_days sunday = monday + days{6};
  sys_days first{ymd.year() / ymd.month() / 1};
  sys_days last = last_day_of_month(ymd.year(), ymd.month());
  return {std::max(monday, first), std::min(sunday, last)};
}

sys_days last_day_of_month(year y, month m) { return sys_days{y / m / std::chrono::last}; }

std::string current_month_key(sys_days day) {
  year_month_day ymd{day};
  return fmt::format("{:04}-{:02}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()));
}

year_month selected_month(std::string_view text, sys_days today) {
  year_month_day t{today};
  std::size_t dash = text.find('-');
  if (dash == std::string_view::npos) return t.year() / t.month();
  std::string_view rest = text.substr(dash + 1);
  std::optional<int> y = whole_number(text.substr(0, dash));
  std::optional<int> m = whole_number(rest.substr(0, rest.find('-')));
  year chosen_year = y && *y >= 1 && *y <= 9999 ? year{*y} : t.year();
  if (!m) return chosen_year / t.month();
  if (*m < 1 || *m > 12) return t.year() / t.month();
  return chosen_year / month{static_cast<unsigned>(*m)};
}

Result<DashboardStats> build_dashboard(Db& db, std::int64_t user_id, std::string_view user_name,
                                       const std::optional<std::string>& month, sys_days today, DashboardRead read) {
  return db_errors_as_failure([&] { return compute(db, user_id, user_name, month, today, read); });
}

Json to_json(const DashboardStats& s) {
  Json months = Json::array();
  for (const DashboardMonthOption& m : s.available_months) months.push_back({{"value", m.value}, {"label", m.label}});
  Json top = Json::array();
  for (const DashboardTopProduct& p : s.top_products) {
    top.push_back({{"nama_produk", p.nama_produk},
                   {"kode_produk", p.kode_produk},
                   {"foto", p.foto ? Json(*p.foto) : Json()},
                   {"total_terjual", p.total_terjual},
                   {"omzet", p.omzet}});
  }
  return Json{{"user_name", s.user_name},
              {"total_penjualan_user_today", s.total_penjualan_user_today},
              {"total_penjualan_user", s.total_penjualan_user},
              {"count_sales", s.count_sales},
              {"count_customers", s.count_customers},
              {"count_products", s.count_products},
              {"total_revenue", s.total_revenue},
              {"profit", s.profit},
              {"profit_today", s.profit_today},
              {"profit_percent", s.profit_percent},
              {"pengeluaran", s.pengeluaran},
              {"pengeluaran_last_week", s.pengeluaran_last_week},
              {"pengeluaran_diff", s.pengeluaran_diff},
              {"expenses_progress", s.expenses_progress},
              {"expenses_trend", s.expenses_trend},
              {"active_month", s.active_month},
              {"available_months", std::move(months)},
              {"monthly_revenue", s.monthly_revenue},
              {"monthly_expense", s.monthly_expense},
              {"budget_percent", s.budget_percent},
              {"labels", s.labels},
              {"earning_data", s.earning_data},
              {"expense_data", s.expense_data},
              {"revenue_data", s.revenue_data},
              {"total_revenue_this_year", s.total_revenue_this_year},
              {"profit_chart_weekly", s.profit_chart_weekly},
              {"week_labels", s.week_labels},
              {"top_products", std::move(top)}};
}

std::span<const CommandRow> dashboard_commands() { return kDashboardCommands; }

}  // namespace orven::db
