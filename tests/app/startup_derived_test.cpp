// No derived figure stops the start: a file whose kept day total is no whole
// number (its records sum past 64 bits) starts through the real program, that
// day's totals stay held, and the reports answer from the records.

#include <gtest/gtest.h>

#include <limits>

#include "db/store/database.h"
#include "test_support/own_path.h"
#include "test_support/program.h"
#include "test_support/report_fixture.h"
#include "test_support/temp_dir.h"

namespace orven::test {
namespace {

constexpr std::int64_t kMaxInt64 = std::numeric_limits<std::int64_t>::max();

TEST(StartUpWithDerivedData, AFileWhoseDayTotalIsNoWholeNumberStartsAndItsReportsAnswer) {
  TempDir dir;
  std::filesystem::path data = dir / "data";
  ReportTickets tickets;
  {
    Program first(data, free_port());
    tickets = seed_report_program(data);
    // Two lines an earlier build let through: the day's kept cost passes 2^63
    // and is kept as a real number, and the records' own sum overflows.
    db::Db db = db::Db::open(test::own_path(data / "pos.db"));
    db.exec(
        "INSERT INTO penjualan_detail (id_penjualan, id_produk, id_satuan, harga_jual, jumlah, subtotal, "
        "konversi_copy, harga_beli_copy, hpp_fifo, is_bonus) VALUES "
        "('INV-20250303-0001', 1, 1, 0, 1, 0, 1, 3000, 6000000000000000000, 1), "
        "('INV-20250303-0001', 1, 1, 0, 1, 0, 1, 3000, 6000000000000000000, 1)");
    EXPECT_EQ(db.query("SELECT typeof(hpp_fifo) FROM penjualan_harian WHERE hari = '2025-03-03'").first_text(), "real");
  }
  Program again(data, free_port());
  Json march = {{"date_start", "2025-03-01"}, {"date_end", "2025-03-31"}};
  // Every report that sums the day's lines, and where it shows their cost.
  struct Case {
    std::string what;
    std::string command;
    Json args;
    std::vector<std::string> costs;
  };
  const std::vector<Case> cases = {
      {"sales report",
       "db_laporan_penjualan",
       {{"filter", march}, {"groupBy", "hari"}, {"page", 1}, {"limit", 20}},
       {"/ringkasan/hpp"}},
      {"sales report by cashier",
       "db_laporan_penjualan",
       {{"filter", {{"date_start", "2025-03-01"}, {"date_end", "2025-03-31"}, {"id_user", kReportKasir}}},
        {"groupBy", "hari"},
        {"page", 1},
        {"limit", 20}},
       {"/ringkasan/hpp"}},
      {"gross profit by day",
       "db_laporan_laba_kotor",
       {{"filter", march}, {"groupBy", "hari"}, {"bandingkan", false}},
       {"/ringkasan/hpp", "/rows/0/hpp"}},
      {"gross profit by product",
       "db_laporan_laba_kotor",
       {{"filter", march}, {"groupBy", "produk"}, {"bandingkan", false}},
       {"/ringkasan/hpp", "/rows/0/hpp"}},
      {"profit and loss",
       "db_laporan_laba_rugi",
       {{"filter", march}, {"sertakanKerugianStok", false}, {"bandingkan", false}},
       {"/baris/hpp"}},
      {"sales detail by product",
       "db_laporan_penjualan_detail",
       {{"filter", march}, {"mode", "produk"}, {"sortBy", "laba"}, {"sortDir", "desc"}, {"page", 1}, {"limit", 25}},
       {"/ringkasan/total_hpp", "/grup/0/hpp"}},
      {"FIFO cost report",
       "db_laporan_fifo",
       {{"dateStart", "2025-03-01"}, {"dateEnd", "2025-03-31"}},
       {"/ringkasan/hpp_fifo", "/produk/0/hpp_fifo"}},
  };
  for (const Case& c : cases) {
    Json args = c.args;
    args["actorId"] = kReportAdmin;
    Answer a = again.call(c.command, args.dump(), tickets.admin);
    ASSERT_EQ(a.status, 200) << c.what << ": " << a.body;
    // The cost summed from the records, saturated as the money rules say.
    for (const std::string& at : c.costs) {
      EXPECT_EQ(a.body.value(Json::json_pointer(at), Json()), kMaxInt64) << c.what << " " << at << ": " << a.body;
    }
  }
  Answer dashboard =
      again.call("get_dashboard", Json{{"userId", kReportAdmin}, {"userName", "Admin"}, {"month", "2025-03"}}.dump(),
                 tickets.admin);
  EXPECT_EQ(dashboard.status, 200) << dashboard.body;
  db::Db db = db::Db::open(test::own_path(data / "pos.db"));
  // That day alone is held; every other day keeps its totals and its bound.
  EXPECT_EQ(db.query("SELECT COUNT(*) FROM penjualan_harian_tahan").single_int64(), 0);
  EXPECT_EQ(db.query("SELECT group_concat(hari || '|' || tepi) FROM penjualan_harian_tahan_hari").first_text(),
            "2025-03-03|0");
}

}  // namespace
}  // namespace orven::test
