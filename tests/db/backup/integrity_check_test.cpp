/*
 * Runs db_integrity_check against a fresh database and then against one damaged on purpose, and
 * looks up the access and pool that its row in the command table carries.
 */
#include <gtest/gtest.h>

#include "app/command_table.h"
#include "test_support/app_fixture.h"

namespace orven::db {
namespace {

TEST(IntegrityCheck, AnswersTheReportRowsOfTheLiveDatabase) {
  test::AppFixture fixture;
  EXPECT_EQ(fixture.run("db_integrity_check", Json::object()).value(), Json::array({"ok"}));

  // An index whose schema row is gone leaves its pages unused: a damaged file.
  {
    Db db = fixture.open();
    db.exec("CREATE TABLE t (a TEXT); CREATE INDEX t_a ON t (a);");
    for (int i = 0; i < 2000; ++i) db.query("INSERT INTO t VALUES (?1)").bind(1, std::to_string(i)).run();
    // Deleting from sqlite_master does not move the schema version by itself. Writing it back one
    // higher makes connections that cached the schema with t_a read it again.
    std::int64_t version = db.query("PRAGMA schema_version").single_int64();
    db.exec("PRAGMA writable_schema = ON");
    db.exec("DELETE FROM sqlite_master WHERE name = 't_a'");
    db.exec("PRAGMA schema_version = " + std::to_string(version + 1));
    db.exec("PRAGMA writable_schema = OFF");
  }
  Json report = fixture.run("db_integrity_check", Json::object()).value();
  // SQLite hands this report over as one row of lines.
  ASSERT_EQ(report.size(), 1u);
  EXPECT_TRUE(report[0].get<std::string>().starts_with("*** in database main ***\nPage ")) << report.dump();
}

TEST(IntegrityCheck, IsForTheAdministratorAndTakesNoActingUser) {
  for (const CommandRow& row : app::command_table()) {
    // The return below ends the test at the matching row, so the failure after the loop is reached
    // only when no row has this name.
    if (row.name != "db_integrity_check") continue;
    EXPECT_EQ(row.access, Access::Admin);
    EXPECT_EQ(row.pool, Pool::Worker);
    return;
  }
  ADD_FAILURE() << "db_integrity_check is not in the table";
}

}  // namespace
}  // namespace orven::db
