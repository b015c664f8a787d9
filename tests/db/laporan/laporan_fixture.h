#pragma once
// Report tests run the commands on the report fixture.

#include <gtest/gtest.h>

#include "db/laporan.h"
#include "test_support/app_fixture.h"
#include "test_support/report_fixture.h"

namespace orven::test {

inline Json laporan_filter(const std::string& start, const std::string& end, Json extra = Json::object()) {
  Json f = {{"date_start", start}, {"date_end", end}};
  for (auto& [k, v] : extra.items()) f[k] = v;
  return f;
}

class LaporanTest : public ::testing::Test {
 protected:
  LaporanTest() : db_(fixture_.open()) { seed_report_fixture(db_); }

  Result<Json> run(const std::string& command, const Json& args) { return fixture_.run(command, args); }

  // The sales report as the Admin; fails the test when refused.
  Json penjualan(const Json& filter, const std::string& group_by = "hari", std::int64_t page = 1,
                 std::int64_t limit = 20) {
    auto r =
        run("db_laporan_penjualan",
            {{"actorId", kReportAdmin}, {"filter", filter}, {"groupBy", group_by}, {"page", page}, {"limit", limit}});
    EXPECT_TRUE(r) << (r ? "" : r.error());
    return r ? *r : Json();
  }

  // The summary as a list of its values in field order.
  static std::string values(const Json& ringkasan) {
    std::string out;
    for (const auto& [k, v] : ringkasan.items()) out += (out.empty() ? "" : ", ") + v.dump();
    return out;
  }

  void expense(const std::string& tanggal, const std::string& kategori, std::int64_t nominal,
               const std::string& status = "aktif") {
    db_.query("INSERT INTO pengeluaran (deskripsi, nominal, tanggal, kategori, status) VALUES ('x', ?1, ?2, ?3, ?4)")
        .bind_all(nominal, tanggal, kategori, status)
        .run();
  }

  // January's expenses, with one on the day before and one on the day after
  // the month; together 123,800.
  void seed_january_expenses() {
    expense("2024-12-31", "Gaji", 50000);
    expense("2025-01-01", "Gaji", 100000);
    expense("2025-01-31", "Listrik", 23800);
    expense("2025-02-01", "Listrik", 7000);
  }

  AppFixture fixture_;
  db::Db db_;
};

}  // namespace orven::test
