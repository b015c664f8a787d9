#include "db/master_write.h"

#include <gtest/gtest.h>

#include "app/log.h"
#include "db/user.h"
#include "support/temp_dir.h"

namespace orven::db {
namespace {

class AuditLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = std::make_unique<Db>(Db::open(dir_ / "pos.db"));
    db_->exec(
        "CREATE TABLE audit_log (id INTEGER PRIMARY KEY AUTOINCREMENT, user_id INTEGER, aksi TEXT NOT NULL, "
        "tabel TEXT, ref_id TEXT, detail TEXT, created_at TEXT NOT NULL DEFAULT (datetime('now','localtime')))");
  }
  std::string row() {
    return db_->query("SELECT user_id || '|' || aksi || '|' || tabel || '|' || ref_id || '|' || detail FROM audit_log")
        .first_text()
        .value_or("<none>");
  }
  test::TempDir dir_;
  std::unique_ptr<Db> db_;
};

TEST_F(AuditLogTest, DetailIsCompactInInsertionOrderWithUtf8Kept) {
  nlohmann::ordered_json detail;
  detail["dari"] = "Kopi \"Susu\"";
  detail["ke"] = "Kopi ☕ Gula\tAren";
  detail["kode"] = nullptr;
  write_audit_log(*db_, 3, "kategori.update", "kategori", -12, detail);
  EXPECT_EQ(row(), R"(3|kategori.update|kategori|-12|{"dari":"Kopi \"Susu\"","ke":"Kopi ☕ Gula\tAren","kode":null})");
}

TEST_F(AuditLogTest, AFailedInsertIsOnlyLoggedUnderTheCallersTarget) {
  log::init(log::Config{dir_.path() / "logs", "app", 2'000'000, 14, false, {}});
  db_->exec("DROP TABLE audit_log");
  write_audit_log(*db_, 1, "member.delete", "member", 4, nlohmann::ordered_json::object());
  write_user_audit_log(*db_, 1, "user_dibuat", 2, nlohmann::ordered_json{{"name", "rahasia-tidak"}});
  log::shutdown();
  std::string logged = test::read_file(dir_.path() / "logs" / "app.log");
  EXPECT_NE(logged.find("pos_desktop_lib::db::master_write"), std::string::npos) << logged;
  EXPECT_NE(logged.find("Gagal menulis audit_log (member.delete): no such table: audit_log"), std::string::npos);
  EXPECT_NE(logged.find("pos_desktop_lib::db::user"), std::string::npos);
  EXPECT_NE(logged.find("Gagal menulis audit_log (user_dibuat): no such table: audit_log"), std::string::npos);
  EXPECT_EQ(logged.find("rahasia-tidak"), std::string::npos);
}

}  // namespace
}  // namespace orven::db
