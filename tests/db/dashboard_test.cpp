/*
 * Holds the dashboard record to exact figures on chosen days, then checks its query plans, its
 * access rule and its way through a running program. In the fixture tests a test fills the
 * database with sales and expenses, and stats() builds the record for a day given as an argument
 * and returns it as JSON. The week and month helpers are also tested alone, because the periods
 * they cut decide which rows a figure adds up. Some figures follow the selected month and others
 * the current day, week or year, and several tests set the two apart on purpose.
 */
#include "db/dashboard.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "app/actor_ticket.h"
#include "app/command_table.h"
#include "app/dispatcher.h"
#include "test_support/app_fixture.h"
#include "test_support/own_path.h"
#include "test_support/pinned_clock.h"
#include "test_support/pinned_zone.h"
#include "test_support/program.h"
#include "test_support/report_fixture.h"
#include "test_support/temp_dir.h"
#include "test_support/test_db.h"

namespace orven::db {
namespace {

using namespace std::chrono;
using Texts = std::vector<std::string>;
using Ints = std::vector<std::int64_t>;

sys_days day(int y, unsigned m, unsigned d) { return sys_days{year{y} / month{m} / d}; }

class Dashboard : public ::testing::Test {
 protected:
  Dashboard() : db_(fixture_.open()) {}

  // The record for the Admin on the given day; fails the test when refused.
  Json stats(sys_days today, std::optional<std::string> month = std::nullopt, std::int64_t user = test::kReportAdmin) {
    auto r = build_dashboard(db_, user, "Admin", month, today);
    // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and this
    // function has to return one. After a refusal the caller gets a null Json.
    EXPECT_TRUE(r) << (r ? "" : r.error());
    return r ? to_json(*r) : Json();
  }

  // Only the amount, the day and the status vary; a status of "void" stores an expense that the
  // sums must leave out.
  void expense(const std::string& tanggal, std::int64_t nominal, const std::string& status = "aktif") {
    db_.query(
           "INSERT INTO pengeluaran (deskripsi, nominal, tanggal, kategori, id_user, status) VALUES "
           "('x', ?1, ?2, 'Lain', 1, ?3)")
        .bind_all(nominal, tanggal, status)
        .run();
  }

  // The order of these members matters: they are built from top to bottom and destroyed in
  // reverse, so the zone is set before the database opens, and db_ goes before the fixture that
  // opened it.
  test::PinnedZone zone_{"Asia/Jakarta"};
  test::AppFixture fixture_;
  Db db_;
};

TEST_F(Dashboard, AnEmptyShopAnswersZerosAndOneEntryPerWeekOfTheMonth) {
  // March 2025 begins on a Saturday and ends on a Monday: a two-day first week
  // and a one-day last week.
  Json s = stats(day(2025, 3, 12));
  const Json expected = Json::parse(R"({
    "user_name": "Admin", "total_penjualan_user_today": 0.0, "total_penjualan_user": 0.0, "count_sales": 0,
    "count_customers": 0, "count_products": 0, "total_revenue": 0.0, "profit": 0.0, "profit_today": 0.0,
    "profit_percent": 0.0, "pengeluaran": 0.0, "pengeluaran_last_week": 0.0, "pengeluaran_diff": 0.0,
    "expenses_progress": 0, "expenses_trend": "down", "active_month": "2025-03", "available_months": [],
    "monthly_revenue": 0.0, "monthly_expense": 0.0, "budget_percent": 0,
    "labels": ["1–2 Maret", "3–9 Maret", "10–16 Maret", "17–23 Maret", "24–30 Maret", "31–31 Maret"],
    "earning_data": [0, 0, 0, 0, 0, 0], "expense_data": [0, 0, 0, 0, 0, 0],
    "revenue_data": [0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0], "total_revenue_this_year": 0.0,
    "profit_chart_weekly": [0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0],
    "week_labels": ["Sen", "Sel", "Rab", "Kam", "Jum", "Sab", "Min"], "top_products": []
  })");
  // Comparing the text also holds the order of the keys and tells 0 from 0.0, which == on Json
  // numbers would not: the weekly series are integers, the amounts are not.
  EXPECT_EQ(s.dump(), expected.dump());
}

TEST(DashboardPeriods, WeeksAreCutAtTheMonthBoundary) {
  struct Case {
    sys_days date;
    sys_days first;
    sys_days last;
  };
  // A week runs from Monday to Sunday and is then clipped to the month of its date. Tuesday 30
  // September 2025 belongs to the week from 29 September to 5 October, which is cut to 29 and 30
  // September.
  const Case cases[] = {
      {day(2025, 10, 1), day(2025, 10, 1), day(2025, 10, 5)},  // a Wednesday the 1st
      {day(2025, 9, 24), day(2025, 9, 22), day(2025, 9, 28)},  // seven days before it
      {day(2025, 9, 30), day(2025, 9, 29), day(2025, 9, 30)},  // the month ends on a Tuesday
      {day(2025, 3, 31), day(2025, 3, 31), day(2025, 3, 31)},  // a Monday the 31st
      {day(2024, 2, 29), day(2024, 2, 26), day(2024, 2, 29)},  // leap day
      {day(2024, 12, 31), day(2024, 12, 30), day(2024, 12, 31)},
  };
  for (const Case& c : cases) {
    DateRange w = week_range_in_month(c.date);
    EXPECT_EQ(w.first, c.first) << c.date.time_since_epoch().count();
    EXPECT_EQ(w.last, c.last) << c.date.time_since_epoch().count();
  }
  EXPECT_EQ(last_day_of_month(year{2024}, December), day(2024, 12, 31));
  EXPECT_EQ(last_day_of_month(year{2025}, February), day(2025, 2, 28));
  EXPECT_EQ(current_month_key(day(2025, 3, 9)), "2025-03");
}

TEST(DashboardPeriods, TheMonthTextFallsBackPartByPart) {
  const sys_days today = day(2026, 7, 15);
  // Each half that is no number is taken from today: "abc-05" keeps May and gets 2026, "2025-xy"
  // keeps 2025 and gets July. A month number outside 1 to 12 discards the year as well, so
  // "2025-13" is July 2026 and not July 2025. Without a dash nothing is kept, and what follows the
  // month is ignored.
  const std::pair<const char*, year_month> cases[] = {
      {"2025-02", year{2025} / February}, {"2025-2", year{2025} / February}, {"abc-05", year{2026} / May},
      {"2025-xy", year{2025} / July},     {"2025-13", year{2026} / July},    {"2025-00", year{2026} / July},
      {"202502", year{2026} / July},      {"", year{2026} / July},           {"2025-03-09", year{2025} / March},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(selected_month(text, today), expected) << text;
}

TEST_F(Dashboard, TheFirstOfTheMonthOnAWednesdayStartsAShortWeek) {
  test::seed_report_fixture(db_);
  expense("2025-09-23", 2000);
  // The day after today still counts: the week's expenses run to the end of the week, here 1 to 5
  // October.
  expense("2025-10-02", 500);
  Json s = stats(day(2025, 10, 1));
  EXPECT_EQ(s["week_labels"], Json(Texts{"Rab", "Kam", "Jum", "Sab", "Min"}));
  EXPECT_EQ(s["profit_chart_weekly"].size(), 5u);
  // Last week is 22 to 28 September, in the previous month.
  EXPECT_EQ(s["pengeluaran"], 500.0);
  EXPECT_EQ(s["pengeluaran_last_week"], 2000.0);
  EXPECT_EQ(s["labels"][0], "1–5 Oktober");
}

TEST_F(Dashboard, TheReportFixtureSplitsFebruaryIntoWeeks) {
  test::seed_report_fixture(db_);
  Json s = stats(day(2025, 3, 12), "2025-02");
  EXPECT_EQ(s["active_month"], "2025-02");
  EXPECT_EQ(s["labels"],
            Json(Texts{"1–2 Februari", "3–9 Februari", "10–16 Februari", "17–23 Februari", "24–28 Februari"}));
  EXPECT_EQ(s["earning_data"], Json(Ints{0, 10, 0, 0, 0}));  // 9,500 rounds up
  // Expenses are given as negative thousands, so the 1,000 spent in the week of the 17th becomes
  // -1.
  EXPECT_EQ(s["expense_data"], Json(Ints{0, 0, 0, -1, 0}));
  EXPECT_EQ(s["monthly_revenue"], 9500.0);
  EXPECT_EQ(s["monthly_expense"], 1000.0);
  // Expenses as a percentage of the selected month's revenue: 1,000 of 9,500 is 10.5, rounded to
  // 11.
  EXPECT_EQ(s["budget_percent"], 11);
  // The current month stays March, whatever month is selected.
  EXPECT_EQ(s["total_revenue"], 42000.0);
  EXPECT_EQ(s["count_sales"], 1);
  EXPECT_EQ(s["total_penjualan_user"], 0.0);  // the March sale is the Kasir's
  // One entry per month from January, so February is index 1; the year's total is 9,500 + 42,000.
  EXPECT_EQ(s["revenue_data"], Json(std::vector<double>{0, 9500, 42000, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(s["total_revenue_this_year"], 51500.0);
  EXPECT_EQ(s["available_months"],
            Json::parse(R"([{"value":"2025-03","label":"Maret 2025"},{"value":"2025-02","label":"Februari 2025"}])"));
  EXPECT_EQ(s["count_customers"], 0);
  EXPECT_EQ(s["count_products"], 1);
  // The voided February sale is nowhere: one product line of two pieces.
  ASSERT_EQ(s["top_products"].size(), 1u);
  EXPECT_EQ(s["top_products"][0]["total_terjual"], 2.0);
  // The product's omzet is 10,000 although the month's revenue is 9,500, so the two figures need
  // not agree.
  EXPECT_EQ(s["top_products"][0]["omzet"], 10000.0);
}

TEST_F(Dashboard, TheBestSellersOfMarchCountBaseUnitsAndBonusLines) {
  test::seed_report_fixture(db_);
  Json s = stats(day(2025, 3, 12), "2025-03");
  ASSERT_EQ(s["top_products"].size(), 1u);
  // A product without a picture keeps its foto key, with null as the value.
  EXPECT_EQ(s["top_products"][0].dump(),
            R"({"nama_produk":"Kopi","kode_produk":"P1","foto":null,"total_terjual":11.0,"omzet":42000.0})");
  EXPECT_EQ(s["total_penjualan_user"], 0.0);
  // The March sale was made by the Kasir on the 3rd, so it appears in his total for that day and
  // in none of the Admin's.
  EXPECT_EQ(stats(day(2025, 3, 3), std::nullopt, test::kReportKasir)["total_penjualan_user_today"], 42000.0);
}

TEST_F(Dashboard, AnUnreadableMonthSelectsTheCurrentMonthAndEchoesTheText) {
  test::seed_report_fixture(db_);
  for (const char* month : {"2025-13", "maret"}) {
    Json s = stats(day(2025, 3, 12), month);
    EXPECT_EQ(s["active_month"], month);
    EXPECT_EQ(s["monthly_revenue"], 42000.0) << month;
    EXPECT_EQ(s["labels"].size(), 6u) << month;
  }
  Json may = stats(day(2025, 3, 12), "abc-05");
  EXPECT_EQ(may["active_month"], "abc-05");
  // The year comes from today, and 1 May 2025 is a Thursday, so the first week ends on Sunday the
  // 4th.
  EXPECT_EQ(may["labels"].front(), "1–4 Mei");
}

TEST_F(Dashboard, ASaleWithoutADateIsLeftOutOfTheMonths) {
  test::seed_report_fixture(db_);
  test::insert_sale(db_, {"INV-X", "2025-03-05 10:00:00", 1, 1, 700});
  // One sale loses its date and another gets a text that is no date. Counting either would raise
  // the 42,000 by 700 or 800, or add an entry to the two months.
  db_.exec(
      "UPDATE penjualan SET created_at = NULL WHERE id_penjualan = 'INV-X';"
      "INSERT INTO penjualan (id_penjualan, total_item, total_harga, created_at) VALUES ('INV-Y', 1, 800, 'kemarin')");
  Json s = stats(day(2025, 3, 12));
  EXPECT_EQ(s["available_months"].size(), 2u);
  EXPECT_EQ(s["total_revenue"], 42000.0);
}

TEST_F(Dashboard, ASelectedMonthOfLastYearKeepsTheYearAndCurrentMonthFigures) {
  test::seed_report_fixture(db_);
  Json s = stats(day(2026, 3, 12), "2025-02");
  EXPECT_EQ(s["monthly_revenue"], 9500.0);
  EXPECT_EQ(s["budget_percent"], 11);
  EXPECT_EQ(s["top_products"].size(), 1u);
  // Year and current-month figures follow today, March 2026, which has no sales, while the figures
  // above follow the selected February 2025.
  EXPECT_EQ(s["total_revenue_this_year"], 0.0);
  EXPECT_EQ(s["total_revenue"], 0.0);
  EXPECT_EQ(s["count_sales"], 0);
}

TEST_F(Dashboard, ExpensesOfTwoWeeksGiveProgressTrendAndDifference) {
  struct Case {
    std::int64_t this_week;
    std::int64_t last_week;
    std::int64_t progress;
    const char* trend;
    double diff;
  };
  // Progress is the smaller week as a percentage of the larger: 50,000 of 200,000 is 25, and
  // 200,000 of 300,000 rounds to 67. The trend is "up" only when this week is strictly higher, and
  // a week without expenses gives 0.
  const Case cases[] = {
      {50'000, 200'000, 25, "down", -150'000},
      {300'000, 200'000, 67, "up", 100'000},
      {200'000, 200'000, 100, "down", 0},
      {700, 0, 0, "up", 700},
  };
  for (const Case& c : cases) {
    // Without this the expenses of earlier cases would add to the sums of the next one.
    db_.exec("DELETE FROM pengeluaran");
    expense("2025-03-12", c.this_week);
    expense("2025-03-05", c.last_week);
    // The 11th lies in the same week as the 12th, so a voided expense that was counted would spoil
    // every figure below.
    expense("2025-03-11", 999'999, "void");
    Json s = stats(day(2025, 3, 12));
    EXPECT_EQ(s["expenses_progress"], c.progress) << c.this_week;
    EXPECT_EQ(s["expenses_trend"], c.trend) << c.this_week;
    EXPECT_EQ(s["pengeluaran_diff"], c.diff) << c.this_week;
    EXPECT_EQ(s["pengeluaran"], static_cast<double>(c.this_week));
  }
}

TEST_F(Dashboard, WeeklySeriesAreThousandsRoundedHalfAwayFromZero) {
  test::insert_sale(db_, {"INV-A", "2025-03-04 10:00:00", 1, 1, 1500});
  // 2,500 is the telling amount: -2.5 becomes -3 only when halves go away from zero, while half to
  // even or half up would give -2.
  expense("2025-03-05", 2500);
  Json s = stats(day(2025, 3, 12));
  EXPECT_EQ(s["earning_data"], Json(Ints{0, 2, 0, 0, 0, 0}));
  EXPECT_EQ(s["expense_data"], Json(Ints{0, -3, 0, 0, 0, 0}));
}

TEST_F(Dashboard, ProfitChangeAgainstLastWeek) {
  test::seed_report_fixture(db_);
  // The week of 3 February holds the sale's profit; a week with none has no change.
  Json s = stats(day(2025, 2, 12));
  EXPECT_EQ(s["pengeluaran"], 0.0);
  double last = stats(day(2025, 2, 5))["profit"].get<double>();
  // Guards the division below and makes sure that the fixture really has a profit to compare with.
  ASSERT_GT(last, 0);
  double now = s["profit"].get<double>();
  // The change in percent with two decimals: the fraction times 10,000 is rounded, then divided by
  // 100. A fall to no profit at all would be -100.
  EXPECT_EQ(s["profit_percent"], std::round((now - last) / last * 10000) / 100);
  EXPECT_EQ(stats(day(2025, 2, 5))["profit_percent"], 0.0);  // January had no profit
  // The whole profit of that week was made on the 3rd, so the day's figure equals the week's.
  EXPECT_EQ(stats(day(2025, 2, 3))["profit_today"], last);
}

TEST_F(Dashboard, AnInactiveProductIsNoBestSellerButItsSaleCounts) {
  test::seed_report_fixture(db_);
  // The flag affects the product's own figures, while revenue comes from the sales and stays as it
  // was.
  db_.exec("UPDATE data_produk SET is_active = 0");
  Json s = stats(day(2025, 3, 12));
  EXPECT_TRUE(s["top_products"].empty());
  EXPECT_EQ(s["monthly_revenue"], 42000.0);
  EXPECT_EQ(s["count_products"], 0);
}

TEST_F(Dashboard, AMissingTableGivesZeroAndABrokenOneFailsTheWholeAnswer) {
  test::seed_report_fixture(db_);
  db_.exec("INSERT INTO member (nama) VALUES ('Budi')");
  EXPECT_EQ(stats(day(2025, 3, 12))["count_customers"], 1);
  // With foreign keys on, SQLite deletes a table's rows before dropping it, and rows that refer to
  // them could make the drop fail.
  db_.exec("PRAGMA foreign_keys = OFF; DROP TABLE member;");
  Json s = stats(day(2025, 3, 12));
  EXPECT_EQ(s["count_customers"], 0);
  EXPECT_EQ(s["total_revenue"], 42000.0);

  db_.exec("DROP TABLE pengeluaran; CREATE TABLE pengeluaran (x INTEGER);");
  // Called directly because stats() would fail the test on a refusal. The table exists but lacks
  // the column, and SQLite's own message must come through instead of a zero.
  auto r = build_dashboard(db_, 1, "Admin", std::nullopt, day(2025, 3, 12));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "no such column: nominal");
}

// Both statements are walked by the sale-date index, never by the cashier's
// whole history.
TEST(DashboardPlan, TheUserTotalAndBestSellersWalkTheSaleDateIndex) {
  test::TestDb t;
  // SQLite picks a plan when a statement is prepared, so the statistics have to be in place before
  // the EXPLAIN.
  test::carry_planner_statistics(t.db());
  for (std::string_view sql : {kUserSalesTotalSql, kBestSellersSql}) {
    Query q = t.db().query_uncached(fmt::format("EXPLAIN QUERY PLAN {}", sql));
    // Column 3 of EXPLAIN QUERY PLAN is the readable detail. The lines are joined so that one
    // search covers the whole plan.
    std::vector<std::string> plan;
    while (q.step()) plan.push_back(q.text(3));
    std::string all = fmt::format("{}", fmt::join(plan, "\n"));
    // The index is on an expression, which SQLite prints as <expr>. Both bounds must appear: with
    // only one, the walk would run on to an end of the index.
    EXPECT_NE(all.find("idx_penjualan_tgl (<expr>>? AND <expr><?)"), std::string::npos) << sql << "\n" << all;
    EXPECT_EQ(all.find("idx_penjualan_user"), std::string::npos) << all;
    EXPECT_EQ(all.find("SCAN pd"), std::string::npos) << all;
    EXPECT_EQ(all.find("SCAN penjualan"), std::string::npos) << all;
    EXPECT_EQ(all.find("SCAN pj"), std::string::npos) << all;
  }
}

// The month's lines are grouped by product before any product is read: a
// product's row once per product, not once per line.
TEST(DashboardPlan, TheBestSellersGroupTheLinesBeforeReadingTheirProducts) {
  test::TestDb t;
  test::carry_planner_statistics(t.db());
  Query q = t.db().query_uncached(fmt::format("EXPLAIN QUERY PLAN {}", kBestSellersSql));
  std::vector<std::string> plan;
  while (q.step()) plan.push_back(q.text(3));
  std::string all = fmt::format("{}", fmt::join(plan, "\n"));
  EXPECT_NE(all.find("SCAN g"), std::string::npos) << all;
  // Each product is looked up by its rowid, which finds at most one row, after the grouped lines
  // have been formed.
  EXPECT_NE(all.find("SEARCH p USING INTEGER PRIMARY KEY (rowid=?)"), std::string::npos) << all;
  // The search matches the start of a name, so this also rules out scans of pd, pj and penjualan.
  EXPECT_EQ(all.find("SCAN p"), std::string::npos) << all;
}

TEST(DashboardAccess, OnlyAnAdminForHimselfIsAnswered) {
  test::PinnedZone zone("Asia/Jakarta");
  // A dispatched call carries no day of its own, so the clock is pinned to make March 2025 the
  // current month.
  test::PinnedClock clock("2025-03-12 10:00:00");
  test::AppFixture fixture;
  {
    // The seeding connection lives only in this block and is gone before the dispatcher handles a
    // call.
    Db db = fixture.open();
    test::seed_report_fixture(db);
  }
  app::ActorTickets tickets(std::vector<std::uint8_t>(32, 7));
  app::Dispatcher dispatcher(app::command_table(), fixture.context(), &tickets);
  // The user named in the arguments and the user of the ticket are set apart, so that they can
  // disagree; without a second value no ticket is sent.
  auto call = [&](std::int64_t user_id, std::optional<std::int64_t> ticket_of) {
    app::Call c{"get_dashboard", Json{{"userId", user_id}, {"userName", "X"}, {"month", nullptr}}, std::nullopt};
    if (ticket_of) c.actor_ticket = fixture.ticket(tickets, *ticket_of);
    return dispatcher.call(std::move(c));
  };
  auto admin = call(test::kReportAdmin, test::kReportAdmin);
  ASSERT_TRUE(admin.ok) << admin.body;
  EXPECT_EQ(admin.body["active_month"], "2025-03");
  EXPECT_EQ(admin.body["total_revenue"], 42000.0);
  EXPECT_EQ(call(test::kReportKasir, test::kReportKasir).body, "Aksi ini hanya untuk Admin");
  EXPECT_EQ(call(0, test::kReportKasir).body, "Aksi ini hanya untuk Admin");
  EXPECT_EQ(call(0, std::nullopt).body, "Aksi ini hanya untuk Admin");
  // A ticket counts only for the user it was issued to: even the Admin's does not fit a call that
  // names the Kasir, and the message is about the session, not the role.
  EXPECT_EQ(call(test::kReportKasir, test::kReportAdmin).body, "Sesi login tidak valid. Silakan login ulang.");
}

TEST(DashboardBridge, TheAdminGetsTheRecordThroughTheBridge) {
  test::TempDir dir;
  std::filesystem::path data = dir / "data";
  test::Program program(data, test::free_port());
  std::string admin;
  {
    Db db = Db::open(test::own_path(data / "pos.db"));
    test::seed_report_fixture(db);
    // Loaded from the running program's own data folder, so that the program accepts the ticket
    // issued here.
    app::ActorTickets tickets = app::ActorTickets::load_or_create(test::own_path(data));
    admin = tickets.issue(db, test::kReportAdmin);
  }
  test::Answer a = program.call("get_dashboard", R"({"userId":1,"userName":"Admin","month":"2025-02"})", admin);
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.body["user_name"], "Admin");
  EXPECT_EQ(a.body["monthly_revenue"], 9500.0);
  // The same 28 keys that the empty shop's record spells out; a new field has to be added in both
  // places.
  EXPECT_EQ(a.body.size(), 28u);
}

}  // namespace
}  // namespace orven::db
