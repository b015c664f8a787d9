// The accounting commands through the real program and its bridge.

#include <gtest/gtest.h>

#include "test_support/program.h"
#include "test_support/report_fixture.h"
#include "test_support/temp_dir.h"

namespace orven::test {
namespace {

// Starts the real program, seeds its data, and sends the same trial balance request as the cashier
// and as the admin: the refusal comes back as status 400 with the message as body, the answer as
// 200 with the fixture's totals.
TEST(AkuntansiBridge, TheTrialBalanceAnswersTheAdminAndRefusesTheKasir) {
  TempDir dir;
  std::filesystem::path data = dir / "data";
  Program program(data, free_port());
  auto [admin, kasir] = seed_report_program(data);
  Answer refused = program.call("db_akuntansi_neraca_saldo",
                                Json{{"actorId", kReportKasir}, {"perTanggal", "2025-02-28"}}.dump(), kasir);
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.body, "Aksi ini hanya untuk Admin");
  Answer a = program.call("db_akuntansi_neraca_saldo",
                          Json{{"actorId", kReportAdmin}, {"perTanggal", "2025-02-28"}}.dump(), admin);
  // Stops on a refusal, whose body is plain text without fields to read.
  ASSERT_EQ(a.status, 200) << a.body.dump();
  EXPECT_EQ(a.body["total_debit"], 33360);
  EXPECT_EQ(a.body["total_kredit"], 33360);
}

}  // namespace
}  // namespace orven::test
