// Every report statement is driven by the range on the sale's or return's
// timestamp, whatever the filter: a report costs by its period, not by the
// years stored. The file carries planner statistics, as a shop's file does.

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "db/laporan.h"
#include "test_support/test_db.h"

namespace orven::db {
namespace {

// Puts EXPLAIN QUERY PLAN before the statement, so SQLite plans it without running it and the
// tables need no matching rows. The statistics must be in place before the query is prepared,
// since the planner reads them then. The values bound are the statement's own, and column 3 of
// each plan row is its readable text.
std::vector<std::string> plan_of(Db& db, const SqlStatement& s) {
  test::carry_planner_statistics(db);
  Query q = db.query_uncached("EXPLAIN QUERY PLAN " + s.sql);
  bind_values(q, s.values);
  std::vector<std::string> lines;
  while (q.step()) lines.push_back(q.text(3));
  return lines;
}

// A scan of a dated table (an index scan too), or a search of one by user,
// member or product.
bool unbounded(const std::string& line) {
  // The word boundary after the names keeps a short alias from matching a longer table name: "SCAN
  // k" is caught, "SCAN kategori" is not. A line such as "SEARCH pj USING INDEX" does not begin
  // with SCAN and passes this pattern.
  static const std::regex scan(
      R"(^SCAN (pj|pd|r|rd|k|penjualan|penjualan_detail|retur_penjualan|retur_penjualan_detail|stok_batch_keluar)\b)");
  // This pattern is not tied to SCAN, so a SEARCH that goes through one of these indexes counts as
  // unbounded too.
  static const std::regex by_owner(R"(idx_penjualan_user|idx_penjualan_member|idx_penjualan_detail_produk)");
  return std::regex_search(line, scan) || std::regex_search(line, by_owner);
}

TEST(LaporanPlan, EveryStatementWalksThePeriodWhateverTheFilter) {
  test::TestDb t;
  LaporanFilter base;
  base.date_start = "2025-03-01";
  base.date_end = "2025-03-31";
  std::vector<std::pair<std::string, LaporanFilter>> filters;
  // Each filter starts from a fresh copy of the March range, so a change made for one does not
  // leak into the next.
  auto add = [&](std::string name, auto change) {
    LaporanFilter f = base;
    change(f);
    filters.emplace_back(std::move(name), f);
  };
  add("none", [](LaporanFilter&) {});
  add("cashier", [](LaporanFilter& f) { f.id_user = 2; });
  add("member", [](LaporanFilter& f) { f.id_member = 7; });
  add("category", [](LaporanFilter& f) { f.id_kategori = 1; });
  add("product", [](LaporanFilter& f) { f.id_produk = 1; });
  add("unit", [](LaporanFilter& f) { f.id_satuan = 2; });
  add("bonus", [](LaporanFilter& f) { f.hanya_bonus = true; });
  add("all of them", [](LaporanFilter& f) {
    f.id_user = 2;
    f.id_member = 7;
    f.id_kategori = 1;
    f.id_produk = 1;
    f.id_satuan = 2;
  });
  // Eight filters stand above and these three turns add two each, so the statements are built for
  // 14 filters.
  for (const char* status : {"selesai", "void", "semua"}) {
    add(fmt::format("status {}", status), [&](LaporanFilter& f) { f.status = status; });
    add(fmt::format("product, status {}", status), [&](LaporanFilter& f) {
      f.status = status;
      f.id_produk = 1;
    });
  }

  std::size_t checked = 0;
  for (const auto& [name, f] : filters) {
    std::vector<std::pair<std::string, SqlStatement>> statements;
    for (bool fifo : {false, true}) {
      SummaryStatements s = summary_statements(f, fifo);
      statements.emplace_back("summary sales", s.sales);
      // The lines and returns statements are optional, so they are planned only when the filter
      // yields them.
      if (s.lines) statements.emplace_back("summary lines", *s.lines);
      if (s.returns) statements.emplace_back("summary returns", *s.returns);
      statements.emplace_back("summary voids", s.voids);
    }
    for (const char* group : {"hari", "bulan", "kasir", "member"}) {
      statements.emplace_back(std::string("recap ") + group, *sales_recap_statement(f, group));
    }
    statements.emplace_back("count", sales_count_statement(f));
    statements.emplace_back("page", sales_list_statement(f, report_paging(3, 20)));
    statements.emplace_back("export", sales_list_statement(f, std::nullopt));
    for (const SqlStatement& s : fifo_report_statements(f.date_start, f.date_end)) {
      statements.emplace_back("fifo", s);
    }
    for (bool fifo : {false, true}) {
      // Several sort keys are tried because ORDER BY can sway the planner: it may walk an index
      // that already yields the wanted order and give up the date range for it.
      for (const char* sort : {"waktu", "qty", "laba", "produk", "subtotal"}) {
        std::string order = detail_sort_expr("baris", sort, fifo) + " DESC, pd.id_penjualan_detail DESC";
        DetailStatements d = detail_statements(f, order, fifo, report_paging(2, 25));
        statements.emplace_back("detail summary", d.summary);
        if (d.points) statements.emplace_back("detail points", *d.points);
        statements.emplace_back("detail count", d.count);
        statements.emplace_back(fmt::format("detail page by {}", sort), d.page);
      }
      statements.emplace_back("detail export", detail_statements(f, "pj.created_at ASC", fifo, std::nullopt).page);
      for (const char* mode : {"produk", "kategori", "hari"}) {
        for (const char* sort : {"qty", "label", "penjualan", "laba"}) {
          GroupedStatements g =
              grouped_lines_statements(f, mode, detail_sort_expr(mode, sort, fifo) + " DESC", fifo, 25, 25);
          statements.emplace_back(fmt::format("groups count {}", mode), g.count);
          statements.emplace_back(fmt::format("groups {} by {}", mode, sort), g.rows);
        }
      }
    }
    for (const auto& [what, s] : statements) {
      for (const std::string& line : plan_of(t.db(), s)) {
        EXPECT_FALSE(unbounded(line)) << name << ", " << what << ": " << line << "\n" << s.sql;
      }
      ++checked;
    }
  }
  // Without the optional and fifo report statements each filter gives 91: 4 summary, 4 recap, 3
  // list, 32 detail and 48 grouped ones. Over 14 filters that is 1274, so the floor of 1000 keeps
  // the test from passing on loops that built little or nothing.
  EXPECT_GT(checked, 1000u);
}

// The expense statements of a status choice walk the (status, tanggal) index.
TEST(LaporanPlan, ExpensesOfAStatusAreReadThroughTheirDateIndex) {
  test::TestDb t;
  std::vector<SqlStatement> statements = profit_loss_statements("2025-03-01", "2025-03-31");
  for (const char* status : {"selesai", "void"}) {
    for (const char* kategori : {"", "Gaji"}) {
      BiayaStatements b = expense_statements({"2025-03-01", "2025-03-31", kategori, status}, report_paging(2, 20));
      statements.insert(statements.end(), {b.count, b.sum, b.list});
    }
  }
  // Position 1 still belongs to the profit and loss list because the expense statements were
  // appended after it; the erase depends on the order in which that list is returned.
  statements.erase(statements.begin() + 1);  // the stock-loss estimate reads stock movements
  for (const SqlStatement& s : statements) {
    std::vector<std::string> plan = plan_of(t.db(), s);
    // One plan line must show status fixed and tanggal bounded on both sides; a search by status
    // alone reads differently and does not count. SQLite words the covering form differently,
    // hence the two texts.
    bool by_index = std::any_of(plan.begin(), plan.end(), [](const std::string& line) {
      return line.find("USING INDEX idx_pengeluaran_tanggal (status=? AND tanggal>? AND tanggal<?)") !=
                 std::string::npos ||
             line.find("USING COVERING INDEX idx_pengeluaran_tanggal (status=? AND tanggal>? AND tanggal<?)") !=
                 std::string::npos;
    });
    EXPECT_TRUE(by_index) << s.sql << "\n" << fmt::format("{}", fmt::join(plan, "\n"));
  }
}

}  // namespace
}  // namespace orven::db
