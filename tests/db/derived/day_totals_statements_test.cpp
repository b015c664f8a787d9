// The statements of the kept day totals (their triggers, the recount, the
// checks of the bound and the reports that read them) are assembled from
// named parts; the file beside this test holds them expanded, so a change of
// any part shows in review as the whole statements it changes, and an
// unintended one fails here.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "db/derived/sales_by_day.h"
#include "db/laporan.h"

namespace orven::db {
namespace {

std::string section(std::string_view name, std::string_view sql) {
  return "-- " + std::string(name) + "\n" + std::string(sql) + (sql.ends_with('\n') ? "" : "\n") + "\n";
}

std::string expanded_statements() {
  std::string out;
  for (const NamedStatement& s : sales_by_day_statements()) out += section(s.name, s.sql);
  LaporanFilter filter;
  filter.date_start = "2025-01-01";
  filter.date_end = "2025-01-31";
  for (bool fifo : {false, true}) {
    std::optional<SummaryStatements> summary = day_total_summary_statements(filter, fifo);
    EXPECT_TRUE(summary.has_value());
    if (!summary) continue;
    std::string method = fifo ? "fifo" : "harga beli";
    out += section("report summary: sales, " + method, summary->sales.sql);
    if (summary->lines) out += section("report summary: lines, " + method, summary->lines->sql);
    out += section("report summary: voids, " + method, summary->voids.sql);
  }
  for (std::string_view group_by : {"hari", "bulan"}) {
    std::optional<SqlStatement> recap = day_total_recap_statement(filter, group_by);
    EXPECT_TRUE(recap.has_value());
    if (recap) out += section("report recap by " + std::string(group_by), recap->sql);
  }
  return out;
}

TEST(DayTotalsStatements, ExpandToTheReviewedText) {
  std::filesystem::path reviewed =
      std::filesystem::path(ORVEN_TEST_DATA) / "db" / "derived" / "day_totals_statements.sql";
  std::ifstream in(reviewed, std::ios::binary);
  ASSERT_TRUE(in) << reviewed;
  std::stringstream text;
  text << in.rdbuf();
  std::string now = expanded_statements();
  if (now != text.str()) {
    // The statements as built now, to compare with the reviewed file.
    std::ofstream(std::filesystem::temp_directory_path() / "day_totals_statements.sql", std::ios::binary) << now;
  }
  EXPECT_EQ(now, text.str());
}

}  // namespace
}  // namespace orven::db
