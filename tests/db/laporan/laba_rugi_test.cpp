/*
 * Runs the profit and loss command on the fixture's shop and checks its statement: sales down to
 * net profit, expenses grouped by category, an optional stock loss and an optional comparison
 * period. Each test builds a date filter, sends it through one helper that names the command, and
 * compares the returned JSON with figures worked out by hand. Expenses a test adds come on top of
 * those the fixture already holds, so the expected totals include both.
 */
#include <gtest/gtest.h>

#include "db/laporan/laporan_fixture.h"

namespace orven::test {
namespace {

class LaporanLabaRugi : public LaporanTest {
 protected:
  Result<Json> laba_rugi(const Json& filter, bool stok, bool bandingkan = false, std::int64_t actor = kReportAdmin) {
    return run("db_laporan_laba_rugi",
               {{"actorId", actor}, {"filter", filter}, {"sertakanKerugianStok", stok}, {"bandingkan", bandingkan}});
  }
  // A refused command fails the test with its error text and gives back an empty Json, so the
  // checks after it still run.
  Json baris(const Json& filter, bool stok) {
    auto r = laba_rugi(filter, stok);
    EXPECT_TRUE(r) << (r ? "" : r.error());
    return r ? (*r)["baris"] : Json();
  }
  Json feb_ = laporan_filter("2025-02-01", "2025-02-28");
};

TEST_F(LaporanLabaRugi, FebruaryWithAndWithoutTheStockLoss) {
  // Gross profit is 4500 - 2000 = 2500, and net profit 2500 - 1000 - 9000 = -7500. Margins are
  // percentages of net sales to one decimal: 2500 / 4500 gives 55.6 and -7500 / 4500 gives -166.7.
  Json with = baris(feb_, true);
  EXPECT_EQ(with.dump(),
            R"({"penjualan_kotor":5000,"diskon_promo":0,"potongan_point":500,"penjualan_bersih":4500,"hpp":2000,)"
            R"("laba_kotor":2500,"biaya_per_kategori":[{"kategori":"Sewa","total":1000}],"total_biaya":1000,)"
            R"("kerugian_stok":9000,"laba_bersih":-7500,"margin_kotor":55.6,"margin_bersih":-166.7,)"
            R"("hpp_estimasi_count":0,"konsisten":true})");
  // Leaving the stock loss out sets it to 0 and lifts net profit to 2500 - 1000 = 1500, a margin
  // of 33.3.
  Json without = baris(feb_, false);
  EXPECT_EQ(without["kerugian_stok"], 0);
  EXPECT_EQ(without["laba_bersih"], 1500);
  EXPECT_EQ(without["margin_bersih"], 33.3);
}

TEST_F(LaporanLabaRugi, BlankCategoriesAreOneRowAndOnlyActiveExpensesOfThePeriodCount) {
  // The empty and the all-blank category join "Lain-lain": 100 + 200 + 300 = 600.
  expense("2025-02-10", "", 100);
  expense("2025-02-11", "   ", 200);
  expense("2025-02-12", "Lain-lain", 300);
  expense("2025-02-13", "Sewa", 50);
  // Category names are matched by case, so this stays apart from "Sewa", which reaches 1000 + 50 =
  // 1050.
  expense("2025-02-14", "sewa", 7);
  expense("2025-02-28", "Gaji", 2000);
  expense("2025-03-01", "Gaji", 99999);          // the day after the period
  expense("2025-02-15", "Gaji", 88888, "void");  // voided
  Json b = baris(feb_, false);
  EXPECT_EQ(b["biaya_per_kategori"].dump(), R"([{"kategori":"Gaji","total":2000},{"kategori":"Sewa","total":1050},)"
                                            R"({"kategori":"Lain-lain","total":600},{"kategori":"sewa","total":7}])");
  EXPECT_EQ(b["total_biaya"], 3657);
  EXPECT_EQ(b["laba_bersih"], 2500 - 3657);
}

TEST_F(LaporanLabaRugi, LineFiltersDoNotNarrowTheStatementAndTheComparisonIsEchoed) {
  Json filtered = laporan_filter("2025-02-01", "2025-02-28", {{"id_produk", 99}, {"hanya_bonus", true}});
  EXPECT_EQ(baris(filtered, true), baris(feb_, true));

  auto r = laba_rugi(laporan_filter(" 2025-02-01 ", "2025-02-28"), true, true);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ((*r)["date_start"], " 2025-02-01 ");
  EXPECT_EQ((*r)["date_end"], "2025-02-28");
  // The comparison period has the same length and ends the day before the start: February's 28
  // days give 4 to 31 January.
  EXPECT_EQ((*r)["pembanding_start"], "2025-01-04");
  EXPECT_EQ((*r)["pembanding_end"], "2025-01-31");
  EXPECT_EQ((*r)["pembanding"]["laba_bersih"], 0);
  // Blanks around a date do not widen the expenses beyond the period.
  EXPECT_EQ((*r)["baris"]["total_biaya"], 1000);

  auto plain = laba_rugi(feb_, false, false);
  ASSERT_TRUE(plain);
  EXPECT_EQ((*plain)["pembanding"], nullptr);
  EXPECT_EQ((*plain)["pembanding_start"], nullptr);
  EXPECT_EQ((*plain)["pembanding_end"], nullptr);
}

// January has no sales: its net profit is minus its own expenses, whatever
// blanks surround the dates, never those of the days before or after it.
TEST_F(LaporanLabaRugi, BlanksAroundEitherDateKeepTheExpensesToThePeriod) {
  seed_january_expenses();
  for (auto [start, end] : {std::pair{"2025-01-01", "2025-01-31"}, std::pair{" 2025-01-01", "2025-01-31"},
                            std::pair{"2025-01-01 ", "2025-01-31"}, std::pair{"2025-01-01", " 2025-01-31"},
                            std::pair{"2025-01-01", "2025-01-31 "}, std::pair{"\t2025-01-01 ", " 2025-01-31\n"}}) {
    Json b = baris(laporan_filter(start, end), false);
    EXPECT_EQ(b["biaya_per_kategori"].dump(),
              R"([{"kategori":"Gaji","total":100000},{"kategori":"Listrik","total":23800}])")
        << "'" << start << "' .. '" << end << "'";
    EXPECT_EQ(b["total_biaya"], 123800) << "'" << start << "' .. '" << end << "'";
    EXPECT_EQ(b["laba_bersih"], -123800) << "'" << start << "' .. '" << end << "'";
  }
}

TEST_F(LaporanLabaRugi, NoSalesWithExpensesGivesALossAndMarginZero) {
  expense("2024-06-05", "Listrik / Air / Internet", 400);
  Json b = baris(laporan_filter("2024-06-01", "2024-06-30"), true);
  EXPECT_EQ(b["laba_bersih"], -400);
  // With net sales of zero there is nothing to divide by, and the margin is 0 rather than an
  // error.
  EXPECT_EQ(b["margin_bersih"], 0.0);
}

TEST_F(LaporanLabaRugi, RefusalsComeBeforeAnyRead) {
  EXPECT_EQ(laba_rugi(feb_, true, false, kReportKasir).error(), "Aksi ini hanya untuk Admin");
  // Both ends count and 2024 is a leap year, so this range is 367 days, one over the limit.
  EXPECT_EQ(laba_rugi(laporan_filter("2024-01-01", "2025-01-01"), true).error(), "Rentang maksimal 366 hari");
  EXPECT_EQ(laba_rugi(laporan_filter("2024-01-01", "2024-13-01"), true).error(), "Tanggal akhir tidak valid");
}

}  // namespace
}  // namespace orven::test
