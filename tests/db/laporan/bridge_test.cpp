// The report and expense commands through the real program and its bridge.

#include <gtest/gtest.h>

#include "db/laporan.h"
#include "test_support/program.h"
#include "test_support/report_fixture.h"
#include "test_support/temp_dir.h"

namespace orven::test {
namespace {

// Sends the same calls twice, first as the cashier and then as the Admin. The cashier's round must
// change nothing, or the ids and totals expected in the second round would be off.
TEST(LaporanBridge, TheNewReportAndExpenseCommandsAnswerThroughTheBridge) {
  TempDir dir;
  std::filesystem::path data = dir / "data";
  Program program(data, free_port());
  auto [admin, kasir] = seed_report_program(data);
  Json feb = {{"date_start", "2025-02-01"}, {"date_end", "2025-02-28"}};
  struct Call {
    std::string name;
    Json args;
  };
  // The order matters: the create makes expense 2, the edit and the void then name that id, and
  // the list after them counts it as void.
  const Call calls[] = {
      {"db_laporan_penjualan_detail",
       {{"filter", feb}, {"mode", "baris"}, {"sortBy", "waktu"}, {"sortDir", "asc"}, {"page", 1}, {"limit", 25}}},
      {"db_laporan_laba_kotor", {{"filter", feb}, {"groupBy", "hari"}, {"bandingkan", true}}},
      {"db_laporan_laba_rugi", {{"filter", feb}, {"sertakanKerugianStok", true}, {"bandingkan", false}}},
      {"db_create_biaya",
       {{"data", {{"tanggal", "2025-02-22"}, {"kategori", "Gaji"}, {"keterangan", "Upah"}, {"jumlah", 700}}}}},
      {"db_update_biaya",
       {{"id", 2},
        {"data", {{"tanggal", "2025-02-22"}, {"kategori", "Gaji"}, {"keterangan", "Upah"}, {"jumlah", 750}}}}},
      {"db_void_biaya", {{"id", 2}, {"alasan", "Dobel"}}},
      {"db_get_biaya_paginated",
       {{"dateStart", "2025-02-01"},
        {"dateEnd", "2025-02-28"},
        {"kategori", nullptr},
        {"status", "semua"},
        {"page", 1},
        {"limit", 20}}},
      {"db_get_kategori_biaya", Json::object()},
  };
  for (const Call& c : calls) {
    Json as_kasir = c.args;
    as_kasir["actorId"] = kReportKasir;
    Answer refused = program.call(c.name, as_kasir.dump(), kasir);
    EXPECT_EQ(refused.status, 400) << c.name;
    EXPECT_EQ(refused.body, "Aksi ini hanya untuk Admin") << c.name;
  }
  // Answers are stored at the index of their call. The loop uses EXPECT, so a failed call still
  // adds its answer and the indexes below stay right.
  std::vector<Json> answers;
  for (const Call& c : calls) {
    Json as_admin = c.args;
    as_admin["actorId"] = kReportAdmin;
    Answer a = program.call(c.name, as_admin.dump(), admin);
    EXPECT_EQ(a.status, 200) << c.name << ": " << a.body;
    answers.push_back(a.body);
  }
  EXPECT_EQ(answers[0]["ringkasan"]["laba_kotor"], 4500);
  EXPECT_EQ(answers[1]["pembanding"]["jumlah_transaksi"], 0);
  // The profit report runs before the create, so the new expense has no part in this figure.
  EXPECT_EQ(answers[2]["baris"]["laba_bersih"], -7500);
  EXPECT_EQ(answers[3], 2);
  EXPECT_EQ(answers[4], nullptr);
  EXPECT_EQ(answers[5], nullptr);
  // "semua" counts the voided expense 2 as well, but its 750 stays out of the sum, which leaves
  // 1000.
  EXPECT_EQ(answers[6]["total"], 2);
  EXPECT_EQ(answers[6]["total_nominal"], 1000);
  EXPECT_EQ(answers[7][0], "Gaji");
  // A claimed Admin id without the Admin's ticket runs nothing.
  Answer forged =
      program.call("db_create_biaya", Json{{"actorId", kReportAdmin}, {"data", calls[3].args["data"]}}.dump(), kasir);
  // In the first loop the cashier's own id went with the cashier's ticket and the role was
  // refused; here id and ticket disagree, so the session is refused instead.
  EXPECT_EQ(forged.status, 400);
  EXPECT_EQ(forged.body, "Sesi login tidak valid. Silakan login ulang.");
}

}  // namespace
}  // namespace orven::test
