// Every report sum of stored money saturates at the 64-bit limit instead of
// stopping the report with the engine's "integer overflow": amounts stored
// within the bound one by one (or by an older program) still add up past it.

#include <gtest/gtest.h>

#include <limits>

#include "db/laporan/laporan_fixture.h"

namespace orven::test {
namespace {

constexpr std::int64_t kSaturated = std::numeric_limits<std::int64_t>::max();

class LaporanMoneySums : public LaporanTest {
 protected:
  LaporanMoneySums() {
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

TEST_F(LaporanMoneySums, ExpensesStockLossesAndReturnsPastSixtyFourBitsSaturateInEveryReport) {
  const Json feb = laporan_filter("2025-02-01", "2025-02-28");
  struct Case {
    std::string what;
    std::string command;
    Json args;
    std::vector<std::string> sums;
  };
  const std::vector<Case> cases = {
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
  for (const Case& c : cases) {
    Json args = c.args;
    args["actorId"] = kReportAdmin;
    auto r = run(c.command, args);
    ASSERT_TRUE(r) << c.what << ": " << r.error();
    for (const std::string& at : c.sums) {
      EXPECT_EQ(r->value(Json::json_pointer(at), Json()), kSaturated) << c.what << " " << at << ": " << r->dump();
    }
  }
}

// Each day's sales stay within the bound, but a period's do not: two days of
// sales whose sum passes 64 bits (kept by an older program, or about a
// thousand full days). Every list, recap and statement that sums a period's
// sale money answers, its sum saturated, where SQLite's SUM stopped it.
class PeriodMoneySums : public LaporanTest {
 protected:
  PeriodMoneySums() {
    insert_sale(db_, {"INV-20250110-0001", "2025-01-10 10:00:00", 1, 1, kHalf});
    insert_sale(db_, {"INV-20250111-0001", "2025-01-11 10:00:00", 1, 1, kHalf});
  }
  static constexpr std::int64_t kHalf = 5'000'000'000'000'000'000;
};

TEST_F(PeriodMoneySums, EverySumOfAPeriodsSalesSaturatesInsteadOfFailing) {
  const Json january = laporan_filter("2025-01-01", "2025-01-31");
  const Json by_admin = laporan_filter("2025-01-01", "2025-01-31", {{"id_user", kReportAdmin}});
  auto recap = [](const Json& filter, const char* group_by) {
    return Json{{"filter", filter}, {"groupBy", group_by}, {"page", 1}, {"limit", 20}};
  };
  struct Case {
    std::string what;
    std::string command;
    Json args;
    std::vector<std::string> saturated;
    std::vector<std::pair<std::string, std::int64_t>> exact = {};
  };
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
    if (!r) {
      ADD_FAILURE() << c.what << ": " << r.error();
      continue;
    }
    for (const std::string& at : c.saturated) {
      EXPECT_EQ(r->value(Json::json_pointer(at), Json()), kSaturated) << c.what << " " << at << ": " << r->dump();
    }
    for (const auto& [at, want] : c.exact) {
      EXPECT_EQ(r->value(Json::json_pointer(at), Json()), want) << c.what << " " << at << ": " << r->dump();
    }
  }
}

// The refunds of a period saturate in the returns list as in the reports.
TEST_F(LaporanMoneySums, TheReturnsListTotalSaturates) {
  auto r = run(
      "db_get_retur_paginated",
      {{"actorId", kReportAdmin}, {"dateStart", "2025-02-01"}, {"dateEnd", "2025-02-28"}, {"page", 1}, {"limit", 20}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ((*r)["total_refund"], kSaturated) << r->dump();
}

// The dashboard's figures are floating point: the month's revenue is the
// sum, past 64 bits, rather than a failed dashboard.
TEST_F(PeriodMoneySums, TheDashboardAddsAPeriodPastSixtyFourBits) {
  auto r = run("get_dashboard", {{"userId", kReportAdmin}, {"userName", "Admin"}, {"month", "2025-01"}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_DOUBLE_EQ((*r)["monthly_revenue"].get<double>(), 2.0 * static_cast<double>(kHalf)) << r->dump();
}

}  // namespace
}  // namespace orven::test
