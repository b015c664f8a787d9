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

}  // namespace
}  // namespace orven::test
