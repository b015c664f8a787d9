#pragma once
// The dashboard figures: one record computed at each call, the sales' counts
// and totals, the months with sales, a year's revenue by month and a month's
// best sellers from the sales totals the derived data keeps
// (db/derived/dashboard_totals.h), the profit and expenses from the records. Money is sent as reals and the chart
// series in thousands of rupiah.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/command.h"
#include "base/json.h"
#include "base/result.h"
#include "db/store/database.h"

namespace orven::db {

struct DashboardMonthOption {
  std::string value;  // "YYYY-MM"
  std::string label;  // "Maret 2025"
};

struct DashboardTopProduct {
  std::string nama_produk;
  std::string kode_produk;
  std::optional<std::string> foto;
  double total_terjual = 0;
  double omzet = 0;
};

struct DashboardStats {
  std::string user_name;
  double total_penjualan_user_today = 0;
  double total_penjualan_user = 0;
  std::int64_t count_sales = 0;
  std::int64_t count_customers = 0;
  std::int64_t count_products = 0;
  double total_revenue = 0;
  double profit = 0;
  double profit_today = 0;
  double profit_percent = 0;
  double pengeluaran = 0;
  double pengeluaran_last_week = 0;
  double pengeluaran_diff = 0;
  std::int64_t expenses_progress = 0;
  std::string expenses_trend;
  std::string active_month;
  std::vector<DashboardMonthOption> available_months;
  double monthly_revenue = 0;
  double monthly_expense = 0;
  std::int64_t budget_percent = 0;
  std::vector<std::string> labels;
  std::vector<std::int64_t> earning_data;
  std::vector<std::int64_t> expense_data;
  std::vector<double> revenue_data;
  double total_revenue_this_year = 0;
  std::vector<double> profit_chart_weekly;
  std::vector<std::string> week_labels;
  std::vector<DashboardTopProduct> top_products;
};
Json to_json(const DashboardStats& s);

struct DateRange {
  std::chrono::sys_days first;
  std::chrono::sys_days last;
};

// The Monday-to-Sunday week holding the day, clipped to the day's own month.
DateRange week_range_in_month(std::chrono::sys_days day);
std::chrono::sys_days last_day_of_month(std::chrono::year y, std::chrono::month m);
// "YYYY-MM" of the day.
std::string current_month_key(std::chrono::sys_days day);

// The month the "month" argument selects: a year part that is not a number
// gives today's year and a month part that is not a number today's month; a
// text without "-" or with a month outside 1..12 selects today's month.
std::chrono::year_month selected_month(std::string_view month, std::chrono::sys_days today);

// The statements whose plan matters on a large file: the user's sales total of
// a period and the best sellers of one; both are driven by the sale-date index.
extern const std::string_view kUserSalesTotalSql;
extern const std::string_view kBestSellersSql;

// Where the sales' counts and totals, the months list, the year's revenue by
// month and the best sellers are read from: the kept totals (each figure
// from the records where its kept totals cannot give the records' own sum
// exactly), or the records alone, which the kept totals are held equal to.
enum class DashboardRead { Kept, Records };

// The whole record for the user on the given local day; the first failing
// statement or summary answers its text and no partial record.
Result<DashboardStats> build_dashboard(Db& db, std::int64_t user_id, std::string_view user_name,
                                       const std::optional<std::string>& month, std::chrono::sys_days today,
                                       DashboardRead read = DashboardRead::Kept);

// get_dashboard.
std::span<const CommandRow> dashboard_commands();

}  // namespace orven::db
