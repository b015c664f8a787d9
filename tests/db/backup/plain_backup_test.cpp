#include <fmt/format.h>
#include <sys/time.h>

#include <future>

#include "db/backup/backup_fixture.h"
#include "db/backup_crypto.h"
#include "db/codec/unicode_text.h"
#include "db/store/own_files.h"
#include "test_support/pinned_clock.h"

namespace orven::db {
namespace {

using test::write_file;

// Sets the file's modification time to a local "%Y-%m-%d %H:%M:%S".
void set_modified(const fs::path& file, const std::string& local) {
  std::tm tm{};
  strptime(local.c_str(), "%Y-%m-%d %H:%M:%S", &tm);
  tm.tm_isdst = -1;
  timeval times[2] = {{std::mktime(&tm), 0}, {std::mktime(&tm), 0}};
  ASSERT_EQ(::utimes(file.c_str(), times), 0);
}

TEST_F(BackupTest, BackupsOfOneSecondGetTheCounterAndAnEmptyFileAtTheNameIsPassedOver) {
  test::PinnedClock clock("2026-04-01 10:20:30");
  Json first = admin("db_backup_now", {{"actorId", 1}});
  Json second = admin("db_backup_now", {{"actorId", 1}, {"destDir", nullptr}});
  ASSERT_TRUE(first.is_object()) << first;
  EXPECT_EQ(first["name"], "orven-backup-20260401-102030.db");
  EXPECT_EQ(second["name"], "orven-backup-20260401-102030-1.db");
  write_file(backup_dir() / "orven-backup-20260401-102030-2.db", "");
  EXPECT_EQ(admin("db_backup_now", {{"actorId", 1}})["name"], "orven-backup-20260401-102030-3.db");
  EXPECT_EQ(fs::file_size(backup_dir() / "orven-backup-20260401-102030-2.db"), 0u);

  EXPECT_EQ(first["path"], (backup_dir() / "orven-backup-20260401-102030.db").string());
  EXPECT_EQ(first["kind"], "manual");
  EXPECT_EQ(first["salinan_kedua"], nullptr);
  EXPECT_EQ(first["encrypted"], false);
  EXPECT_EQ(mode_of(first["path"].get<std::string>()), 0600u);
  EXPECT_EQ(metadata(kLastBackupAtKey), "2026-04-01 10:20:30");
  EXPECT_EQ(audit_rows("backup.create"), 3);
  Db db = open();
  EXPECT_EQ(db.query("SELECT detail FROM audit_log WHERE aksi = 'backup.create' ORDER BY id LIMIT 1").first_text(),
            R"({"file":"orven-backup-20260401-102030.db"})");
}

// Whether the backup at `path` is whole: a plain one passes SQLite's
// integrity check, a package opens with its database and photos.
std::string whole(const fs::path& path) {
  if (has_package_extension(path)) {
    test::TempDir opened_in;
    auto opened = open_backup_package(Road::RestorePackage, OwnFiles(AppHandle{opened_in / "data"}), path, true,
                                      std::nullopt, opened_in.path());
    return opened ? "ok" : opened.error();
  }
  Db db = Db::open_read_only(path);
  return db.query("PRAGMA integrity_check").first_text().value_or("");
}

// Each pair of backups of one kind asked for at once: two plain ones into
// the backup folder, two into a folder the user chose, two packages.
struct BackupPair {
  const char* command;
  bool chosen_folder;
};
constexpr BackupPair kPairs[] = {{"db_backup_now", false}, {"db_backup_now", true}, {"db_backup_pack", false}};

Json pair_arguments(const BackupPair& pair, const fs::path& chosen) {
  Json args{{"actorId", 1}};
  if (pair.chosen_folder) args["destDir"] = chosen.string();
  if (std::string_view(pair.command) == "db_backup_pack") args["withMedia"] = true;
  return args;
}

// Two backups of one second into one folder both succeed, the second under
// the counter's name, and each file is whole; never "File exists".
TEST_F(BackupTest, TwoBackupsAskedForAtOnceInOneSecondBothSucceedWhole) {
  test::PinnedClock clock("2026-04-01 10:20:30");
  fs::path chosen = fx_.dir() / "pilihan";
  write_file(get_media_dir(fx_.app()) / "produk" / "a.jpg", "foto");
  for (const BackupPair& pair : kPairs) {
    SCOPED_TRACE(std::string(pair.command) + (pair.chosen_folder ? " elsewhere" : ""));
    std::set<std::string> names;
    for (int round = 0; round < 3; ++round) {
      auto first = std::async(std::launch::async, [&] { return admin(pair.command, pair_arguments(pair, chosen)); });
      Json second = admin(pair.command, pair_arguments(pair, chosen));
      for (const Json& answer : {first.get(), second}) {
        ASSERT_TRUE(answer.is_object()) << answer;
        EXPECT_TRUE(names.insert(answer["name"].get<std::string>()).second) << answer["name"];
        EXPECT_EQ(whole(answer["path"].get<std::string>()), "ok") << answer["name"];
      }
    }
    // The stamp of the second, then its counters.
    std::string stem = "orven-backup-20260401-102030";
    std::string suffix = std::string_view(pair.command) == "db_backup_pack" ? ".orvenbak" : ".db";
    std::set<std::string> expected = {stem + suffix};
    for (int counter = 1; counter < 6; ++counter) expected.insert(stem + "-" + std::to_string(counter) + suffix);
    EXPECT_EQ(names, expected);
  }
}

// The same through the running program on the real clock, ten times: every
// answer 200 and every file whole.
TEST(BackupsAtOnce, TenPairsThroughTheBridgeAreAllAnsweredAndWhole) {
  test::TempDir dir;
  fs::path data = dir / "data";
  test::Program program(data, test::free_port());
  std::string admin = add_bridge_users(data).admin;
  fs::path chosen = dir / "pilihan";
  for (int round = 0; round < 10; ++round) {
    const BackupPair& pair = kPairs[round % std::size(kPairs)];
    SCOPED_TRACE(std::string(pair.command) + (pair.chosen_folder ? " elsewhere" : "") + " " + std::to_string(round));
    auto ask = [&] { return program.call(pair.command, pair_arguments(pair, chosen).dump(), admin); };
    auto first = std::async(std::launch::async, ask);
    test::Answer second = ask();
    test::Answer answers[] = {first.get(), second};
    for (const test::Answer& answer : answers) {
      ASSERT_EQ(answer.status, 200) << answer.body;
      EXPECT_EQ(whole(answer.body["path"].get<std::string>()), "ok") << answer.body["name"];
    }
    EXPECT_NE(answers[0].body["name"], answers[1].body["name"]);
  }
}

TEST_F(BackupTest, RotationKeepsTheNewestNamesAndNeverRemovesAFolderNamedLikeABackup) {
  set_metadata(kRetentionKey, "3");
  for (const char* name :
       {"orven-backup-20250101-000000.db", "orven-backup-20250102-000000.db", "orven-backup-20250103-000000.db",
        "orven-backup-20250104-000000-1.db", "orven-backup-20250104-000000.db", "orven-auto-20250101-000000.orvenbak",
        "pre-restore-20250101-000000.db", "orven-backup-20250101-000000.orvenbak"}) {
    write_file(backup_dir() / name, "x");
  }
  fs::create_directory(backup_dir() / "orven-backup-20990101-000000.db");
  test::PinnedClock clock("2026-01-01 00:00:00");
  ASSERT_TRUE(admin("db_backup_now", {{"actorId", 1}}).is_object());
  EXPECT_EQ(names_in(backup_dir()), (std::vector<std::string>{
                                        "orven-auto-20250101-000000.orvenbak",
                                        "orven-backup-20250101-000000.orvenbak",
                                        "orven-backup-20250104-000000.db",
                                        "orven-backup-20260101-000000.db",
                                        "orven-backup-20990101-000000.db",
                                        "pre-restore-20250101-000000.db",
                                    }));
  EXPECT_EQ(rotate_plain_backups(fx_.dir() / "tidak-ada", 1), 0u);
}

TEST_F(BackupTest, ABlankDestinationIsTheDefaultBackupAndAnotherFolderIsNeitherRotatedNorCopied) {
  set_metadata(kRetentionKey, "3");
  for (int day = 1; day <= 4; ++day)
    write_file(backup_dir() / fmt::format("orven-backup-2025010{}-000000.db", day), "x");
  fs::path usb = fx_.dir() / "usb" / "baru";
  fs::path second = fx_.dir() / "kedua";
  ASSERT_EQ(admin("db_backup_set_secondary", {{"actorId", 1}, {"dir", second.string()}}), nullptr);

  Json outside = admin("db_backup_now", {{"actorId", 1}, {"destDir", "  " + usb.string() + " "}});
  ASSERT_TRUE(outside.is_object()) << outside;
  EXPECT_EQ(fs::path(outside["path"].get<std::string>()).parent_path(), usb);
  EXPECT_EQ(outside["salinan_kedua"], nullptr);
  EXPECT_EQ(mode_of(usb), 0700u);
  EXPECT_EQ(names_in(backup_dir()).size(), 4u);
  EXPECT_TRUE(fs::is_empty(second));

  Json status = admin("db_backup_status");
  EXPECT_EQ(status["days_since"], 0);
  EXPECT_EQ(status["stale"], false);
  EXPECT_EQ(status["backup_count"], 4);

  Json spaces = admin("db_backup_now", {{"actorId", 1}, {"destDir", "   "}});
  ASSERT_TRUE(spaces.is_object()) << spaces;
  EXPECT_EQ(fs::path(spaces["path"].get<std::string>()).parent_path(), backup_dir());
  EXPECT_EQ(names_in(backup_dir()).size(), 3u);
  EXPECT_EQ(names_in(second), std::vector<std::string>{spaces["name"].get<std::string>()});
}

TEST_F(BackupTest, ANamedDestinationNeverLiesInTheProgramsOwnFolders) {
  for (const fs::path& dest : {backup_dir(), data_dir() / "media" / "baru", data_dir()}) {
    Json refused = admin("db_backup_now", {{"actorId", 1}, {"destDir", dest.string()}});
    EXPECT_EQ(refused, "Gagal membuat backup ke " + dest.string() + ": Tidak dapat menulis ke folder data aplikasi");
  }
  EXPECT_FALSE(fs::exists(data_dir() / "media" / "baru"));
  EXPECT_TRUE(fs::is_empty(backup_dir()));
  EXPECT_EQ(audit_rows("backup.create"), 0);
  EXPECT_EQ(metadata(kLastBackupAtKey), std::nullopt);
}

// Every command that takes a folder for backups refuses a relative one the
// same way, before anything is written relative to the working folder.
TEST_F(BackupTest, EveryBackupFolderCommandRefusesARelativeFolderWithTheSameText) {
  set_metadata(kSecondaryDirKey, "/lama");
  struct Command {
    std::string name;
    std::string field;
  };
  const Command commands[] = {
      {"db_backup_now", "destDir"}, {"db_backup_pack", "destDir"}, {"db_backup_set_secondary", "dir"}};
  for (const Command& c : commands) {
    for (std::string dir : {"../etc/passwd", "usb", " usb/baru ", "./"}) {
      app::Reply reply = call(1, c.name, {{"actorId", 1}, {c.field, dir}});
      EXPECT_FALSE(reply.ok) << c.name << " " << dir;
      EXPECT_EQ(reply.body, fmt::format("invalid args `{}` for command `{}`: path `{}` is not absolute", c.field,
                                        c.name, trim_white_space(dir)));
    }
  }
  EXPECT_FALSE(fs::exists("usb"));
  EXPECT_FALSE(fs::is_directory("../etc/passwd"));
  EXPECT_TRUE(!fs::exists(backup_dir()) || fs::is_empty(backup_dir()));
  EXPECT_EQ(audit_rows("backup.create"), 0);
  EXPECT_EQ(metadata(kLastBackupAtKey), std::nullopt);
  EXPECT_EQ(metadata(kSecondaryDirKey), "/lama");
}

TEST_F(BackupTest, TheListHoldsOnlyBackupFilesNewestFirstAndByNameWithinASecond) {
  for (const char* name : {"b.db", "a.db", "c.orvenbak", "x.DB", "a.ORVENBAK", "notes.txt"}) {
    write_file(backup_dir() / name, "x");
  }
  fs::create_directory(backup_dir() / "folder.db");
  set_modified(backup_dir() / "a.db", "2026-01-02 10:00:00");
  set_modified(backup_dir() / "b.db", "2026-01-02 10:00:00");
  set_modified(backup_dir() / "c.orvenbak", "2026-01-03 09:00:00");
  Json list = admin("db_list_backups");
  std::vector<std::string> names;
  for (const Json& info : list) names.push_back(info["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"c.orvenbak", "b.db", "a.db"}));
  EXPECT_EQ(list[0]["modified"], "2026-01-03 09:00:00");

  fs::remove_all(backup_dir());
  EXPECT_EQ(admin("db_list_backups"), Json::array());
}

TEST_F(BackupTest, DeletingTakesOnlyAWellFormedNameOfARegularFileInTheBackupFolder) {
  write_file(backup_dir() / "abc", "jangan dihapus");
  write_file(backup_dir() / "orven-backup-1.db", "x");
  write_file(fx_.dir() / "luar.db", "x");
  fs::create_directory(backup_dir() / "folder.db");
  fs::create_symlink(fx_.dir() / "luar.db", backup_dir() / "tautan.db");
  const std::pair<std::string, std::string> cases[] = {
      {std::string("abc\0.db", 7), "Nama file backup tidak valid"},
      {"..\\pos.db", "Nama file backup tidak valid"},
      {"a/b.db", "Nama file backup tidak valid"},
      {"x..db", "Nama file backup tidak valid"},
      {"backup.zip", "Nama file backup tidak valid"},
      {"orven-backup-1.db ", "Nama file backup tidak valid"},
      {"baris\n.db", "Nama file backup tidak valid"},
      {"tidak-ada.db", "File backup tidak ditemukan"},
      {"folder.db", "File backup tidak ditemukan"},
      {"tautan.db", "File backup tidak ditemukan"},
  };
  for (const auto& [name, message] : cases) {
    EXPECT_EQ(admin("db_delete_backup", {{"actorId", 1}, {"name", name}}), message) << name;
  }
  EXPECT_TRUE(fs::exists(backup_dir() / "abc"));
  EXPECT_TRUE(fs::exists(fx_.dir() / "luar.db"));
  EXPECT_TRUE(fs::is_directory(backup_dir() / "folder.db"));
  EXPECT_EQ(audit_rows("backup.delete"), 0);

  EXPECT_EQ(admin("db_delete_backup", {{"actorId", 1}, {"name", "orven-backup-1.db"}}), nullptr);
  EXPECT_FALSE(fs::exists(backup_dir() / "orven-backup-1.db"));
  Db db = open();
  EXPECT_EQ(db.query("SELECT detail FROM audit_log WHERE aksi = 'backup.delete'").first_text(),
            R"({"file":"orven-backup-1.db"})");
}

TEST_F(BackupTest, StatusCountsWholeDaysOnTheWallClockIsStaleFromSevenAndReadsOnlyRealFullWidthTimes) {
  struct Case {
    std::optional<std::string> stored;
    Json days;
    bool stale;
  };
  const Case cases[] = {
      {std::nullopt, nullptr, true},      {"kemarin", nullptr, true},
      {"2026-06-08 12:00:00", 7, true},   {"2026-06-08 12:00:01", 6, false},
      {"2026-06-08 12:01:00", 6, false},  {"2026-06-15 12:00:00", 0, false},
      {"2026-06-16 12:00:00", -1, false}, {"2026-02-30 10:00:00", nullptr, true},
      {"2026-1-5 1:2:3", nullptr, true},  {"2026-06-15 12:00:00 ", nullptr, true},
  };
  test::PinnedClock clock("2026-06-15 12:00:00");
  for (const char* name : {"orven-backup-a.db", "orven-auto-b.orvenbak", "orven-backup-c.txt", "pre-reset-d.db"}) {
    write_file(backup_dir() / name, "x");
  }
  fs::create_directory(backup_dir() / "orven-auto-folder");
  for (const Case& c : cases) {
    clear_metadata(kLastBackupAtKey);
    if (c.stored) set_metadata(kLastBackupAtKey, *c.stored);
    Json status = admin("db_backup_status");
    EXPECT_EQ(status, (Json{{"last_backup_at", json_or_null(c.stored)},
                            {"days_since", c.days},
                            {"backup_count", 4},
                            {"retensi", 14},
                            {"stale", c.stale}}))
        << c.stored.value_or("(none)");
  }
}

}  // namespace
}  // namespace orven::db
