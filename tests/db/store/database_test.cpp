/*
 * Exercises the SQLite wrapper on real files: opening, typed reads and binds, cached statements,
 * and the transaction and savepoint guards, then two helpers for path text and local time. A
 * recurring theme is what happens when SQLite ends a transaction by itself: the guard must notice,
 * and statements sent while it lives must fail rather than run in autocommit. Another is that no
 * connection may attach a file through its SQL, whichever way it was opened.
 */
#include "db/store/database.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "db/store/front_door.h"
#include "test_support/own_path.h"
#include "test_support/pinned_clock.h"
#include "test_support/temp_dir.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;

// Gives each test its own file t.db with one table holding an integer, a real and a text column.
// dir_ is declared before db_, so the connection closes before the folder object is destroyed.
class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = std::make_unique<Db>(Db::open(test::own_path(dir_ / "t.db")));
    db_->exec("CREATE TABLE t (id INTEGER PRIMARY KEY, n INTEGER, r REAL, s TEXT)");
  }
  std::int64_t count() { return db_->query("SELECT COUNT(*) FROM t").first_int64().value(); }
  test::TempDir dir_;
  std::unique_ptr<Db> db_;
};

TEST_F(DatabaseTest, EveryOpenAppliesTheConnectionSettings) {
  std::vector<std::pair<std::string, Db>> connections;
  // The fixture's connection is moved into the list, so db_ must not be used again in this test.
  // SetUp has already written t.db, which the read-only open needs to find.
  connections.emplace_back("open", std::move(*db_));
  connections.emplace_back("read only", Db::open_read_only(test::own_path(dir_ / "t.db")));
  connections.emplace_back("in memory", Db::open_memory());
  for (auto& [how, db] : connections) {
    SCOPED_TRACE(how);
    // SQLite keeps these three settings per connection and not in the file, so each way of opening
    // has to set them again.
    EXPECT_EQ(db.query("PRAGMA foreign_keys").first_int64(), 1);
    EXPECT_EQ(db.query("PRAGMA busy_timeout").first_int64(), 5000);
    EXPECT_EQ(db.query("PRAGMA synchronous").first_int64(), 1);  // NORMAL
  }
}

TEST_F(DatabaseTest, OpeningAnImpossiblePathNamesThePath) {
  try {
    // SQLite creates a missing file but not a missing folder, so the open fails even though
    // creating is allowed.
    Db::open(test::own_path(dir_ / "missing" / "pos.db"));
    FAIL();
  } catch (const DbError& e) {
    EXPECT_EQ(std::string(e.what()), "unable to open database file: " + (dir_ / "missing" / "pos.db").string());
  }
}

// An own path joined from a name that is not one is empty: SQLite would take
// an empty name for a temporary database of its own, which is not opened.
TEST_F(DatabaseTest, AnOwnPathThatOpensNothingOpensNoDatabase) {
  const platform::OwnPath nothing = test::own_path(dir_.path()) / "../luar.db";
  ASSERT_TRUE(nothing.path().empty());
  // Starts as a non-null value on purpose: the null seen below then proves that open_handle wrote
  // it, even though it opened nothing.
  sqlite3* raw = reinterpret_cast<sqlite3*>(&raw);
  EXPECT_EQ(Db::open_handle(nothing, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr, &raw), SQLITE_CANTOPEN);
  EXPECT_EQ(raw, nullptr);
  for (bool read_only : {false, true}) {
    try {
      Db db = read_only ? Db::open_read_only(nothing) : Db::open(nothing);
      ADD_FAILURE() << read_only;
    } catch (const DbError& e) {
      EXPECT_EQ(std::string(e.what()), "unable to open database file: ") << read_only;
    }
  }
  // This is where the name would have landed had the step up out of the folder been followed.
  EXPECT_FALSE(fs::exists(dir_.path().parent_path() / "luar.db"));
}

// An ATTACH opens whatever path its text names: every connection, however
// opened, refuses one in its SQL, VACUUM INTO (which attaches its target)
// included, and no file appears under the name.
TEST_F(DatabaseTest, EveryConnectionRefusesToAttachAFileThroughItsSql) {
  fs::path other = dir_ / "lain.db";
  // A real database under this name means a refused attach comes from the limit and not from a
  // missing file. The temporary connection closes at the end of the statement.
  Db(Db::open(test::own_path(other))).exec("CREATE TABLE x (a)");
  fs::path target = dir_ / "salinan.db";
  sqlite3* raw = nullptr;
  ASSERT_EQ(Db::open_handle(test::own_path(other), SQLITE_OPEN_READWRITE, nullptr, &raw), SQLITE_OK);
  std::vector<std::pair<std::string, Db>> connections;
  connections.emplace_back("open", Db::open(test::own_path(dir_ / "t.db")));
  connections.emplace_back("read only", Db::open_read_only(test::own_path(dir_ / "t.db")));
  connections.emplace_back("in memory", Db::open_memory());
  connections.emplace_back("handle", Db::open_existing_handle(raw));
  const std::string statements[] = {"ATTACH DATABASE ?1 AS lain", "ATTACH ?1 AS lain KEY ''", "VACUUM INTO ?2",
                                    "VACUUM main INTO ?2"};
  for (auto& [how, db] : connections) {
    for (const std::string& sql : statements) {
      SCOPED_TRACE(how + ": " + sql);
      try {
        Query q = db.query_uncached(sql);
        // SQLite numbers a parameter by its digits, so a statement that holds ?2 alone still takes
        // its value at index 2.
        if (sql.find("?1") != std::string::npos) q.bind(1, other.string());
        if (sql.find("?2") != std::string::npos) q.bind(2, target.string());
        q.run();
        ADD_FAILURE() << "attached";
      } catch (const DbError& e) {
        // This is SQLite's own text for an attach limit of zero. VACUUM INTO gives the same one
        // because it attaches its target internally.
        EXPECT_EQ(std::string(e.what()), "too many attached databases - max 0");
      }
      EXPECT_THROW(db.exec("SELECT 1; ATTACH ':memory:' AS m;"), DbError);
      EXPECT_FALSE(fs::exists(target));
    }
  }
}

// The door's own attach reads the live file beside a copy, and leaves the
// connection refusing any other.
TEST_F(DatabaseTest, TheMainFileOfAConnectionIsAttachedAndNothingMoreAfterIt) {
  db_->exec("INSERT INTO t (n) VALUES (7)");
  Db copy = Db::open(test::own_path(dir_ / "salinan.db"));
  attach_main_file_of(copy, *db_, "asal");
  EXPECT_EQ(copy.query("SELECT n FROM asal.t").first_int64(), 7);
  EXPECT_THROW(copy.exec("ATTACH ':memory:' AS m"), DbError);
  copy.exec("DETACH DATABASE asal");
  Db memory = Db::open_memory();
  // An in-memory database has no main file that could be attached, so the call throws.
  EXPECT_THROW(attach_main_file_of(copy, memory, "kosong"), DbError);
}

TEST_F(DatabaseTest, TypedReadsRefuseAnotherStorageClass) {
  db_->query("INSERT INTO t (n, r, s) VALUES (?1, ?2, ?3)").bind_all(std::int64_t{7}, 1.5, kNull).run();
  auto q = db_->query("SELECT n, r, s FROM t");
  ASSERT_TRUE(q.step());
  EXPECT_EQ(q.int64(0), 7);
  EXPECT_DOUBLE_EQ(q.real(0), 7.0);  // an integer reads as a real
  EXPECT_DOUBLE_EQ(q.real(1), 1.5);
  EXPECT_EQ(q.opt_text(2), std::nullopt);
  try {
    (void)q.int64(1);
    FAIL();
  } catch (const DbError& e) {
    // SQLite itself would turn 1.5 into 1 without a word. The typed read compares the stored class
    // first and names the column, so a wrong type shows up where it is read.
    EXPECT_STREQ(e.what(), "Invalid column type Real at index: 1, name: r");
  }
  EXPECT_THROW((void)q.text(2), DbError);
}

TEST_F(DatabaseTest, TransactionRollsBackUnlessCommitted) {
  {
    Transaction txn(*db_);
    db_->query("INSERT INTO t (n) VALUES (1)").run();
  }
  // The first guard ended without commit, so its destructor rolled the insert back.
  EXPECT_EQ(count(), 0);
  {
    Transaction txn(*db_, Transaction::Mode::Immediate);
    db_->query("INSERT INTO t (n) VALUES (1)").run();
    txn.commit();
  }
  EXPECT_EQ(count(), 1);
  EXPECT_FALSE(db_->in_transaction());
}

TEST_F(DatabaseTest, TransactionNoticesThatSqliteRolledItBack) {
  Transaction txn(*db_);
  db_->query("INSERT INTO t (n) VALUES (1)").run();
  db_->exec("ROLLBACK");  // what SQLite does by itself after some errors
  // Without the guard's check this insert would run in autocommit and stay in the table, and the
  // count at the end would be 1.
  EXPECT_THROW(db_->query("INSERT INTO t (n) VALUES (2)").run(), DbError);
  EXPECT_THROW(txn.commit(), DbError);
  EXPECT_EQ(count(), 0);
}

// A trigger that makes SQLite roll the whole transaction back by itself, as it
// does after some errors (a full disk, an interrupted statement).
void add_rollback_trigger(Db& db) {
  // RAISE(ROLLBACK) in a BEFORE trigger aborts the insert and ends the surrounding transaction,
  // leaving the connection in autocommit while the C++ guard still exists.
  db.exec(
      "CREATE TABLE boom (x INTEGER);"
      "CREATE TRIGGER boom_rollback BEFORE INSERT ON boom BEGIN SELECT RAISE(ROLLBACK, 'boom'); END;");
}

TEST_F(DatabaseTest, ExecAfterSqlitesOwnRollbackFailsInsteadOfRunningInAutocommit) {
  add_rollback_trigger(*db_);
  {
    Transaction txn(*db_);
    db_->exec("INSERT INTO t (n) VALUES (1)");
    EXPECT_THROW(db_->exec("INSERT INTO boom VALUES (1)"), DbError);
    try {
      db_->exec("INSERT INTO t (n) VALUES (2)");
      FAIL() << "a statement ran outside the transaction";
    } catch (const DbError& e) {
      EXPECT_STREQ(e.what(), "cannot continue: the transaction was rolled back by SQLite");
    }
    EXPECT_THROW(txn.commit(), DbError);
  }
  EXPECT_EQ(count(), 0);
  // The connection is usable again once the guard has ended.
  db_->exec("INSERT INTO t (n) VALUES (3)");
  EXPECT_EQ(count(), 1);
}

TEST_F(DatabaseTest, AnOutermostSavepointNoticesSqlitesOwnRollback) {
  add_rollback_trigger(*db_);
  {
    // No transaction is open here, so this savepoint begins one itself and has to watch for its
    // loss just as Transaction does. Both query and exec are tried, since each sends statements on
    // its own path.
    Savepoint sp(*db_);
    db_->query("INSERT INTO t (n) VALUES (1)").run();
    EXPECT_THROW(db_->query("INSERT INTO boom VALUES (1)").run(), DbError);
    EXPECT_THROW(db_->query("INSERT INTO t (n) VALUES (2)").run(), DbError);
    EXPECT_THROW(db_->exec("INSERT INTO t (n) VALUES (3)"), DbError);
    EXPECT_THROW(sp.release(), DbError);
  }
  EXPECT_EQ(count(), 0);
  EXPECT_FALSE(db_->in_transaction());
  {
    Savepoint sp(*db_);
    db_->query("INSERT INTO t (n) VALUES (4)").run();
    sp.release();
  }
  EXPECT_EQ(count(), 1);
}

TEST_F(DatabaseTest, EmptyTextAndBytesBindAsEmptyValuesNotNull) {
  db_->exec("CREATE TABLE v (x)");
  // A default string_view has a null data pointer, and SQLite binds a null text pointer as NULL,
  // so the wrapper has to tell empty from absent. An empty vector may hand out a null pointer as
  // well.
  db_->query("INSERT INTO v VALUES (?1)").bind_all(std::string_view()).run();
  db_->query("INSERT INTO v VALUES (?1)").bind_all(std::string()).run();
  db_->query("INSERT INTO v VALUES (?1)").bind_blob(1, std::vector<std::uint8_t>()).run();
  db_->query("INSERT INTO v VALUES (?1)").bind_all(std::optional<std::string>()).run();
  EXPECT_EQ(db_->query("SELECT group_concat(typeof(x) || ':' || length(x), ',') FROM v").first_text(),
            "text:0,text:0,blob:0");  // group_concat leaves out the NULL row
  EXPECT_EQ(db_->query("SELECT COUNT(*) FROM v WHERE x IS NULL").first_int64(), 1);
}

TEST_F(DatabaseTest, MoveAssignmentEndsTheOldHandleOnce) {
  db_->query("INSERT INTO t (n) VALUES (1)").run();
  Db other = Db::open(test::own_path(dir_ / "other.db"));
  other.exec("CREATE TABLE o (n INTEGER)");
  other.query("INSERT INTO o VALUES (?1)").bind_all(5).run();  // a cached statement to end
  // The target still owns an open handle and a cached statement. Both must be ended exactly once,
  // statements first, because SQLite will not fully close a handle with live statements.
  other = std::move(*db_);
  EXPECT_EQ(other.query("SELECT COUNT(*) FROM t").first_int64(), 1);
  Db third = std::move(other);
  EXPECT_EQ(third.query("SELECT n FROM t").first_int64(), 1);
  other = Db::open(test::own_path(dir_ / "other.db"));  // a moved-from connection takes a new handle
  EXPECT_EQ(other.query("SELECT n FROM o").first_int64(), 5);
}

TEST_F(DatabaseTest, SavepointsNestAndRollBackToThemselves) {
  Transaction txn(*db_);
  db_->query("INSERT INTO t (n) VALUES (1)").run();
  {
    Savepoint outer(*db_);
    db_->query("INSERT INTO t (n) VALUES (2)").run();
    {
      Savepoint inner(*db_);
      db_->query("INSERT INTO t (n) VALUES (3)").run();
    }  // inner rolled back
    outer.release();
  }
  txn.commit();
  // 1 came from the transaction and 2 from the released outer savepoint; 3 went with the inner
  // one.
  EXPECT_EQ(db_->query("SELECT group_concat(n) FROM (SELECT n FROM t ORDER BY n)").first_text(), "1,2");
}

TEST_F(DatabaseTest, TheSameCachedQueryCanRunWhileItIsStillIterating) {
  for (int i = 1; i <= 3; ++i) db_->query("INSERT INTO t (n) VALUES (?1)").bind_all(i).run();
  int rows = 0;
  auto outer = db_->query("SELECT n FROM t ORDER BY n");
  while (outer.step()) {
    // The outer query is still on a row of this same SQL text. Sharing its statement would reset
    // it, so the inner one must start at row 1 each time while the outer still visits three rows.
    auto inner = db_->query("SELECT n FROM t ORDER BY n");
    ASSERT_TRUE(inner.step());
    EXPECT_EQ(inner.int64(0), 1);
    ++rows;
  }
  EXPECT_EQ(rows, 3);
}

TEST_F(DatabaseTest, ASecondWriterGetsSqlitesBusyTextAfterTheWait) {
  db_->exec("PRAGMA journal_mode = WAL");
  Db other = Db::open(test::own_path(dir_ / "t.db"));
  // Shortens the usual wait of 5000 ms to 50 ms, so the test fails over to the busy error quickly.
  other.exec("PRAGMA busy_timeout = 50");
  // Immediate takes the write lock at once, before anything is written, so the other connection's
  // insert has to wait for it.
  Transaction txn(*db_, Transaction::Mode::Immediate);
  try {
    other.query("INSERT INTO t (n) VALUES (1)").run();
    FAIL();
  } catch (const DbError& e) {
    EXPECT_STREQ(e.what(), "database is locked");
  }
}

TEST(PathText, InvalidUtf8BecomesTheReplacementCharacter) {
  EXPECT_EQ(path_text("/home/budi/Dokumen/ü"), "/home/budi/Dokumen/ü");
  // The literal is split because a hex escape takes as many hex digits as follow: unsplit, the b
  // would become part of \xff.
  EXPECT_EQ(path_text(std::string("/a/\xff"
                                  "b")),
            "/a/\xEF\xBF\xBD"
            "b");
  // C0 80 is an overlong form that UTF-8 forbids, and each of its two bytes gets its own
  // replacement character.
  EXPECT_EQ(path_text(std::string("/a/\xC0\x80")), "/a/\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Clock, APinnedClockMovesEveryLocalTimeAndTheSystemClockComesBack) {
  {
    test::PinnedClock clock("2025-12-31 23:59:30");
    EXPECT_EQ(local_now_text(), "2025-12-31 23:59:30");
    EXPECT_EQ(local_stamp_text(), "20251231-235930");
    clock.advance_days(1);
    EXPECT_EQ(local_today_text(), "2026-01-01");
  }
  // The pin ended with the block above; five seconds of slack cover a slow run.
  EXPECT_LE(std::abs(clock_now() - std::time(nullptr)), 5);
}

}  // namespace
}  // namespace orven::db
