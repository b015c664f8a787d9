/*
 * Checks how an audit row is written and what happens when it cannot be. A migrated database file
 * in a temporary directory receives the writes, and one SQL expression reads the row back as text.
 * When the insert fails, the caller sees no error and a warning goes to the log.
 */
#include "db/master_write.h"

#include <gtest/gtest.h>

#include "db/migrations.h"
#include "db/user.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace orven::db {
namespace {

class AuditLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = std::make_unique<Db>(Db::open(dir_ / "pos.db"));
    migrate_to(*db_, LATEST_SCHEMA_VERSION);
  }
  // In SQLite a single NULL column turns the whole concatenation into NULL, so these columns must
  // all be filled.
  std::string row() {
    return db_->query("SELECT user_id || '|' || aksi || '|' || tabel || '|' || ref_id || '|' || detail FROM audit_log")
        .first_text()
        .value_or("<none>");
  }
  // Declared before db_ so that it is destroyed after it, once the database is closed.
  test::TempDir dir_;
  std::unique_ptr<Db> db_;
};

TEST_F(AuditLogTest, DetailIsCompactInInsertionOrderWithUtf8Kept) {
  nlohmann::ordered_json detail;
  detail["dari"] = "Kopi \"Susu\"";
  detail["ke"] = "Kopi ☕ Gula\tAren";
  detail["kode"] = nullptr;
  write_audit_log(*db_, 3, "kategori.update", "kategori", -12, detail);
  // In the raw string, \t is a backslash and a letter: the tab must be stored as a JSON escape.
  EXPECT_EQ(row(), R"(3|kategori.update|kategori|-12|{"dari":"Kopi \"Susu\"","ke":"Kopi ☕ Gula\tAren","kode":null})");
}

TEST_F(AuditLogTest, AFailedInsertIsOnlyLoggedUnderTheCallersTarget) {
  test::LogCapture capture(dir_.path() / "logs");
  db_->exec("DROP TABLE audit_log");
  write_audit_log(*db_, 1, "member.delete", "member", 4, nlohmann::ordered_json::object());
  write_user_audit_log(*db_, 1, "user_dibuat", 2, nlohmann::ordered_json{{"name", "rahasia-tidak"}});
  auto records = capture.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].target, "pos_desktop_lib::db::master_write");
  EXPECT_EQ(records[0].level, "WARN");
  // The full message is compared, so the detail object cannot have leaked into the log.
  EXPECT_EQ(records[0].message, "Gagal menulis audit_log (member.delete): no such table: audit_log");
  EXPECT_EQ(records[1].target, "pos_desktop_lib::db::user");
  EXPECT_EQ(records[1].message, "Gagal menulis audit_log (user_dibuat): no such table: audit_log");
}

}  // namespace
}  // namespace orven::db
