// Every report sum of stored money saturates at the 64-bit limit instead of
// stopping the report with the engine's "integer overflow": amounts stored
// within the bound one by one (or by an older program) still add up past it.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "db/derived/sales_by_day.h"
#include "db/laporan/laporan_fixture.h"

namespace orven::test {
namespace {

// The limit is 9,223,372,036,854,775,807, and a saturated sum must equal it exactly, so a sum that
// stops one short of it fails too.
constexpr std::int64_t kSaturated = std::numeric_limits<std::int64_t>::max();

// A reader, what it is asked, and where its answer holds a saturated sum.
struct MoneySumCase {
  // Printed in each failure message, because the checks run in a loop whose line number does not
  // tell one case from another.
  std::string what;
  std::string command;
  Json args;
  // JSON pointers into the answer, such as /ringkasan/retur_total, where a number picks an array
  // element.
  std::vector<std::string> sums;
};

// Each reader answers, asked by the Admin, with every sum named saturated.
template <class Fixture>
void expect_sums_saturated(Fixture& fixture, const std::vector<MoneySumCase>& cases) {
  for (const MoneySumCase& c : cases) {
    // The cases are const, so the actor goes into a copy of the arguments.
    Json args = c.args;
    args["actorId"] = kReportAdmin;
    auto r = fixture.run(c.command, args);
    // ASSERT_TRUE returns from this helper only. The first refused command ends the remaining
    // cases here, while the calling test would run on after the call.
    ASSERT_TRUE(r) << c.what << ": " << r.error();
    for (const std::string& at : c.sums) {
      // A pointer that finds nothing gives a null Json, which is unequal to the limit, so a
      // renamed or dropped field fails the check instead of passing unseen.
      EXPECT_EQ(r->value(Json::json_pointer(at), Json()), kSaturated) << c.what << " " << at << ": " << r->dump();
    }
  }
}

// The using declaration makes the protected run public, because expect_sums_saturated is a free
// template and calls it from outside the class.
class LaporanMoneySums : public LaporanTest {
 public:
  using LaporanTest::run;

 protected:
  LaporanMoneySums() {
    // Each amount of 5,000,000,000,000,000,000 fits in 64 bits, but two make 10^19, past the limit
    // of about 9.22 x 10^18. The stock quantities add up to just 4 x 10^15, so that loss passes
    // the limit only once it is priced, at 2,306 or more a unit. The returns carry the same amount
    // in total_hpp and total_hpp_fifo, so their cost saturates whichever column is read.
    db_.exec(R"SQL(
INSERT INTO pengeluaran (deskripsi, nominal, tanggal, kategori, id_user, status, created_at, updated_at) VALUES
  ('Gaji 1', 5000000000000000000, '2025-02-22', 'Gaji', 1, 'aktif', '2025-02-22 09:00:00', '2025-02-22 09:00:00'),
  ('Gaji 2', 5000000000000000000, '2025-02-22', 'Gaji', 1, 'aktif', '2025-02-22 09:00:00', '2025-02-22 09:00:00');
INSERT INTO stok_keluar (id_produk, id_satuan, qty, sumber, no_referensi, tanggal, created_at, updated_at) VALUES
  (1, 1, 2000000000000000, 'penyesuaian', 'ADJ-1', '2025-02-22 08:00:00', '2025-02-22 08:00:00', '2025-02-22 08:00:00'),
  (1, 1, 2000000000000000, 'penyesuaian', 'ADJ-2', '2025-02-22 08:00:00', '2025-02-22 08:00:00', '2025-02-22 08:00:00');
INSERT INTO retur_penjualan (no_retur, id_penjualan, total_refund, total_hpp, total_hpp_fifo, id_user, status,
                             created_at, updated_at) VALUES
  ('RTR-20250222-0001', 'INV-20250203-0001', 5000000000000000000, 5000000000000000000, 5000000000000000000, 1,
   'selesai', '2025-02-22 11:00:00', '2025-02-22 11:00:00'),
  ('RTR-20250222-0002', 'INV-20250203-0001', 5000000000000000000, 5000000000000000000, 5000000000000000000, 1,
   'selesai', '2025-02-22 11:00:00', '2025-02-22 11:00:00');
)SQL");
  }
};

// The rows of the constructor are dated 22 February, inside each range asked for here. The sales
// report is asked twice, without and with an id_user filter, so that the return sums are checked
// on both ways of asking.
TEST_F(LaporanMoneySums, ExpensesStockLossesAndReturnsPastSixtyFourBitsSaturateInEveryReport) {
  const Json feb = laporan_filter("2025-02-01", "2025-02-28");
  const std::vector<MoneySumCase> cases = {
      {"expense list",
       "db_get_biaya_paginated",
       {{"dateStart", "2025-02-01"},
        {"dateEnd", "2025-02-28"},
        {"kategori", nullptr},
        {"status", "semua"},
        {"page", 1},
        {"limit", 20}},
       {"/total_nominal"}},
      {"profit and loss",
       "db_laporan_laba_rugi",
       {{"filter", feb}, {"sertakanKerugianStok", true}, {"bandingkan", false}},
       {"/baris/biaya_per_kategori/0/total", "/baris/total_biaya", "/baris/kerugian_stok"}},
      {"sales report",
       "db_laporan_penjualan",
       {{"filter", feb}, {"groupBy", "hari"}, {"page", 1}, {"limit", 20}},
       {"/ringkasan/retur_total", "/ringkasan/retur_hpp"}},
      {"sales report by cashier",
       "db_laporan_penjualan",
       {{"filter", laporan_filter("2025-02-01", "2025-02-28", {{"id_user", kReportAdmin}})},
        {"groupBy", "hari"},
        {"page", 1},
        {"limit", 20}},
       {"/ringkasan/retur_total", "/ringkasan/retur_hpp"}},
  };
  // Passing the fixture itself lets the helper run the commands on the database this test has
  // seeded.
  expect_sums_saturated(*this, cases);
}

// Each day's sales stay within the bound, but a period's do not: two days of
// sales whose sum passes 64 bits (kept by an older program, or about a
// thousand full days). Every list, recap and statement that sums a period's
// sale money answers, its sum saturated, where SQLite's SUM stopped it.
class PeriodMoneySums : public LaporanTest {
 protected:
  // The base constructor has already seeded the report fixture, so these two sales come on top of
  // it. They stand on separate days: one day holds 5 x 10^18 and stays exact, and just a sum
  // across both days overflows.
  PeriodMoneySums() {
    insert_sale(db_, {"INV-20250110-0001", "2025-01-10 10:00:00", 1, 1, kHalf});
    insert_sale(db_, {"INV-20250111-0001", "2025-01-11 10:00:00", 1, 1, kHalf});
  }
  // More than half of the limit, which is about 4.61 x 10^18, and still below the whole. One such
  // sale can be stored and two cannot be added, and a smaller value than that half would leave the
  // tests with nothing to saturate.
  static constexpr std::int64_t kHalf = 5'000'000'000'000'000'000;
};

TEST_F(PeriodMoneySums, EverySumOfAPeriodsSalesSaturatesInsteadOfFailing) {
  const Json january = laporan_filter("2025-01-01", "2025-01-31");
  // The same month narrowed to one cashier. The case names below tell the two sources apart: kept
  // day totals without this filter, the sale records with it.
  const Json by_admin = laporan_filter("2025-01-01", "2025-01-31", {{"id_user", kReportAdmin}});
  // Builds the report arguments except for the actor, which the loop adds to each case.
  auto recap = [](const Json& filter, const char* group_by) {
    return Json{{"filter", filter}, {"groupBy", group_by}, {"page", 1}, {"limit", 20}};
  };
  struct Case {
    std::string what;
    std::string command;
    Json args;
    std::vector<std::string> saturated;
    // Pointers whose sums must come out unsaturated, each with its value. The empty default lets
    // the other cases leave the list out.
    std::vector<std::pair<std::string, std::int64_t>> exact = {};
  };
  // The recap by day starts on 1 January, so index 9 is the 10th and index 10 the 11th, each with
  // one sale and an exact sum. The ledger is asked for February, so the January sales can reach it
  // only through its opening balance, saldo_awal.
  const std::vector<Case> cases = {
      {"recap by month, kept day totals",
       "db_laporan_penjualan",
       recap(january, "bulan"),
       {"/rekap/0/penjualan_bersih", "/rekap/0/penjualan_kotor"}},
      {"recap by month, records",
       "db_laporan_penjualan",
       recap(by_admin, "bulan"),
       {"/rekap/0/penjualan_bersih", "/rekap/0/penjualan_kotor"}},
      {"recap by day, kept day totals",
       "db_laporan_penjualan",
       recap(january, "hari"),
       {},
       {{"/rekap/9/penjualan_bersih", kHalf}, {"/rekap/10/penjualan_bersih", kHalf}}},
      {"recap by cashier", "db_laporan_penjualan", recap(january, "kasir"), {"/rekap/0/penjualan_bersih"}},
      {"recap by member", "db_laporan_penjualan", recap(january, "member"), {"/rekap/0/penjualan_bersih"}},
      {"sales history page",
       "db_get_penjualan_paginated",
       {{"dateStart", "2025-01-01"}, {"dateEnd", "2025-01-31"}, {"sortDir", "desc"}, {"page", 1}, {"limit", 20}},
       {"/grand_total"}},
      {"sales history summary",
       "db_get_penjualan_summary",
       {{"dateStart", "2025-01-01"}, {"dateEnd", "2025-01-31"}},
       {"/total_pendapatan"}},
      {"journal page",
       "db_akuntansi_jurnal",
       {{"dateStart", "2025-01-01"}, {"dateEnd", "2025-01-31"}, {"page", 1}, {"limit", 20}},
       {"/total_debit", "/total_kredit"}},
      {"trial balance", "db_akuntansi_neraca_saldo", {{"perTanggal", "2025-01-31"}}, {"/total_debit", "/total_kredit"}},
      {"ledger opening",
       "db_akuntansi_buku_besar",
       {{"kode", "4100"}, {"dateStart", "2025-02-01"}, {"dateEnd", "2025-02-28"}},
       {"/saldo_awal"}},
  };
  for (const Case& c : cases) {
    Json args = c.args;
    args["actorId"] = kReportAdmin;
    auto r = run(c.command, args);
    // A refused command is recorded and skipped, so one run shows each reader that fails. The
    // continue is needed because the checks below dereference r.
    if (!r) {
      ADD_FAILURE() << c.what << ": " << r.error();
      continue;
    }
    for (const std::string& at : c.saturated) {
      // A missing field reads as null and so counts as a failure.
      EXPECT_EQ(r->value(Json::json_pointer(at), Json()), kSaturated) << c.what << " " << at << ": " << r->dump();
    }
    // These guard against saturating too eagerly: a day with a single sale must keep its 5 x
    // 10^18.
    for (const auto& [at, want] : c.exact) {
      EXPECT_EQ(r->value(Json::json_pointer(at), Json()), want) << c.what << " " << at << ": " << r->dump();
    }
  }
}

// The refunds of a period saturate in the returns list as in the reports.
TEST_F(LaporanMoneySums, TheReturnsListTotalSaturates) {
  // Both large returns are dated 22 February, so the list's total covers them though neither is
  // past the limit by itself.
  auto r = run(
      "db_get_retur_paginated",
      {{"actorId", kReportAdmin}, {"dateStart", "2025-02-01"}, {"dateEnd", "2025-02-28"}, {"page", 1}, {"limit", 20}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ((*r)["total_refund"], kSaturated) << r->dump();
}

// The dashboard's figures are floating point: the month's revenue is the
// sum, past 64 bits, rather than a failed dashboard.
TEST_F(PeriodMoneySums, TheDashboardAddsAPeriodPastSixtyFourBits) {
  // This command is given the user as userId and userName, where the other commands in these tests
  // take an actorId.
  auto r = run("get_dashboard", {{"userId", kReportAdmin}, {"userName", "Admin"}, {"month", "2025-01"}});
  ASSERT_TRUE(r) << r.error();
  // The cast comes before the doubling, since 2 * kHalf in 64-bit integers would overflow. The
  // expected value is 10^19, compared with the few units of rounding that EXPECT_DOUBLE_EQ allows.
  EXPECT_DOUBLE_EQ((*r)["monthly_revenue"].get<double>(), 2.0 * static_cast<double>(kHalf)) << r->dump();
}

// 1,100 rows of the select, each at the row bound where it says {bound}.
std::string rows_at_bound(const std::string& insert_select) {
  std::string sql = insert_select;
  const std::string hole = "{bound}";
  // Replaces each hole, searching again from the start. The loop ends because the number put in
  // contains no hole itself.
  for (std::size_t at = sql.find(hole); at != std::string::npos; at = sql.find(hole)) {
    sql.replace(at, hole.size(), "9007199254740991");
  }
  // The recursive table n counts i from 1 to 1100, and the caller's select must read FROM n to be
  // repeated. 1,024 rows at the bound add up to 2^63 - 1,024, still inside the limit, so at least
  // 1,025 are needed; 1,100 give 9,907,919,180,215,090,100.
  return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1100) " + sql;
}

// Rows each at the row bound (2^53 - 1, the largest a writer keeps): 1,100 of
// them add up past 64 bits, and every reader of their sum answers it
// saturated, never the engine's "integer overflow".
TEST_F(LaporanMoneySums, RowsEachAtTheRowBoundSaturateEveryReaderOfTheirSum) {
  // The parent rows come first: the member, the purchase and the credit sale that the rows
  // inserted below refer to by id. Their own amounts stay at one row bound each.
  db_.exec(R"SQL(
INSERT INTO member (id_member, kode_member, nama) VALUES (901, 'MBR-900901', 'Jumlah');
INSERT INTO pembelian (id_pembelian, id_supplier, total_item, total_harga, no_faktur, diskon, bayar, status,
                       created_at, jatuh_tempo)
  VALUES (901, 1, 1, 9007199254740991, 'F-901', 0, 0, 'selesai', '2025-02-22 09:00:00', '2025-03-22');
INSERT INTO penjualan (id_penjualan, id_member, total_item, total_harga, diskon, bayar, diterima, id_user, status,
                       kredit, created_at, updated_at)
  VALUES ('INV-20250222-0901', 901, 1, 9007199254740991, 0, 0, 0, 1, 'selesai', 1, '2025-02-22 09:00:00',
          '2025-02-22 09:00:00');
)SQL");
  // Points get 1,100 rows of each tipe, because the answer reports earned and used points as
  // separate totals and both have to pass the limit.
  db_.exec(rows_at_bound(
      "INSERT INTO point_log (id_member, tipe, jumlah_point, saldo_sebelum, saldo_sesudah, keterangan, created_at) "
      "SELECT 901, 'kredit', {bound}, 0, 0, 'x', '2025-02-22 09:00:00' FROM n"));
  db_.exec(rows_at_bound(
      "INSERT INTO point_log (id_member, tipe, jumlah_point, saldo_sebelum, saldo_sesudah, keterangan, created_at) "
      "SELECT 901, 'debit', {bound}, 0, 0, 'x', '2025-02-22 09:00:00' FROM n"));
  // For a hutang, id_ref holds the purchase id as text; for the piutang rows below it holds the
  // sale's number.
  db_.exec(
      rows_at_bound("INSERT INTO pembayaran_kredit (jenis, id_ref, jumlah, tanggal, status, id_user) "
                    "SELECT 'hutang', '901', {bound}, '2025-02-22', 'aktif', 1 FROM n"));
  db_.exec(
      rows_at_bound("INSERT INTO pembayaran_kredit (jenis, id_ref, jumlah, tanggal, status, id_user) "
                    "SELECT 'piutang', 'INV-20250222-0901', {bound}, '2025-02-22', 'aktif', 1 FROM n"));
  // The counter i in no_retur gives each return a number of its own.
  db_.exec(rows_at_bound(
      "INSERT INTO retur_penjualan (no_retur, id_penjualan, total_refund, total_hpp, id_user, status, created_at) "
      "SELECT 'RTR-901-' || i, 'INV-20250222-0901', {bound}, 0, 1, 'selesai', '2025-02-22 10:00:00' FROM n"));

  // The searches by invoice number and sale number bring the seeded purchase and sale to /data/0,
  // where the sums are read.
  const std::vector<MoneySumCase> cases = {
      {"a member's points", "db_get_point_stat_member", {{"idMember", 901}}, {"/total_earned", "/total_used"}},
      {"the payables",
       "db_get_tagihan",
       {{"jenis", "hutang"}, {"status", "semua"}, {"search", "F-901"}, {"page", 1}, {"limit", 20}},
       {"/data/0/dibayar"}},
      {"the receivables",
       "db_get_tagihan",
       {{"jenis", "piutang"}, {"status", "semua"}, {"search", "INV-20250222-0901"}, {"page", 1}, {"limit", 20}},
       {"/data/0/dibayar", "/data/0/retur"}},
  };
  expect_sums_saturated(*this, cases);
}

// One day whose sales sum past 64 bits: 1,100 sales of today, each within the
// row bound and sold at twice its cost, brought in as a restore brings them
// (the recount then holds the day, whose reports read the records). The
// accounting statement sums them exact; every profit report and the dashboard
// give the same profit, the true margin of 50.0 and the true average sale,
// where a profit taken from the saturated revenue was 4,427,372,037,334,375,807
// at 48.0.
class DayPastTheBound : public LaporanTest {
 protected:
  static constexpr std::int64_t kJumlah = 44'036'000;
  static constexpr std::int64_t kHargaBeli = 99'009'901;
  // One sale is 8.72 x 10^15, under the row bound of about 9.007 x 10^15, but 1,100 of them make
  // 9,592,000,000,959,200,000, past 64 bits.
  static constexpr std::int64_t kSale = 2 * kJumlah * kHargaBeli;  // 8,720,000,000,872,000
  // The cost is half of each sale, so the profit of the whole day still fits in 64 bits and can be
  // expected exactly.
  static constexpr std::int64_t kProfit = 1100 * (kSale / 2);      // 4,796,000,000,479,600,000

  DayPastTheBound() {
    // The day is taken from SQLite's local date, the same database that stores the sales, rather
    // than from the C++ clock.
    today_ = *db_.query("SELECT date('now','localtime')").first_text();
    db_.exec(fmt::format(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1100) "
        "INSERT INTO penjualan (id_penjualan, total_item, total_harga, diskon, potongan_point, id_user, status, "
        "created_at, updated_at) SELECT 'INV-BATAS-' || i, 1, {0}, 0, 0, 1, 'selesai', '{1} 10:00:00', "
        "'{1} 10:00:00' FROM n",
        kSale, today_));
    // Runs after the sales exist, since it selects them to give each one line. The unit price is
    // twice the buying price, and hpp_fifo is the line's whole cost, kSale / 2. That equals
    // harga_beli_copy times jumlah, so both costing methods must report the same profit.
    db_.exec(
        fmt::format("INSERT INTO penjualan_detail (id_penjualan, id_produk, id_satuan, harga_jual, jumlah, subtotal, "
                    "konversi_copy, harga_beli_copy, hpp_fifo) SELECT id_penjualan, 1, 1, {0}, {1}, {2}, 1, {3}, {4} "
                    "FROM penjualan WHERE id_penjualan LIKE 'INV-BATAS-%'",
                    2 * kHargaBeli, kJumlah, kSale, kHargaBeli, kSale / 2));
    // The sales were inserted straight into the tables, so the day totals are recounted after
    // them, inside one transaction.
    db::Transaction txn(db_);
    db::refill_sales_by_day(db_);
    txn.commit();
  }

  std::string today_;
};

TEST_F(DayPastTheBound, EveryProfitReportAndTheDashboardGiveTheAccountingProfit) {
  // Checks the premise first: if the day were not held, the reports below would not be reading it
  // in the way this test is about.
  ASSERT_TRUE(db::sales_by_day_held_between(db_, today_, today_));
  auto pl = run("db_akuntansi_laba_rugi", {{"actorId", kReportAdmin}, {"dateStart", today_}, {"dateEnd", today_}});
  ASSERT_TRUE(pl) << pl.error();
  // The accounting statement is the reference, so the test stops here if it disagrees with the
  // computed profit.
  ASSERT_EQ((*pl)["laba_bersih"], kProfit) << pl->dump();

  const Json day = laporan_filter(today_, today_);
  struct Case {
    std::string what;
    std::string command;
    Json args;
    std::vector<std::string> profit;
    std::vector<std::string> margin = {};
    std::vector<std::string> average = {};
  };
  // The sales history summary gives an average and no profit, hence its two empty lists. The
  // profit and loss case expects net profit to equal gross, so an expense or stock loss seeded for
  // today would break it.
  const std::vector<Case> cases = {
      {"sales report",
       "db_laporan_penjualan",
       {{"filter", day}, {"groupBy", "hari"}, {"page", 1}, {"limit", 20}},
       {"/ringkasan/laba_kotor"},
       {"/ringkasan/margin_kotor"},
       {"/ringkasan/rata_rata"}},
      {"gross profit by day",
       "db_laporan_laba_kotor",
       {{"filter", day}, {"groupBy", "hari"}, {"bandingkan", false}},
       {"/ringkasan/laba_kotor", "/rows/0/laba"},
       {"/ringkasan/margin_kotor", "/rows/0/margin"}},
      {"sales detail by product",
       "db_laporan_penjualan_detail",
       {{"filter", day}, {"mode", "produk"}, {"sortBy", "laba"}, {"sortDir", "desc"}, {"page", 1}, {"limit", 20}},
       {"/ringkasan/total_laba", "/ringkasan/laba_kotor", "/grup/0/laba"},
       {"/grup/0/margin"}},
      {"profit and loss",
       "db_laporan_laba_rugi",
       {{"filter", day}, {"sertakanKerugianStok", true}, {"bandingkan", false}},
       {"/baris/laba_kotor", "/baris/laba_bersih"},
       {"/baris/margin_kotor", "/baris/margin_bersih"}},
      {"FIFO report",
       "db_laporan_fifo",
       {{"dateStart", today_}, {"dateEnd", today_}},
       {"/ringkasan/laba_kotor_fifo", "/ringkasan/laba_kotor_saat_ini"}},
      {"sales history summary",
       "db_get_penjualan_summary",
       {{"dateStart", today_}, {"dateEnd", today_}},
       {},
       {},
       {"/rata_rata"}},
      {"dashboard",
       "get_dashboard",
       {{"userId", kReportAdmin}, {"userName", "Admin"}, {"month", today_.substr(0, 7)}},
       {"/profit_today", "/profit"}},
  };
  for (const Case& c : cases) {
    Json args = c.args;
    // The dashboard case already names its user through userId, so the actor is added just to the
    // others.
    if (!args.contains("userId")) args["actorId"] = kReportAdmin;
    auto r = run(c.command, args);
    if (!r) {
      ADD_FAILURE() << c.what << ": " << r.error();
      continue;
    }
    // Reads one pointer from the current answer, or null when the field is absent.
    auto at = [&](const std::string& where) { return r->value(Json::json_pointer(where), Json()); };
    for (const std::string& where : c.profit) EXPECT_EQ(at(where), Json(kProfit)) << c.what << " " << where;
    // The margin is kProfit over 1,100 x kSale, exactly one half.
    for (const std::string& where : c.margin) EXPECT_EQ(at(where), Json(50.0)) << c.what << " " << where;
    // 1,100 equal sales average kSale, 8,720,000,000,872,000. An average taken from the saturated
    // revenue would come to about 8,384,883,669,867,978.
    for (const std::string& where : c.average) EXPECT_EQ(at(where), Json(kSale)) << c.what << " " << where;
  }
}

}  // namespace
}  // namespace orven::test
