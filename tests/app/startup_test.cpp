/*
 * Runs the application's setup on a temporary data folder and checks what it leaves behind: log
 * records in order, the schema version, the error it returns for a database it can't prepare, and
 * the permissions on disk. The tests share no folder. The first two place a LogCapture before
 * calling setup_app and compare its records, while the last runs init_logging, setup_app and
 * log::shutdown twice over one folder to compare a first start with a later one.
 */
#include "app/startup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/log.h"
#include "db/store/migrations.h"
#include "test_support/log_capture.h"
#include "test_support/own_path.h"
#include "test_support/temp_dir.h"

namespace orven::app {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// Every record as "LEVEL target message", leaving out the migration runner's own lines.
std::vector<std::string> lines_without_migrations(test::LogCapture& log) {
  std::vector<std::string> out;
  for (const auto& r : log.records()) {
    if (r.target != "pos_desktop_lib::db::migrations") out.push_back(r.level + " " + r.target + " " + r.message);
  }
  return out;
}

TEST(SetupApp, AFirstStartLogsItsStepsInOrderAndLeavesAVersionTenDatabase) {
  test::TempDir dir;
  fs::path data = dir / "data";
  test::LogCapture log(dir / "logs");
  db::AppHandle app{data};

  ASSERT_TRUE(setup_app(app));
  std::string db_path = (data / "pos.db").string();
  EXPECT_THAT(
      lines_without_migrations(log),
      ElementsAre("INFO pos_desktop_lib Memulai ORVEN POS Offline v" ORVEN_VERSION,
                  "INFO pos_desktop_lib::db::connection Database path: " + db_path,
                  "INFO pos_desktop_lib::db::connection Skema database: v0 → v10 (10 migrasi)",
                  "INFO pos_desktop_lib Database siap: " + db_path, "INFO pos_desktop_lib Setup aplikasi selesai"));
  db::Db db = db::open_db_connection(app);
  EXPECT_EQ(db::read_schema_version(db), 10);
}

TEST(SetupApp, AFailedDatabasePreparationIsLoggedAsAnErrorAndEndsTheStart) {
  test::TempDir dir;
  fs::path data = dir / "data";
  fs::create_directories(data);
  {
    // Version 11 is one past the 10 that a finished setup leaves, so preparation has to fail. The
    // block closes this connection before setup_app opens the same file.
    db::Db db = db::Db::open(test::own_path(data / "pos.db"));
    db.exec("PRAGMA user_version = 11");
  }
  test::LogCapture log(dir / "logs");

  auto started = setup_app(db::AppHandle{data});
  ASSERT_FALSE(started);
  auto lines = lines_without_migrations(log);
  // The size is asserted first because lines[2] would otherwise read past the end. Three records
  // also prove that nothing is logged after the error.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], "ERROR pos_desktop_lib Gagal menginisialisasi database: " + started.error());
}

TEST(SetupApp, TheDataFolderLogsAndDatabaseFilesAreTheOwnersAlone) {
  test::TempDir dir;
  fs::path data = dir / "data";
  db::AppHandle app{data};
  const fs::perms folder = fs::perms::owner_all;
  const fs::perms file = fs::perms::owner_read | fs::perms::owner_write;
  auto expect_private = [&] {
    for (const char* p : {"", "backups", "media", "logs"}) EXPECT_EQ(fs::status(data / p).permissions(), folder) << p;
    // A connection in use keeps the -wal and -shm files.
    db::Db db = db::open_db_connection(app);
    // The write makes SQLite create both side files. IF NOT EXISTS is needed because the lambda
    // runs twice on one database.
    db.exec("CREATE TABLE IF NOT EXISTS t (x); INSERT INTO t VALUES (1)");
    for (const char* p : {"pos.db", "pos.db-wal", "pos.db-shm", "logs/app.log"})
      EXPECT_EQ(fs::status(data / p).permissions(), file) << p;
  };

  init_logging(app);
  ASSERT_TRUE(setup_app(app));
  expect_private();
  // Ends the first start's logging so that the next init_logging has to open the log again, over
  // the widened permissions.
  log::shutdown();

  // A folder an earlier version left open to others is closed at the next start.
  for (const char* p : {"", "backups", "logs"}) fs::permissions(data / p, fs::perms::all);
  for (const char* p : {"pos.db", "logs/app.log"}) fs::permissions(data / p, fs::perms::all);
  init_logging(app);
  ASSERT_TRUE(setup_app(app));
  expect_private();
  log::shutdown();
}

}  // namespace
}  // namespace orven::app
