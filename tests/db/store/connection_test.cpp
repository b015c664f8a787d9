/*
 * Starts the database in a fresh temporary folder and checks what the start leaves behind:
 * folders, journal mode, schema version, log lines, and the error text when it fails. The first
 * fixture calls init_database on a folder that does not exist yet, so a test can put an obstacle
 * there beforehand, and connections opened afterwards show the result. The later tests run
 * commands by name through an AppFixture and compare the JSON or the error they answer.
 */
#include "db/store/connection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "db/schema.h"
#include "test_support/app_fixture.h"
#include "test_support/log_capture.h"
#include "test_support/own_path.h"
#include "test_support/recording_opener.h"
#include "test_support/temp_dir.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::StartsWith;

constexpr const char* kConnectionLog = "pos_desktop_lib::db::connection";

class InitDatabaseTest : public ::testing::Test {
 protected:
  // Members are built top to bottom and destroyed in reverse: data_ and log_ need dir_, app_ needs
  // data_, and the log capture ends before the temporary folder object goes. data_ is just a path
  // here; nothing has created it yet.
  test::TempDir dir_;
  fs::path data_ = dir_ / "data" / "com.orven.pos.offline";
  AppHandle app_{data_};
  test::LogCapture log_{dir_ / "logs"};
};

TEST_F(InitDatabaseTest, AFirstStartCreatesTheFoldersAndAWalDatabaseAtVersionTen) {
  auto path = init_database(app_);
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(*path, data_ / "pos.db");
  EXPECT_TRUE(fs::is_directory(data_ / "backups"));
  EXPECT_TRUE(fs::is_directory(data_ / "media"));
  EXPECT_TRUE(fs::is_empty(data_ / "backups"));  // nothing to copy in a new file

  {
    Db db = open_db_connection(app_);
    EXPECT_EQ(db.query("PRAGMA journal_mode").first_text(), "wal");
    EXPECT_EQ(read_schema_version(db), 10);
    EXPECT_EQ(db.query("SELECT nama_satuan FROM data_satuan WHERE id_satuan = 1").first_text(), "PCS");
    // Checked while db is open: SQLite removes the -wal and -shm files when the last connection
    // closes cleanly, so after this block they could be gone.
    EXPECT_TRUE(fs::exists(data_ / "pos.db-wal"));
    EXPECT_TRUE(fs::exists(data_ / "pos.db-shm"));
  }

  EXPECT_THAT(log_.messages(kConnectionLog),
              ElementsAre("Database path: " + (data_ / "pos.db").string(), "Skema database: v0 → v10 (10 migrasi)"));
}

TEST_F(InitDatabaseTest, OnlyTheMoneyPostingConnectionSyncsFully) {
  ASSERT_TRUE(init_database(app_));
  Db posting = open_posting_connection(app_);
  Db other = open_db_connection(app_);
  // 2 is FULL and 1 is NORMAL. In WAL mode FULL syncs the log at each commit, while NORMAL may
  // lose the latest commits at a power cut without damaging the file.
  EXPECT_EQ(posting.query("PRAGMA synchronous").first_int64(), 2);
  EXPECT_EQ(other.query("PRAGMA synchronous").first_int64(), 1);
  EXPECT_EQ(posting.query("PRAGMA foreign_keys").first_int64(), 1);
  EXPECT_EQ(posting.query("PRAGMA busy_timeout").first_int64(), 5000);
}

TEST_F(InitDatabaseTest, ASecondStartFindsTheSchemaCurrent) {
  ASSERT_TRUE(init_database(app_));
  auto again = init_database(app_);
  ASSERT_TRUE(again) << again.error();
  auto messages = log_.messages(kConnectionLog);
  // Two lines come from each start, the path first, so index 3 is the second start's schema line.
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(messages[3], "Skema database sudah terbaru (v10)");
}

TEST_F(InitDatabaseTest, APlainFileNamedBackupsGivesOneWarningAndTheStartGoesOn) {
  fs::create_directories(data_);
  test::write_file(data_ / "backups", "bukan folder");

  auto path = init_database(app_);
  ASSERT_TRUE(path) << path.error();
  Db db = open_db_connection(app_);
  EXPECT_EQ(read_schema_version(db), 10);
  EXPECT_TRUE(fs::is_directory(data_ / "media"));

  std::vector<std::string> warnings;
  // Records of every target are searched, not just kConnectionLog, so a warning logged elsewhere
  // during the start would also break the count of one.
  for (const auto& record : log_.records()) {
    if (record.level == "WARN") warnings.push_back(record.target + " " + record.message);
  }
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_THAT(warnings[0],
              StartsWith(std::string(kConnectionLog) + " Gagal membuat folder " + (data_ / "backups").string() + ": "));
}

TEST_F(InitDatabaseTest, AFileFromANewerProgramFailsTheStartWithTheRunnersText) {
  fs::create_directories(data_);
  {
    Db db = Db::open(test::own_path(data_ / "pos.db"));
    db.exec("CREATE TABLE data_produk (id INTEGER); PRAGMA user_version = 11;");
  }
  auto path = init_database(app_);
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error(),
            "Database ini dibuat oleh versi aplikasi yang lebih baru (skema v11, aplikasi ini hanya mengenal v10). "
            "Perbarui aplikasi sebelum membuka data ini.");

  Db db = Db::open(test::own_path(data_ / "pos.db"));
  EXPECT_EQ(read_schema_version(db), 11);
  EXPECT_EQ(db.query("PRAGMA journal_mode").first_text(), "wal");  // switched before the version test
  // The folder exists, or is_empty would throw, yet holds no copy: the refusal comes after the
  // folders are made and before a safety copy.
  EXPECT_TRUE(fs::is_empty(data_ / "backups"));
}

TEST_F(InitDatabaseTest, ADataFolderThatCannotBeMadeFailsTheStart) {
  // A plain file takes the name of data_'s parent, so no folder can be made below it.
  test::write_file(dir_ / "data", "bukan folder");
  auto path = init_database(app_);
  ASSERT_FALSE(path);
  EXPECT_THAT(path.error(), StartsWith("Gagal membuat folder data aplikasi " + data_.string() + ": "));
}

}  // namespace
}  // namespace orven::db

namespace orven::db {
namespace {

TEST(DataPaths, AnswerTheFourFoldersInOrderWithoutCreatingAny) {
  test::AppFixture fixture;
  // Removed first so that the last check can tell a command that merely names the folder from one
  // that makes it.
  std::filesystem::remove_all(get_media_dir(fixture.app()));
  Json paths = fixture.run("db_get_data_paths", Json::object()).value();
  std::filesystem::path data = fixture.dir() / "data";
  EXPECT_EQ(paths.dump(), Json({{"db_path", (data / "pos.db").string()},
                                {"backup_dir", (data / "backups").string()},
                                {"media_dir", (data / "media").string()},
                                {"logs_dir", (data / "logs").string()}})
                              .dump());
  EXPECT_FALSE(std::filesystem::exists(get_media_dir(fixture.app())));
}

TEST(OpenDataFolder, OpensTheFourFoldersByTheirNamesOnly) {
  test::AppFixture fixture;
  test::RecordingOpener opener;
  std::filesystem::path data = fixture.dir() / "data";
  std::filesystem::remove_all(data / "backups");
  for (auto [which, folder] : {std::pair{"data", data}, std::pair{"logs", data / "logs"},
                               std::pair{"media", data / "media"}, std::pair{"backup", data / "backups"}}) {
    EXPECT_EQ(fixture.run("open_data_folder", Json{{"which", which}}).value(), nullptr);
    EXPECT_EQ(opener->opened.back(), folder);
  }
  EXPECT_TRUE(std::filesystem::is_directory(data / "backups"));  // made again before opening
  // Names match exactly: case and spaces count. The folder on disk is called backups, but the
  // command's word for it is backup.
  for (const char* which : {"Data", " logs", "backups", "", "media "}) {
    auto r = fixture.run("open_data_folder", Json{{"which", which}});
    ASSERT_FALSE(r) << which;
    EXPECT_EQ(r.error(), "Folder tidak dikenal");
  }
  // Still the four from the first loop, so no refused name reached the opener.
  EXPECT_EQ(opener->opened.size(), 4u);
}

TEST(OpenDataFolder, AFailedStartNamesTheFolderAndTheSystemsText) {
  test::AppFixture fixture;
  test::RecordingOpener opener;
  opener->refusal = "No such file or directory";
  auto r = fixture.run("open_data_folder", Json{{"which", "media"}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "Gagal membuka folder " + (fixture.dir() / "data" / "media").string() + ": No such file or directory");
}

}  // namespace
}  // namespace orven::db
