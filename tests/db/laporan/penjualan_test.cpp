/*
 * Checks the sales report against the small report fixture: its summary, recap, sale list,
 * filters, paging, refusals and chart recap. Most tests call the penjualan helper, which asks as
 * the Admin and records a failure when refused, and compare the answer with figures worked out
 * from the seeded sales. Tests that expect a refusal call run or run_body, since they need the
 * error text. Some tests add sales or change a setting first, and that must happen before the
 * report is asked.
 */
#include <gtest/gtest.h>

#include "db/laporan/laporan_fixture.h"

namespace orven::test {
namespace {

using Laporan = LaporanTest;

// Keeps the order of the list, so comparing the result checks the sorting as well as the
// selection.
std::vector<std::string> sale_ids(const Json& report) {
  std::vector<std::string> ids;
  for (const Json& row : report["data"]) ids.push_back(row["id_penjualan"]);
  return ids;
}

TEST_F(Laporan, FebruaryByDayHasTheSummaryEveryDayAndTheLiveSale) {
  Json r = penjualan(laporan_filter("2025-02-01", "2025-02-28", {{"status", "selesai"}}));
  // The summary takes the return off the sale: 10,000 sold less 5,000 returned is 5,000 gross,
  // less 500 in points is 4,500 net. Less a cost of 2,000 that leaves 2,500, and 2,500 / 4,500 is
  // 55.6 percent.
  EXPECT_EQ(values(r["ringkasan"]),
            "1, 2, 5000, 0, 500, 4500, 2000, 2500, 55.6, 4500, 0, 1, 5000, 1, 5000, 3000, false, true");
  // The values are compared by position, so the field order is part of what is tested.
  EXPECT_EQ(r["ringkasan"].begin().key(), "jumlah_transaksi");
  ASSERT_EQ(r["rekap"].size(), 28u);
  // Index 2 is the third day of the month. The recap keeps the sale at its full 9,500, without the
  // return that the summary takes off.
  EXPECT_EQ(r["rekap"][2].dump(),
            R"({"label":"2025-02-03","jumlah_transaksi":1,"total_item":2,"penjualan_kotor":10000,"diskon_promo":0,)"
            R"("potongan_point":500,"penjualan_bersih":9500})");
  EXPECT_EQ(r["rekap"][9]["label"], "2025-02-10");
  EXPECT_EQ(r["rekap"][9]["jumlah_transaksi"], 0);  // the void sale stays out of the recap
  EXPECT_EQ(r["total"], 1);
  EXPECT_EQ(r["data"][0].dump(),
            R"({"id_penjualan":"INV-20250203-0001","created_at":"2025-02-03 10:00:00","nama_kasir":"Admin",)"
            R"("nama_member":null,"total_item":2,"penjualan_kotor":10000,"diskon_promo":0,"potongan_point":500,)"
            R"("penjualan_bersih":9500,"status":"selesai"})");
}

// Leaving the status out gives the completed sales, and the summary and recap must not move when
// another status is asked.
TEST_F(Laporan, TheStatusChoosesTheListOnlyNotTheFigures) {
  Json selesai = penjualan(laporan_filter("2025-02-01", "2025-02-28"));
  Json voids = penjualan(laporan_filter("2025-02-01", "2025-02-28", {{"status", "void"}}));
  Json semua = penjualan(laporan_filter("2025-02-01", "2025-02-28", {{"status", "semua"}}));
  EXPECT_EQ(sale_ids(voids), std::vector<std::string>{"INV-20250210-0001"});
  EXPECT_EQ(voids["total"], 1);
  // The later sale comes first.
  EXPECT_EQ(sale_ids(semua), (std::vector<std::string>{"INV-20250210-0001", "INV-20250203-0001"}));
  EXPECT_EQ(semua["total"], 2);
  EXPECT_EQ(voids["ringkasan"], selesai["ringkasan"]);
  EXPECT_EQ(semua["rekap"], selesai["rekap"]);
  // Only the exact word selects the voided sales.
  EXPECT_EQ(sale_ids(penjualan(laporan_filter("2025-02-01", "2025-02-28", {{"status", "Void"}}))),
            std::vector<std::string>{"INV-20250203-0001"});
}

TEST_F(Laporan, TheSnapshotMethodCostsTheSoldUnitAtItsBuyingPrice) {
  // The setting is written straight to its row, before any report is asked.
  db_.exec("UPDATE sync_metadata SET value = 'snapshot' WHERE key = 'cfg.metode_hpp'");
  Json feb = penjualan(laporan_filter("2025-02-01", "2025-02-28"))["ringkasan"];
  EXPECT_EQ(feb["hpp"], 3000);
  // Net sales stay at 4,500 and only the cost moves, from 2,000 to 3,000. The profit is then
  // 1,500, and 1,500 / 4,500 is 33.3 percent.
  EXPECT_EQ(feb["laba_kotor"], 1500);
  EXPECT_EQ(feb["margin_kotor"], 33.3);
  // The DUS line without a snapshot costs the DUS unit's price: not the PCS
  // price, not twelve times it.
  EXPECT_EQ(penjualan(laporan_filter("2025-03-01", "2025-03-31"))["ringkasan"]["hpp"], 39000);
}

TEST_F(Laporan, MarchCountsTheEditedSaleByItsCreationDay) {
  Json march = penjualan(laporan_filter("2025-03-01", "2025-03-31"), "bulan")["ringkasan"];
  EXPECT_EQ(march["hpp"], 27500);
  // Net sales of 42,000 less a cost of 27,500 leave 14,500, which is 34.5 percent of 42,000.
  EXPECT_EQ(march["margin_kotor"], 34.5);
  EXPECT_EQ(march["konsisten"], true);
  Json day = penjualan(laporan_filter("2025-03-20", "2025-03-20"));
  // A report on 20 March alone must find nothing in both the figures and the list.
  EXPECT_EQ(day["ringkasan"]["jumlah_transaksi"], 0);
  EXPECT_EQ(day["total"], 0);
}

TEST_F(Laporan, LineFiltersWorkOnMatchingLinesAndTheirSales) {
  Json bonus = penjualan(laporan_filter("2025-03-01", "2025-03-31", {{"hanya_bonus", true}}))["ringkasan"];
  // The bonus line sells for nothing but costs 2,500, so the profit is negative. With net sales of
  // zero the margin is given as 0.0 rather than a division by zero.
  EXPECT_EQ(values(bonus), "1, 0, 0, 0, 0, 0, 2500, -2500, 0.0, 0, 0, 0, 0, 0, 0, 0, true, true");
  Json dus = penjualan(laporan_filter("2025-03-01", "2025-03-31", {{"id_satuan", 2}}));
  EXPECT_EQ(dus["ringkasan"]["penjualan_bersih"], 42000);
  // The DUS line's 25,000 and the bonus line's 2,500 together make the 27,500 of the unfiltered
  // month.
  EXPECT_EQ(dus["ringkasan"]["hpp"], 25000);
  EXPECT_EQ(dus["ringkasan"]["total_item"], 1);
  EXPECT_EQ(dus["total"], 1);
  // A product filter keeps the return of that product, counted by its lines.
  Json feb = penjualan(laporan_filter("2025-02-01", "2025-02-28", {{"id_produk", 1}, {"id_kategori", 1}}));
  // Here the 500 in points is not charged to the matching line, so net sales are 5,000 rather than
  // 4,500, and 3,000 / 5,000 gives 60.0 percent.
  EXPECT_EQ(values(feb["ringkasan"]),
            "1, 1, 5000, 0, 0, 5000, 2000, 3000, 60.0, 5000, 0, 1, 5000, 1, 5000, 3000, true, true");
  EXPECT_EQ(penjualan(laporan_filter("2025-02-01", "2025-02-28", {{"id_produk", 2}}))["total"], 0);
}

TEST_F(Laporan, CashierAndMemberFiltersAndRecaps) {
  db_.exec("INSERT INTO member (id_member, kode_member, nama) VALUES (7, 'M7', 'Budi')");
  insert_sale(db_, {"INV-20250305-0001", "2025-03-05 12:00:00", 1, 1, 1000, "selesai", 0, 0, 7});
  // Member 99 has no row in the table, which tests a sale whose member cannot be looked up.
  insert_sale(db_, {"INV-20250306-0001", "2025-03-06 12:00:00", 1, 1, 700, "selesai", 0, 0, 99});  // member gone
  Json kasir = penjualan(laporan_filter("2025-03-01", "2025-03-31"), "kasir");
  ASSERT_EQ(kasir["rekap"].size(), 2u);
  EXPECT_EQ(kasir["rekap"][0]["label"], "Kasir");
  EXPECT_EQ(kasir["rekap"][1]["label"], "Admin");
  // The two added sales, 1,000 and 700, are both the Admin's.
  EXPECT_EQ(kasir["rekap"][1]["penjualan_bersih"], 1700);
  Json member = penjualan(laporan_filter("2025-03-01", "2025-03-31"), "member");
  std::vector<std::string> labels;
  for (const Json& row : member["rekap"]) labels.push_back(row["label"]);
  // The sale of the missing member is labelled Umum but keeps a row of its own, so rows are
  // grouped by member id and not by label.
  EXPECT_EQ(labels, (std::vector<std::string>{"Umum", "Budi", "Umum"}));
  Json only = penjualan(laporan_filter("2025-03-01", "2025-03-31", {{"id_member", 7}}), "transaksi");
  EXPECT_EQ(sale_ids(only), std::vector<std::string>{"INV-20250305-0001"});
  EXPECT_EQ(only["data"][0]["nama_member"], "Budi");
  // Grouping by transaksi gives no recap, as the list already shows the sales one by one.
  EXPECT_TRUE(only["rekap"].empty());
  EXPECT_EQ(penjualan(laporan_filter("2025-03-01", "2025-03-31", {{"id_user", 2}}))["ringkasan"]["penjualan_bersih"],
            42000);
}

TEST_F(Laporan, PagingClampsItsLimitAndPage) {
  for (int i = 1; i <= 3; ++i) {
    // The three sales share one timestamp, so their order in the list has to come from the sale
    // number, highest first.
    insert_sale(db_, {"INV-20250401-000" + std::to_string(i), "2025-04-01 10:00:00", 1, 1, 100});
  }
  Json f = laporan_filter("2025-04-01", "2025-04-01");
  // A limit of 0 is raised to 1, and on the next line a page of 0 is read as page 1.
  EXPECT_EQ(sale_ids(penjualan(f, "hari", 1, 0)), std::vector<std::string>{"INV-20250401-0003"});
  EXPECT_EQ(sale_ids(penjualan(f, "hari", 0, 2)), (std::vector<std::string>{"INV-20250401-0003", "INV-20250401-0002"}));
  // With two sales to a page, the second page holds the one left over.
  EXPECT_EQ(sale_ids(penjualan(f, "hari", 2, 2)), std::vector<std::string>{"INV-20250401-0001"});
  EXPECT_EQ(penjualan(f, "hari", 1, 1000)["data"].size(), 3u);
  // The largest 64-bit page number would overflow a plain (page - 1) * limit. The answer must be
  // an empty page that still reports the total of 3.
  Json far = penjualan(f, "hari", 9223372036854775807, 20);
  EXPECT_TRUE(far["data"].empty());
  EXPECT_EQ(far["total"], 3);
}

TEST_F(Laporan, TheReportsRefuseAnyoneButAnActiveAdmin) {
  // A cashier, an Admin who is no longer active, and an id of 0 must get the same refusal from
  // each command.
  for (std::int64_t actor : {kReportKasir, kReportInactiveAdmin, std::int64_t{0}}) {
    Json filter = laporan_filter("2025-02-01", "2025-02-28");
    auto sales = run("db_laporan_penjualan",
                     {{"actorId", actor}, {"filter", filter}, {"groupBy", "hari"}, {"page", 1}, {"limit", 20}});
    auto fifo = run("db_laporan_fifo", {{"actorId", actor}, {"dateStart", "2025-02-01"}, {"dateEnd", "2025-02-28"}});
    auto csv = run("db_export_laporan_csv", {{"actorId", actor},
                                             {"jenis", "lain"},
                                             {"filter", filter},
                                             {"mode", nullptr},
                                             {"sertakanKerugianStok", false},
                                             {"path", (fixture_.dir().path() / "x.csv").string()}});
    // The results are reached through pointers, so the loop does not copy them.
    for (const auto* r : {&sales, &fifo, &csv}) {
      ASSERT_FALSE(*r) << actor;
      EXPECT_EQ(r->error(), "Aksi ini hanya untuk Admin");
    }
  }
}

TEST_F(Laporan, TheDateRulesAnswerTheirMessages) {
  // The range counts both ends: 1 January to 31 December of the leap year 2024 is exactly 366
  // days, and one day more is refused. Spaces around a date are accepted, but missing zeros or
  // other separators are not. When both dates are bad, the start date's message is the one given.
  struct Case {
    const char* start;
    const char* end;
    const char* message;  // empty: accepted
  } cases[] = {
      {"2024-01-01", "2024-12-31", ""},
      {" 2024-05-01 ", "2024-05-01", ""},
      {"2024-01-01", "2025-01-01", "Rentang maksimal 366 hari"},
      {"2025-2-1", "2025-02-28", "Tanggal awal tidak valid"},
      {"2025-02-30", "2025-03-01", "Tanggal awal tidak valid"},
      {"", "2025-03-01", "Tanggal awal tidak valid"},
      {"2025/02/01", "2025-03-01", "Tanggal awal tidak valid"},
      {"2025-02-01", "2025-02-29", "Tanggal akhir tidak valid"},
      {"2025-02-01", "20250228", "Tanggal akhir tidak valid"},
      {"2025-x-01", "nope", "Tanggal awal tidak valid"},
      {"2025-03-02", "2025-03-01", "Tanggal awal melebihi tanggal akhir"},
  };
  // The FIFO report takes its dates as plain arguments and not in a filter, so both are asked to
  // prove that they follow the same rules.
  for (const Case& c : cases) {
    auto r = run("db_laporan_penjualan", {{"actorId", kReportAdmin},
                                          {"filter", laporan_filter(c.start, c.end)},
                                          {"groupBy", "transaksi"},
                                          {"page", 1},
                                          {"limit", 1}});
    auto f = run("db_laporan_fifo", {{"actorId", kReportAdmin}, {"dateStart", c.start}, {"dateEnd", c.end}});
    if (*c.message) {
      // When a bad range is accepted, the empty string is compared with the message and fails, so
      // error() is read only from a refusal.
      EXPECT_EQ(r ? "" : r.error(), c.message) << c.start << " " << c.end;
      EXPECT_EQ(f ? "" : f.error(), c.message) << c.start << " " << c.end;
    } else {
      EXPECT_TRUE(r) << c.start << " " << c.end;
      EXPECT_TRUE(f) << c.start << " " << c.end;
    }
  }
}

TEST_F(Laporan, AFilterKeyGivenTwiceIsRefusedBeforeAnyWork) {
  // Sent as raw text because a Json object holds one value per key and could not carry id_user
  // twice.
  auto r = fixture_.run_body("db_laporan_penjualan",
                             R"({"actorId":2,"filter":{"date_start":"2025-02-01","date_end":"2025-02-28",)"
                             R"("id_user":1,"id_user":2},"groupBy":"hari","page":1,"limit":20})");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "invalid args `filter` for command `db_laporan_penjualan`: duplicate field `id_user`");
  auto missing =
      run("db_laporan_penjualan",
          {{"actorId", 1}, {"filter", {{"date_start", "2025-02-01"}}}, {"groupBy", "hari"}, {"page", 1}, {"limit", 1}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "invalid args `filter` for command `db_laporan_penjualan`: missing field `date_end`");
}

// The screen's one call carries the recap of its chart beside its own page:
// the same answer as the page's call and the chart's call made apart.
TEST_F(Laporan, OneCallCarriesTheChartRecapOfTheTwoCallsItReplaces) {
  struct Case {
    std::string group_by, chart_by;
    Json extra;
  };
  // The pairs include equal groupings, a page grouping without a recap of its own, and filters by
  // cashier and by product, which must apply to the chart as well.
  const std::vector<Case> cases = {
      {"transaksi", "hari", Json::object()},      {"kasir", "bulan", Json::object()},
      {"hari", "hari", Json::object()},           {"member", "hari", {{"id_user", kReportKasir}}},
      {"transaksi", "bulan", {{"id_produk", 1}}}, {"bulan", "kasir", Json::object()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group_by + " charted by " + c.chart_by + " " + c.extra.dump());
    Json filter = laporan_filter("2025-01-15", "2025-03-20", c.extra);
    auto one = run("db_laporan_penjualan", {{"actorId", kReportAdmin},
                                            {"filter", filter},
                                            {"groupBy", c.group_by},
                                            {"page", 1},
                                            {"limit", 20},
                                            {"chartBy", c.chart_by}});
    ASSERT_TRUE(one) << one.error();
    Json page = penjualan(filter, c.group_by, 1, 20);
    // Only the recap of this answer is used, so one row per page is enough.
    Json chart = penjualan(filter, c.chart_by, 1, 1);
    EXPECT_FALSE(page.contains("rekap_grafik")) << "without chartBy the answer is as before";
    Json without_chart = *one;
    without_chart.erase("rekap_grafik");
    // Comparing the dumped text also catches a change in field order.
    EXPECT_EQ(without_chart.dump(), page.dump());
    EXPECT_EQ((*one)["rekap_grafik"].dump(), chart["rekap"].dump());
    // Without this, two empty recaps would count as a match.
    EXPECT_FALSE(chart["rekap"].empty());
  }
}

}  // namespace
}  // namespace orven::test
