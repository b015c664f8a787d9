/*
 * Runs the app-info, diagnostics-export and open-log-folder commands through an application
 * fixture and checks their answers and what they leave on disk. An export goes from the actor and
 * target path through the checks to a zip that holds info.txt first and then the log files, and
 * the tests read that zip back entry by entry. Refusals are checked for their text and for side
 * effects, since a refused export must neither touch an existing file nor create a folder.
 */
#include "db/about.h"

#include <gtest/gtest.h>

#include <cctype>

#include "db/store/connection.h"
#include "test_support/app_fixture.h"
#include "test_support/recording_opener.h"
#include "test_support/zip_reading.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;
using test::read_archive;

class AboutTest : public ::testing::Test {
 protected:
  // User 1 is the one the export accepts. User 2 differs from it in the second argument and user 3
  // only in the flag, so each refusal rests on one condition.
  AboutTest() {
    fixture_.add_user(1, 1, true);
    fixture_.add_user(2, 2, true);
    fixture_.add_user(3, 1, false);
  }
  Result<Json> export_to(std::int64_t actor, const fs::path& path) {
    return fixture_.run("db_export_diagnostics", Json{{"actorId", actor}, {"path", path.string()}});
  }
  fs::path logs() const { return get_logs_dir(fixture_.app()); }

  test::AppFixture fixture_;
};

TEST_F(AboutTest, AppInfoAnswersItsFieldsInOrder) {
  Json info = fixture_.run("db_get_app_info", Json::object()).value();
  fs::path data = fixture_.dir() / "data";
  // Comparing the dumped text makes the order of the fields count as well as their values.
  EXPECT_EQ(info.dump(), Json({{"nama", "ORVEN POS Offline"},
                               {"versi", "0.10.5"},
                               {"schema_version", 10},
                               {"schema_terbaru", 10},
                               {"db_path", (data / "pos.db").string()},
                               {"logs_dir", (data / "logs").string()},
                               {"build", "release"}})
                             .dump());
  Db db = fixture_.open();
  // The version is read from the database at the time of the call: after this the command answers
  // 9, though the program's newest is 10.
  db.exec("PRAGMA user_version = 9");
  EXPECT_EQ(fixture_.run("db_get_app_info", Json::object()).value()["schema_version"], 9);
}

TEST_F(AboutTest, InfoTextHasFiveLinesInItsFixedLayout) {
  EXPECT_EQ(diagnostics_info_text("0.10.5", 9, "2025-03-01 09:15:07"),
            "ORVEN POS Offline\n"
            "Versi aplikasi : 0.10.5\n"
            "Versi skema DB : v9 (terbaru v10)\n"
            "OS             : linux x86_64\n"
            "Dibuat         : 2025-03-01 09:15:07\n");
}

TEST_F(AboutTest, TheArchiveHoldsInfoAndTheTopLevelLogFilesOnly) {
  fs::create_directories(logs() / "old.log");
  fs::create_directories(logs() / "sub");
  test::write_file(logs() / "app.log", "current\n");
  test::write_file(logs() / "app_2025-03-01_02-15-07.log", "rotated\n");
  test::write_file(logs() / "CAPS.LOG", "caps\n");
  test::write_file(logs() / "notes.txt", "not a log\n");
  // std::filesystem treats a leading dot as part of the stem, so .log has an empty extension and
  // is left out, while CAPS.LOG above shows that case is ignored.
  test::write_file(logs() / ".log", "no extension\n");
  test::write_file(logs() / "sub" / "inner.log", "too deep\n");
  test::write_file(logs() / "old.log" / "x.log", "inside a folder\n");
  fs::create_symlink(logs() / "app.log", logs() / "link.log");
  fs::create_symlink(logs() / "sub", logs() / "folder-link.log");

  fs::path target = fixture_.dir() / "diag.zip";
  auto count = export_to(1, target);
  ASSERT_TRUE(count) << count.error();
  // No link is followed: one in the log folder could name pos.db, whose
  // descriptor, closed, would drop SQLite's locks.
  EXPECT_EQ(count.value(), 3);

  // The archive keeps the order in which the folder is iterated, which is unspecified, so the
  // expected order is taken from the same iteration instead of being written out.
  std::vector<std::string> expected_logs;
  for (const auto& entry : fs::directory_iterator(logs())) {
    std::string name = entry.path().filename().string();
    if (name == "app.log" || name == "app_2025-03-01_02-15-07.log" || name == "CAPS.LOG") {
      expected_logs.push_back("logs/" + name);
    }
  }
  auto entries = read_archive(target);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].name, "info.txt");
  for (std::size_t i = 0; i < expected_logs.size(); ++i) EXPECT_EQ(entries[i + 1].name, expected_logs[i]);
  for (const test::ZipEntry& e : entries) {
    EXPECT_EQ(e.method, 8) << e.name;  // deflate
    EXPECT_EQ(e.time, 0) << e.name;
    // A DOS date packs years since 1980 from bit 9, the month from bit 5 and the day in the low
    // five bits: 0 + 32 + 1 = 33.
    EXPECT_EQ(e.date, (0 << 9) | (1 << 5) | 1) << e.name;  // 1980-01-01
    EXPECT_EQ(e.flags & 1, 0) << e.name;                   // not encrypted
    EXPECT_EQ(e.extra_length, 0) << e.name;                // no ZIP64 or other extras
  }
  const std::string fixed =
      "ORVEN POS Offline\n"
      "Versi aplikasi : 0.10.5\n"
      "Versi skema DB : v10 (terbaru v10)\n"
      "OS             : linux x86_64\n"
      "Dibuat         : ";
  const std::string& info = entries[0].content;
  // 19 characters of time and a line feed make 20. The assert also keeps the indexing below within
  // the string.
  ASSERT_EQ(info.size(), fixed.size() + 20) << info;
  EXPECT_EQ(info.substr(0, fixed.size()), fixed);
  // The local time of the export, "%Y-%m-%d %H:%M:%S", and the last line feed.
  std::string_view shape = "dddd-dd-dd dd:dd:dd\n";
  for (std::size_t i = 0; i < shape.size(); ++i) {
    char c = info[fixed.size() + i];
    if (shape[i] == 'd') {
      EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c))) << info;
    } else {
      EXPECT_EQ(c, shape[i]) << info;
    }
  }
  for (const test::ZipEntry& e : entries) {
    if (e.name == "logs/CAPS.LOG") {
      EXPECT_EQ(e.content, "caps\n");
    } else if (e.name == "logs/app_2025-03-01_02-15-07.log") {
      EXPECT_EQ(e.content, "rotated\n");
    }
  }
}

TEST_F(AboutTest, OnlyAnActiveAdminMayExportAndARefusalLeavesTheFileAlone) {
  fs::path target = fixture_.dir() / "diag.zip";
  test::write_file(target, "older file");
  // Ids 0 and 99 are not among the users added above, and they get the same text as a known user
  // without the right.
  for (std::int64_t actor : {0, 2, 3, 99}) {
    auto r = export_to(actor, target);
    ASSERT_FALSE(r) << actor;
    EXPECT_EQ(r.error(), "Aksi ini hanya untuk Admin");
  }
  EXPECT_EQ(test::read_file(target), "older file");
  ASSERT_TRUE(export_to(1, target));
  EXPECT_EQ(read_archive(target).front().name, "info.txt");  // replaced
  // The trailing dot in the prefix spares diag.zip itself and catches only names built by adding
  // to it.
  for (const auto& entry : fs::directory_iterator(fixture_.dir().path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("diag.zip.")) << "temporary file left behind";
  }
}

TEST_F(AboutTest, AFolderThatDoesNotExistIsNotCreated) {
  fs::path target = fixture_.dir() / "missing" / "diag.zip";
  auto r = export_to(1, target);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Gagal membuat " + target.string() + ": No such file or directory");
  EXPECT_FALSE(fs::exists(fixture_.dir() / "missing"));
}

TEST_F(AboutTest, ARelativeTargetIsRefusedAndNothingIsWritten) {
  // User 1 may export, so the refusal can only be about the path, and it is worded as an argument
  // error.
  auto r = export_to(1, "diag.zip");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "invalid args `path` for command `db_export_diagnostics`: path `diag.zip` is not absolute");
  EXPECT_FALSE(fs::exists("diag.zip"));
}

TEST_F(AboutTest, WithoutALogFolderTheArchiveHoldsInfoAlone) {
  // A missing log folder counts as zero logs, not as a failure.
  fs::remove_all(logs());
  fs::path target = fixture_.dir() / "diag.zip";
  EXPECT_EQ(export_to(1, target).value(), 0);
  auto entries = read_archive(target);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "info.txt");
}

TEST_F(AboutTest, OpeningTheLogFolderCreatesItFirst) {
  test::RecordingOpener opener;
  fs::remove_all(logs());
  EXPECT_EQ(fixture_.run("db_open_logs_dir", Json::object()).value(), nullptr);
  EXPECT_TRUE(fs::is_directory(logs()));
  ASSERT_EQ(opener->opened.size(), 1u);
  EXPECT_EQ(opener->opened[0], logs());

  opener->refusal = "Permission denied";
  auto refused = fixture_.run("db_open_logs_dir", Json::object());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Permission denied");

  fs::remove_all(logs());
  test::write_file(logs(), "a file in the way");
  auto blocked = fixture_.run("db_open_logs_dir", Json::object());
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(blocked.error().starts_with("Gagal membuat folder log: ")) << blocked.error();
  // The two are the first call and the refused one, which the opener records too.
  EXPECT_EQ(opener->opened.size(), 2u);  // nothing started for a folder that could not be made
}

}  // namespace
}  // namespace orven::db
