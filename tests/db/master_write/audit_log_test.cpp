/*
 * Writes audit rows to the fixture's database and reads them back through audit_rows. The tests
 * fix the exact JSON text of the detail, the order of rows, and how a row shares the fate of the
 * transaction its caller has open. A failed insert reaches the log, not the caller, so those tests
 * set up a LogCapture first and then drop the table.
 */
#include <gtest/gtest.h>

#include "db/audit_log.h"
#include "db/master_fixture.h"
#include "test_support/log_capture.h"

namespace orven::db {
namespace {

using AuditLog = test::MasterTest;

TEST_F(AuditLog, DetailIsCompactInInsertionOrderWithUtf8KeptAndControlsEscaped) {
  Json detail;
  // "ke" goes in before "dari", the reverse of alphabetical order, so the expected text would
  // expose sorted keys.
  detail["ke"] = "Kopi ☕ \"Susu\" \\ 😀";
  detail["dari"] = "Tab\tBaris\nCR\rFF\fBS\bBel\x07";
  detail["kode"] = nullptr;
  write_audit_log(db_, 3, "member.update", "member", -12, detail);
  std::vector<test::AuditRow> rows = audit_rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (test::AuditRow{
                         3, "member.update", "member", "-12",
                         R"({"ke":"Kopi ☕ \"Susu\" \\ 😀","dari":"Tab\tBaris\nCR\rFF\fBS\bBel\u0007","kode":null})"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE created_at GLOB "
                  "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]'"),
            1);
}

TEST_F(AuditLog, RowsOfTheSameSecondKeepTheirOrderById) {
  // Timestamps hold whole seconds, so both rows may carry the same one and only the id can tell
  // which came first.
  write_audit_log(db_, 1, "satuan.create", "data_satuan", 5, Json{{"nama", "A"}});
  write_audit_log(db_, 1, "satuan.delete", "data_satuan", 5, Json{{"nama", "A"}});
  auto rows = audit_rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].aksi, "satuan.create");
  EXPECT_EQ(rows[1].aksi, "satuan.delete");
}

TEST_F(AuditLog, AFailedInsertIsOnlyLoggedAsAWarningNamingTheAction) {
  test::LogCapture log(fixture_.dir() / "logs");
  db_.exec("DROP TABLE audit_log");
  // The name in the detail must stay out of the log: the whole message is compared, and it holds
  // just the action and the database error.
  write_audit_log(db_, 1, "member.delete", "member", 4, Json{{"nama", "Rahasia Pelanggan"}});
  auto records = log.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].target, "pos_desktop_lib::db::master_write");
  EXPECT_EQ(records[0].level, "WARN");
  EXPECT_EQ(records[0].message, "Gagal menulis audit_log (member.delete): no such table: audit_log");
}

TEST_F(AuditLog, TheTwinWriterOfAnotherModuleWarnsUnderThatModule) {
  test::LogCapture log(fixture_.dir() / "logs");
  write_audit_log_logged_as("pos_desktop_lib::db::user", db_, 1, "user_dibuat", "users", 9, Json{{"name", "Ani"}});
  EXPECT_EQ(audit_rows().back(), (test::AuditRow{1, "user_dibuat", "users", "9", R"({"name":"Ani"})"}));
  db_.exec("DROP TABLE audit_log");
  write_audit_log_logged_as("pos_desktop_lib::db::user", db_, 1, "user_dihapus", "users", 9, Json::object());
  auto records = log.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].target, "pos_desktop_lib::db::user");
  EXPECT_EQ(records[0].message, "Gagal menulis audit_log (user_dihapus): no such table: audit_log");
}

TEST_F(AuditLog, ACallerInsideATransactionCommitsOrRollsBackItsRowWithIt) {
  {
    // Leaving this block without commit rolls the row back.
    Transaction tx(db_);
    write_audit_log(db_, 1, "kategori.create", "kategori", 1, Json{{"nama", "A"}});
  }
  EXPECT_TRUE(audit_rows().empty());
  Transaction tx(db_);
  write_audit_log(db_, 1, "kategori.create", "kategori", 2, Json{{"nama", "B"}});
  tx.commit();
  EXPECT_EQ(audit_rows().size(), 1u);
}

}  // namespace
}  // namespace orven::db
