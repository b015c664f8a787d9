#pragma once
// The backup fixture's data folder, with source files of the online edition
// made from SQL in a folder of their own.

#include <sqlite3.h>

#include <string>
#include <vector>

#include "db/backup/backup_fixture.h"
#include "db/online_import.h"
#include "test_support/test_db.h"

namespace orven::db {

class LegacySourceTest : public BackupTest {
 protected:
  fs::path work() const { return fx_.dir() / "sumber"; }
  // A database file made of `sql` alone, closed (its log folded in) before
  // it returns.
  fs::path source(const std::string& name, const std::string& sql) {
    fs::create_directories(work());
    fs::path file = work() / name;
    sqlite3* raw = nullptr;
    EXPECT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
    sqlite3_close(raw);
    return file;
  }
  // Every row of the application's database, once the tickets of both users
  // exist (issuing one stores its account value).
  std::vector<std::string> everything() {
    fx_.ticket(tickets_, 1);
    fx_.ticket(tickets_, 2);
    Db db = open();
    return test::dump_all_tables(db);
  }
};

}  // namespace orven::db
