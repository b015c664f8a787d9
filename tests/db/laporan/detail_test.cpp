/*
 * Runs two report commands, the line-by-line sales detail and the gross profit summary, on seeded
 * sales and compares the returned Json with exact figures. The helpers build the argument object
 * and pass it to run(); detail() unwraps a successful answer, while detail_as() and laba_kotor()
 * hand back the Result so that refusals can be read too. Most expectations rest on the same four
 * lines: a February sale of 10000, a void one of 5000, and a March sale with a carton line of
 * 42000 and a free piece. Tests that need other data change the database before they call the
 * report.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "db/laporan/laporan_fixture.h"

namespace orven::test {
namespace {

class LaporanDetail : public LaporanTest {
 protected:
  // Returns the raw Result, so a test can choose the actor and look at the error text.
  Result<Json> detail_as(std::int64_t actor, const Json& filter, const std::string& mode, const std::string& sort_by,
                         const std::string& sort_dir, std::int64_t page = 1, std::int64_t limit = 25) {
    return run("db_laporan_penjualan_detail", {{"actorId", actor},
                                               {"filter", filter},
                                               {"mode", mode},
                                               {"sortBy", sort_by},
                                               {"sortDir", sort_dir},
                                               {"page", page},
                                               {"limit", limit}});
  }
  // Calls detail_as() as the admin. A refusal is recorded with EXPECT_TRUE, because ASSERT_TRUE
  // cannot be used in a function that returns a value; the test then goes on with a null Json.
  Json detail(const Json& filter, const std::string& mode = "baris", const std::string& sort_by = "waktu",
              const std::string& sort_dir = "asc", std::int64_t page = 1, std::int64_t limit = 25) {
    auto r = detail_as(kReportAdmin, filter, mode, sort_by, sort_dir, page, limit);
    EXPECT_TRUE(r) << (r ? "" : r.error());
    return r ? *r : Json();
  }
  // The subtotals of the listed lines, in list order.
  static std::vector<std::int64_t> subtotals(const Json& report) {
    std::vector<std::int64_t> out;
    for (const Json& b : report["baris"]) out.push_back(b["subtotal"].get<std::int64_t>());
    return out;
  }
  Result<Json> laba_kotor(const Json& filter, const std::string& group_by, bool bandingkan,
                          std::int64_t actor = kReportAdmin) {
    return run("db_laporan_laba_kotor",
               {{"actorId", actor}, {"filter", filter}, {"groupBy", group_by}, {"bandingkan", bandingkan}});
  }
  // No status is given here, which leaves void sales out: February holds two sales, but the report
  // on this filter counts one line.
  Json feb_ = laporan_filter("2025-02-01", "2025-02-28");
  Json feb_mar_all_ = laporan_filter("2025-02-01", "2025-03-31", {{"status", "semua"}});
};

TEST_F(LaporanDetail, FebruaryLinesSumUpWithThePointDiscountOfTheirSales) {
  Json r = detail(feb_);
  // Comparing the dumped text pins the key order as well as the values. Gross profit is 10000 -
  // 5000 - 500 = 4500: the point discount belongs to the sale, so it is taken off the total and
  // not off the profit of a line.
  EXPECT_EQ(r["ringkasan"].dump(), R"({"total_qty_dasar":2,"total_penjualan":10000,"total_hpp":5000,"total_laba":5000,)"
                                   R"("potongan_point":500,"laba_kotor":4500})");
  EXPECT_EQ(r["total"], 1);
  EXPECT_EQ(r["hpp_estimasi_count"], 0);
  EXPECT_EQ(r["grup"], Json::array());
  ASSERT_EQ(r["baris"].size(), 1u);
  EXPECT_EQ(r["baris"][0].dump(),
            R"({"created_at":"2025-02-03 10:00:00","id_penjualan":"INV-20250203-0001","status":"selesai",)"
            R"("nama_kasir":"Admin","nama_member":null,"kode_produk":"P1","nama_produk":"Kopi",)"
            R"("nama_kategori":"Minuman","nama_satuan":"PCS","jumlah":2,"qty_dasar":2,"harga_jual":5000,)"
            R"("subtotal":10000,"harga_beli":2500,"hpp":5000,"laba":5000,"is_bonus":false,"hpp_estimasi":false})");

  // A grouping mode fills "grup" and leaves "baris" empty, and "total" then counts groups. The
  // margin is 5000 / 10000 = 50.0 percent.
  Json produk = detail(feb_, "produk", "laba", "desc");
  EXPECT_EQ(produk["baris"], Json::array());
  EXPECT_EQ(produk["total"], 1);
  EXPECT_EQ(produk["grup"].dump(),
            "[{\"label\":\"P1 \xE2\x80\x94 Kopi\",\"kategori\":\"Minuman\",\"qty_dasar\":2,\"penjualan\":10000,"
            "\"hpp\":5000,\"laba\":5000,\"margin\":50.0,\"rugi\":false,\"bawah_modal\":false}]");
  Json kategori = detail(feb_, "kategori", "label", "asc");
  EXPECT_EQ(kategori["grup"][0]["label"], "Minuman");
  // Grouped by category, the label already is the category, so the separate field stays null. The
  // summary is the same in each mode.
  EXPECT_EQ(kategori["grup"][0]["kategori"], nullptr);
  EXPECT_EQ(kategori["ringkasan"], r["ringkasan"]);
}

TEST_F(LaporanDetail, BaseQuantitiesUseTheConversionOfTheSaleNotToday) {
  Json r = detail(laporan_filter("2025-03-01", "2025-03-31"));
  ASSERT_EQ(r["baris"].size(), 2u);
  // One carton counts as 10 base pieces, so its cost is 10 x 2500 = 25000 and its profit 42000 -
  // 25000 = 17000. The free piece earns nothing but still costs 2500, hence the negative profit
  // below, and it adds to the total quantity: 10 + 1 = 11.
  const Json& dus = r["baris"][0];
  EXPECT_EQ(dus["nama_satuan"], "DUS");
  EXPECT_EQ(dus["qty_dasar"], 10);
  EXPECT_EQ(dus["hpp"], 25000);  // FIFO cost wins over the missing snapshot
  EXPECT_EQ(dus["laba"], 17000);
  const Json& bonus = r["baris"][1];
  EXPECT_EQ(bonus["qty_dasar"], 1);
  EXPECT_EQ(bonus["is_bonus"], true);
  EXPECT_EQ(bonus["laba"], -2500);
  EXPECT_EQ(r["ringkasan"]["total_qty_dasar"], 11);
  EXPECT_EQ(r["ringkasan"]["potongan_point"], 0);

  // A line filter leaves the sale-level point discount out.
  Json only_pcs = detail(laporan_filter("2025-02-01", "2025-02-28", {{"id_satuan", 1}}));
  EXPECT_EQ(only_pcs["ringkasan"]["potongan_point"], 0);
  // 10000 - 5000, without the 500 points that the unfiltered February report takes off.
  EXPECT_EQ(only_pcs["ringkasan"]["laba_kotor"], 5000);
}

// An unknown key such as "penjualan" falls back to time order. The direction ignores case, but
// only "asc" ascends: "ascending", "up" and the empty string all sort downwards. "qty" compares
// the quantity as sold, not the base quantity, so the carton ties at 1 with the void line and the
// free piece, and the tie is settled by line id.
TEST_F(LaporanDetail, SortKeysDirectionsAndStatusChooseTheLineOrder) {
  struct Case {
    std::string sort_by, sort_dir;
    std::vector<std::int64_t> expected;
  };
  // Lines: S1 10000 (qty 2), S2 void 5000, S3 DUS 42000, S3 bonus 0; equal keys
  // follow the line id in the same direction.
  const Case cases[] = {
      {"waktu", "asc", {10000, 5000, 42000, 0}},     {"waktu", "desc", {0, 42000, 5000, 10000}},
      {"penjualan", "ASC", {10000, 5000, 42000, 0}}, {"subtotal", "desc", {42000, 10000, 5000, 0}},
      {"subtotal", "Asc", {0, 5000, 10000, 42000}},  {"subtotal", "ascending", {42000, 10000, 5000, 0}},
      {"subtotal", "", {42000, 10000, 5000, 0}},     {"subtotal", "up", {42000, 10000, 5000, 0}},
      {"qty", "desc", {10000, 0, 42000, 5000}},      {"qty", "asc", {5000, 42000, 0, 10000}},
      {"laba", "desc", {42000, 10000, 5000, 0}},     {"produk", "asc", {10000, 5000, 42000, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(subtotals(detail(feb_mar_all_, "baris", c.sort_by, c.sort_dir)), c.expected)
        << c.sort_by << " " << c.sort_dir;
  }
  // "hari" and "" are no groupings: the lines are listed.
  for (const char* mode : {"hari", "", "Produk"}) {
    // Unlike the sort direction, the mode is case-sensitive: "Produk" does not group.
    EXPECT_EQ(subtotals(detail(feb_mar_all_, mode, "subtotal", "desc")),
              (std::vector<std::int64_t>{42000, 10000, 5000, 0}))
        << mode;
  }
  // The status picks the listed lines; the summary keeps the live sales.
  Json voids = detail(laporan_filter("2025-02-01", "2025-03-31", {{"status", "void"}}));
  EXPECT_EQ(subtotals(voids), (std::vector<std::int64_t>{5000}));
  EXPECT_EQ(voids["total"], 1);
  // 10000 + 42000 + 0, although the one listed line is the void sale of 5000.
  EXPECT_EQ(voids["ringkasan"]["total_penjualan"], 52000);
  EXPECT_EQ(detail(laporan_filter("2025-02-01", "2025-03-31"))["total"], 3);
}

TEST_F(LaporanDetail, AProfitSortUnderSnapshotsCountsAMissingSnapshotAsNoCost) {
  db_.exec("UPDATE sync_metadata SET value = 'snapshot' WHERE key = 'cfg.metode_hpp'");
  // Raises today's price of the carton unit well above its selling price of 42000, so that the
  // cost used for sorting and the cost shown lead to different profits.
  db_.exec("UPDATE data_produk_satuan SET harga_beli = 50000 WHERE id_satuan = 2");
  Json r = detail(feb_mar_all_, "baris", "laba", "desc");
  // The carton line has no snapshot, so it sorts with a profit of 42000 - 0 and comes first.
  // Sorted by the profit shown, -8000, it would not lead a descending list.
  EXPECT_EQ(subtotals(r), (std::vector<std::int64_t>{42000, 10000, 5000, 0}));
  // Shown at today's buying price of the unit, a loss.
  EXPECT_EQ(r["baris"][0]["hpp"], 50000);
  EXPECT_EQ(r["baris"][0]["laba"], -8000);
}

TEST_F(LaporanDetail, PagingIsClampedAndCountsEveryLine) {
  struct Case {
    std::int64_t page, limit;
    std::vector<std::int64_t> expected;
  };
  // Limits below 1 become 1 and pages below 1 become 1. Page 2 with a limit of 3 skips three lines
  // and leaves the last, the free piece. The total stays 4 whatever page is asked for.
  const Case cases[] = {
      {1, 0, {10000}},
      {1, -5, {10000}},
      {2, 1, {5000}},
      {0, 2, {10000, 5000}},
      {-3, 2, {10000, 5000}},
      {2, 3, {0}},
      {1, 1000, {10000, 5000, 42000, 0}},
  };
  for (const Case& c : cases) {
    Json r = detail(feb_mar_all_, "baris", "waktu", "asc", c.page, c.limit);
    EXPECT_EQ(subtotals(r), c.expected) << c.page << " " << c.limit;
    EXPECT_EQ(r["total"], 4);
  }
}

TEST_F(LaporanDetail, MarginsRoundHalvesAwayFromZero) {
  // The sales fall on two different days so that grouping by day gives each its own row and
  // margin.
  insert_sale(db_, {"INV-20250401-0001", "2025-04-01 10:00:00", 1, 1, 16});
  insert_sale(db_, {"INV-20250402-0001", "2025-04-02 10:00:00", 1, 1, 16});
  db_.exec(R"SQL(
INSERT INTO penjualan_detail (id_penjualan, id_produk, id_satuan, harga_jual, jumlah, subtotal, konversi_copy,
                              harga_beli_copy, hpp_fifo) VALUES
  ('INV-20250401-0001', 1, 1, 16, 1, 16, 1, 15, 15),
  ('INV-20250402-0001', 1, 1, 16, 1, 16, 1, 17, 17);
)SQL");
  auto r = laba_kotor(laporan_filter("2025-04-01", "2025-04-30"), "hari", false);
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ((*r)["rows"].size(), 2u);
  // A profit of 1 on 16 is exactly 6.25 percent, and the loss on the next day is -6.25. Rounding
  // halves to even would give 6.2 and -6.2, and rounding halves up would turn the loss into -6.2.
  EXPECT_EQ((*r)["rows"][0]["margin"], 6.3);
  EXPECT_EQ((*r)["rows"][0]["bawah_modal"], false);
  EXPECT_EQ((*r)["rows"][1]["margin"], -6.3);
  EXPECT_EQ((*r)["rows"][1]["rugi"], true);
  EXPECT_EQ((*r)["rows"][1]["bawah_modal"], true);  // sold at 16 below its buying price 17
}

TEST_F(LaporanDetail, GrossProfitByDayComparesWithThePeriodBefore) {
  // None of these is an exact grouping name, and each gives the rows by day.
  for (const char* group : {"HARI", "minggu", ""}) {
    auto r = laba_kotor(feb_, group, true);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["rows"].dump(),
              R"([{"label":"2025-02-03","kategori":null,"qty_dasar":2,"penjualan":10000,"hpp":5000,"laba":5000,)"
              R"("margin":50.0,"rugi":false,"bawah_modal":false}])")
        << group;
    // The period before February has no sales, so the comparison is a summary of zeros. Without
    // "bandingkan" the field is null instead, which lets a caller tell an empty period from no
    // comparison.
    EXPECT_EQ((*r)["pembanding"], db::to_json(db::RingkasanPenjualan{}));
    // This summary does not add up the rows, whose profit is 5000. It agrees with the profit and
    // loss export for the same month: 5000 gross - 500 points - 2000 cost.
    EXPECT_EQ((*r)["ringkasan"]["laba_kotor"], 2500);
    EXPECT_EQ((*r)["hpp_estimasi_count"], (*r)["ringkasan"]["hpp_estimasi_count"]);
  }
  auto plain = laba_kotor(feb_, "hari", false);
  ASSERT_TRUE(plain);
  EXPECT_EQ((*plain)["pembanding"], nullptr);
  // Groups keep the live sales whatever the status.
  auto produk = laba_kotor(laporan_filter("2025-02-01", "2025-03-31", {{"status", "void"}}), "produk", false);
  ASSERT_TRUE(produk);
  ASSERT_EQ((*produk)["rows"].size(), 1u);
  // 10000 + 42000 + 0: the void sale is not in the group even though the filter asks for void
  // sales.
  EXPECT_EQ((*produk)["rows"][0]["penjualan"], 52000);
}

TEST_F(LaporanDetail, RefusalsComeBeforeAnyRead) {
  EXPECT_EQ(detail_as(kReportKasir, feb_, "baris", "waktu", "asc").error(), "Aksi ini hanya untuk Admin");
  // The admin role alone is not enough; an inactive account gets the same message as a cashier.
  EXPECT_EQ(detail_as(kReportInactiveAdmin, feb_, "baris", "waktu", "asc").error(), "Aksi ini hanya untuk Admin");
  // The date has the right form but is not in the calendar, so a check of the pattern alone would
  // let it pass.
  EXPECT_EQ(detail_as(kReportAdmin, laporan_filter("2025-02-30", "2025-03-01"), "baris", "waktu", "asc").error(),
            "Tanggal awal tidak valid");
  EXPECT_EQ(laba_kotor(feb_, "hari", true, kReportKasir).error(), "Aksi ini hanya untuk Admin");
  EXPECT_EQ(laba_kotor(laporan_filter("2025-03-01", "2025-02-01"), "hari", true).error(),
            "Tanggal awal melebihi tanggal akhir");
}

}  // namespace
}  // namespace orven::test
