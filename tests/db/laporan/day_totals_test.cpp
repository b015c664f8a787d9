// The summary and the day or month recap read from the kept day totals give
// the figures of the statements on the sales and lines themselves, whatever
// the stored times look like, and the triggers keep the totals equal to a
// recount through direct writes of every kind.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include <sqlite3.h>

#include "db/derived/derived_data.h"
#include "db/laporan.h"
#include "db/store/money.h"
#include "db/store/planner_statistics.h"
#include "test_support/day_totals_check.h"
#include "test_support/test_db.h"

namespace orven::db {
namespace {

// The statements on the records, as the reports run them, kept here as the
// reference: header totals, line totals under either cost method, voids and
// the recap by the first n characters of the time.
constexpr std::string_view kRefSales =
    "SELECT COUNT(*), COALESCE(SUM(pj.total_item),0), COALESCE(SUM(pj.total_harga),0),\n"
    "      COALESCE(SUM(pj.diskon),0), COALESCE(SUM(pj.potongan_point),0)\n"
    "      FROM penjualan pj WHERE pj.created_at >= ?1 AND pj.created_at <= ?2 AND pj.status != 'void'";
constexpr std::string_view kRefUnitPrice =
    "COALESCE(pd.harga_beli_copy,\n"
    "      (SELECT CAST(COALESCE(ps.harga_beli, 0) AS INTEGER) FROM data_produk_satuan ps\n"
    "      WHERE ps.id_produk = pd.id_produk AND ps.id_satuan = pd.id_satuan LIMIT 1), 0)";
constexpr std::string_view kRefLines =
    "SELECT COALESCE(SUM({}),0), COALESCE(SUM(pd.hpp_estimasi),0),\n"
    "      COALESCE(SUM(pd.subtotal),0)\n"
    "      FROM penjualan_detail pd JOIN penjualan pj ON pj.id_penjualan = pd.id_penjualan\n"
    "      WHERE pj.created_at >= ?1 AND pj.created_at <= ?2 AND pj.status != 'void'";
constexpr std::string_view kRefVoids =
    "SELECT COUNT(*), COALESCE(SUM(pj.total_harga),0) FROM penjualan pj WHERE pj.created_at >= ?1 AND "
    "pj.created_at <= ?2 AND pj.status = 'void'";
constexpr std::string_view kRefRecap =
    "SELECT substr(pj.created_at,1,{}) AS k, COUNT(*), COALESCE(SUM(pj.total_item),0), "
    "COALESCE(SUM(pj.total_harga),0),\n"
    "      COALESCE(SUM(pj.diskon),0), COALESCE(SUM(pj.potongan_point),0) FROM penjualan pj\n"
    "      WHERE pj.created_at >= ?1 AND pj.created_at <= ?2 AND pj.status != 'void'\n"
    "      GROUP BY k ORDER BY k";

std::string ref_lines(bool fifo) {
  std::string price = fmt::format("pd.jumlah * {}", kRefUnitPrice);
  return fmt::format(fmt::runtime(kRefLines), fifo ? fmt::format("COALESCE(pd.hpp_fifo, {})", price) : price);
}

std::vector<std::string> rows_of(Db& db, std::string_view sql, const std::vector<SqlValue>& values) {
  Query q = db.query_uncached(sql);
  bind_values(q, values);
  std::vector<std::string> out;
  while (q.step()) {
    std::string line;
    for (int c = 0; c < q.column_count(); ++c) {
      std::string value;
      switch (q.storage_class(c)) {
        case SQLITE_NULL:
          value = "NULL";
          break;
        case SQLITE_INTEGER:
          value = std::to_string(q.int64(c));
          break;
        case SQLITE_FLOAT:
          value = fmt::format("{}", q.real(c));
          break;
        default:
          value = q.text(c);
      }
      line += (c ? "|" : "") + value;
    }
    out.push_back(line);
  }
  return out;
}

// The rows of a statement whose money sums take the two columns of
// saturating_sum_sql, starting at each column of `wide`: each such sum joined
// back into one figure, as the reports read it.
std::vector<std::string> figures_of(Db& db, const SqlStatement& s, const std::vector<int>& wide) {
  Query q = db.query_uncached(s.sql);
  bind_values(q, s.values);
  std::vector<std::string> out;
  while (q.step()) {
    std::string line;
    for (int c = 0; c < q.column_count(); ++c) {
      bool sum = std::find(wide.begin(), wide.end(), c) != wide.end();
      std::string value = sum                                    ? std::to_string(saturate(read_wide_sum(q, c)))
                          : q.storage_class(c) == SQLITE_INTEGER ? std::to_string(q.int64(c))
                                                                 : q.text(c);
      if (sum) ++c;
      line += (line.empty() ? "" : "|") + value;
    }
    out.push_back(line);
  }
  return out;
}

// The summary's lines as figures: the cost with its second part added, the
// estimated-cost count, the subtotal.
std::vector<std::string> line_figures(Db& db, const SqlStatement& s) {
  Query q = db.query_uncached(s.sql);
  bind_values(q, s.values);
  std::vector<std::string> out;
  while (q.step()) {
    out.push_back(fmt::format("{}|{}|{}", saturate(read_wide_sum(q, 0) + read_wide_sum(q, 5)), q.int64(2),
                              saturate(read_wide_sum(q, 3))));
  }
  return out;
}

// Times of every shape a file may hold: regular, bare dates, "T"
// separators, short or odd texts, a time past the day's last second, no
// time at all and a number.
std::string odd_time(std::mt19937& rng) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::string day = fmt::format("2025-{:02}-{:02}", pick(2, 4), pick(1, 28));
  if (pick(0, 1)) day = fmt::format("2025-03-{:02}", pick(1, 2) == 1 ? 1 : 31);  // the edges of March
  switch (pick(0, 9)) {
    case 0:
      return day;
    case 1:
      return fmt::format("{}T{:02}:{:02}:00", day, pick(0, 23), pick(0, 59));
    case 2:
      return day.substr(0, 7);
    case 3:
      return fmt::format("{} {:02}:{:02}", day, pick(0, 23), pick(0, 59));
    case 4:
      return day + " 24:00:00";
    case 5:
      return "abc";
    default:
      return fmt::format("{} {:02}:{:02}:{:02}", day, pick(0, 23), pick(0, 59), pick(0, 59));
  }
}

class DayTotals : public ::testing::Test {
 protected:
  void SetUp() override {
    Db& db = t_.db();
    test::add_product(db, "A", "Apel", 0, {{1, 1, 300, 500}, {2, 10, 2900, 4800}});
    test::add_product(db, "B", "Beras", 0, {{1, 1, 1000, 1200}});
    Transaction txn(db);
    std::mt19937 rng(20250301);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int i = 1; i <= 400; ++i) {
      std::string id = fmt::format("INV-{:04}", i);
      Query sale = db.query(
          "INSERT INTO penjualan (id_penjualan, total_item, total_harga, diskon, potongan_point, status, created_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
      sale.bind_all(id, pick(1, 5), pick(0, 90'000), pick(0, 3) == 0 ? std::nullopt : std::optional(pick(0, 900)),
                    pick(0, 500), pick(0, 6) == 0 ? "void" : "selesai");
      int shape = pick(0, 40);
      if (shape == 0) {
        sale.bind(7, kNull);
      } else if (shape == 1) {
        sale.bind(7, std::int64_t{20250301});
      } else {
        sale.bind(7, odd_time(rng));
      }
      sale.run();
      for (int n = pick(0, 3); n > 0; --n) {
        // Now and then no snapshot (today's unit price, or none for a unit the product lacks) or no FIFO cost.
        int produk = pick(1, 2);
        db.query(
              "INSERT INTO penjualan_detail (id_penjualan, id_produk, id_satuan, harga_jual, jumlah, subtotal, "
              "harga_beli_copy, hpp_fifo, hpp_estimasi) VALUES (?1, ?2, ?3, 0, ?4, ?5, ?6, ?7, ?8)")
            .bind_all(id, produk, pick(1, 3), pick(1, 9), pick(0, 50'000),
                      pick(0, 4) == 0 ? std::nullopt : std::optional(pick(100, 3000)),
                      pick(0, 2) == 0 ? std::nullopt : std::optional(pick(100, 30'000)), pick(0, 5) == 0 ? 1 : 0)
            .run();
      }
    }
    txn.commit();
  }

  // Every statement from the kept totals against its reference, for the
  // periods that meet the odd times at both ends.
  void expect_same_figures() {
    Db& db = t_.db();
    const std::vector<std::pair<std::string, std::string>> periods = {
        {"2025-03-01", "2025-03-01"}, {"2025-03-01", "2025-03-31"}, {"2025-02-28", "2025-03-01"},
        {"2025-03-31", "2025-04-30"}, {"2025-01-01", "2025-12-31"}, {" 2025-03-02 ", "2025-03-30"},
        {"2024-06-01", "2025-02-01"}, {"2025-03-02", "2025-03-02"}};
    for (const auto& [start, end] : periods) {
      SCOPED_TRACE(start + " .. " + end);
      LaporanFilter f;
      f.date_start = start;
      f.date_end = end;
      std::vector<SqlValue> bounds = whole_days(start, end);
      for (bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "fifo" : "snapshot");
        std::optional<SummaryStatements> kept = day_total_summary_statements(f, fifo);
        ASSERT_TRUE(kept);
        EXPECT_EQ(figures_of(db, kept->sales, {2, 4, 6}), rows_of(db, kRefSales, bounds));
        EXPECT_EQ(line_figures(db, *kept->lines), rows_of(db, ref_lines(fifo), bounds));
        EXPECT_EQ(figures_of(db, kept->voids, {1}), rows_of(db, kRefVoids, bounds));
        auto fast = summarize_sales(db, f, fifo);
        auto slow = summarize_sales_from_records(db, f, fifo);
        ASSERT_TRUE(fast && slow);
        EXPECT_EQ(to_json(*fast).dump(), to_json(*slow).dump());
      }
      for (auto [group, n] : {std::pair{"hari", 10}, std::pair{"bulan", 7}}) {
        std::optional<SqlStatement> kept = day_total_recap_statement(f, group);
        ASSERT_TRUE(kept);
        EXPECT_EQ(figures_of(db, *kept, {3, 5, 7}), rows_of(db, fmt::format(fmt::runtime(kRefRecap), n), bounds))
            << group;
      }
    }
  }

  test::TestDb t_;
};

TEST_F(DayTotals, GiveTheFiguresOfTheRecordsOnOddTimes) {
  expect_same_figures();
  auto pair = test::day_totals_against_recount(t_.db());
  EXPECT_EQ(pair.kept, pair.recounted);
  EXPECT_FALSE(pair.kept.empty());
}

TEST_F(DayTotals, FollowDirectUpdatesAndDeletesOfSalesAndLines) {
  Db& db = t_.db();
  for (std::string_view sql : {
           "UPDATE penjualan SET status = 'void' WHERE id_penjualan IN ('INV-0003', 'INV-0010', 'INV-0011')",
           "UPDATE penjualan SET status = 'selesai' WHERE id_penjualan IN (SELECT id_penjualan FROM penjualan "
           "WHERE status = 'void' LIMIT 5)",
           "UPDATE penjualan SET created_at = '2025-03-01' WHERE id_penjualan IN ('INV-0020', 'INV-0021')",
           "UPDATE penjualan SET created_at = '2025-03-31T09:00:00', total_harga = total_harga + 7 "
           "WHERE id_penjualan = 'INV-0022'",
           "UPDATE penjualan SET id_penjualan = 'INV-9999' WHERE id_penjualan = 'INV-0030'",
           "UPDATE penjualan_detail SET hpp_fifo = NULL WHERE id_penjualan_detail % 7 = 0",
           "UPDATE penjualan_detail SET harga_beli_copy = NULL, jumlah = jumlah + 1 WHERE id_penjualan_detail % 5 = 0",
           "UPDATE penjualan_detail SET id_penjualan = 'INV-0040' WHERE id_penjualan = 'INV-0041'",
           "DELETE FROM penjualan_detail WHERE id_penjualan_detail % 11 = 0",
           "DELETE FROM penjualan WHERE id_penjualan IN ('INV-0050', 'INV-0051', 'INV-0052')",
           "UPDATE data_produk_satuan SET harga_beli = harga_beli + 13",
       }) {
    SCOPED_TRACE(std::string(sql));
    db.exec(sql);
    auto pair = test::day_totals_against_recount(db);
    EXPECT_EQ(pair.kept, pair.recounted);
    expect_same_figures();
  }
}

// The start-up step keeps the triggers a file has when their text is the
// current one, and makes again one that an earlier build wrote differently;
// a money total that is no whole number (summed past 2^63) is counted again.
TEST_F(DayTotals, TheStartUpStepReplacesOnlyATriggerWithAnotherText) {
  Db& db = t_.db();
  const std::string triggers_sql =
      "SELECT name || ': ' || sql FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'penjualan\\_harian%' "
      "ESCAPE '\\' ORDER BY name";
  std::vector<std::string> current = test::dump_rows(db, triggers_sql);
  ASSERT_EQ(current.size(), 6u);
  std::int64_t version = db.query("PRAGMA schema_version").single_int64();
  ensure_derived_data(db);
  EXPECT_EQ(db.query("PRAGMA schema_version").single_int64(), version);
  db.exec(
      "DROP TRIGGER penjualan_harian_baris_ubah; CREATE TRIGGER penjualan_harian_baris_ubah AFTER UPDATE OF hpp_fifo "
      "ON penjualan_detail BEGIN SELECT 1; END;");
  db.exec("UPDATE penjualan_harian SET hpp_harga_beli = 9.3e18");  // summed past 2^63 by an earlier build
  ensure_derived_data(db);
  EXPECT_EQ(test::dump_rows(db, triggers_sql), current);
  auto remade = test::day_totals_against_recount(db);
  EXPECT_EQ(remade.kept, remade.recounted);
  db.exec("UPDATE penjualan_detail SET hpp_fifo = COALESCE(hpp_fifo, 0) + 3 WHERE id_penjualan_detail % 3 = 0");
  auto pair = test::day_totals_against_recount(db);
  EXPECT_EQ(pair.kept, pair.recounted);
}

TEST_F(DayTotals, ReadByTheirKeyWithPlannerStatistics) {
  Db& db = t_.db();
  refresh_planner_statistics(db);
  db.exec("ANALYZE");
  LaporanFilter f;
  f.date_start = "2025-01-01";
  f.date_end = "2025-12-31";
  std::vector<SqlStatement> statements;
  for (bool fifo : {false, true}) {
    SummaryStatements s = *day_total_summary_statements(f, fifo);
    statements.insert(statements.end(), {s.sales, *s.lines, s.voids});
  }
  statements.push_back(*day_total_recap_statement(f, "hari"));
  for (const SqlStatement& s : statements) {
    Query q = db.query_uncached("EXPLAIN QUERY PLAN " + s.sql);
    bind_values(q, s.values);
    std::string plan;
    while (q.step()) plan += q.text(3) + "\n";
    EXPECT_NE(plan.find("SEARCH h USING INDEX sqlite_autoindex_penjualan_harian_1 (hari>? AND hari<?)"),
              std::string::npos)
        << plan << s.sql;
    EXPECT_EQ(plan.find("SCAN pd"), std::string::npos) << plan;
    EXPECT_EQ(plan.find("SCAN pj"), std::string::npos) << plan;
  }
}

// A filter by cashier, member or lines keeps the statements on the records.
TEST(DayTotalsScope, OnlyAPeriodWithoutOtherConditionsReadsThem) {
  LaporanFilter f;
  f.date_start = "2025-03-01";
  f.date_end = "2025-03-31";
  EXPECT_TRUE(reads_day_totals(f));
  std::vector<std::function<void(LaporanFilter&)>> conditions = {
      [](LaporanFilter& x) { x.id_user = 2; },     [](LaporanFilter& x) { x.id_member = 3; },
      [](LaporanFilter& x) { x.id_kategori = 1; }, [](LaporanFilter& x) { x.id_produk = 1; },
      [](LaporanFilter& x) { x.id_satuan = 1; },   [](LaporanFilter& x) { x.hanya_bonus = true; },
  };
  for (const auto& add : conditions) {
    LaporanFilter g = f;
    add(g);
    EXPECT_FALSE(reads_day_totals(g));
    EXPECT_FALSE(day_total_summary_statements(g, true));
    EXPECT_FALSE(day_total_recap_statement(g, "hari"));
  }
  LaporanFilter status = f;
  status.status = "void";
  EXPECT_TRUE(reads_day_totals(status)) << "the summary and recap ignore the list's status";
  EXPECT_FALSE(day_total_recap_statement(f, "kasir"));
}

}  // namespace
}  // namespace orven::db
