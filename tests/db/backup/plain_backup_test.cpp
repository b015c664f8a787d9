/*
 * Tests the backup commands by their answers, the files they leave, the stored time and the audit
 * rows: naming, rotation, listing, deletion, status and refusals. The fixture cases call commands
 * inside the test process, and those about names or days pin the clock so that stamps can be
 * written out in full. Two cases start the running program on the real clock and compare names
 * only with each other or with earlier answers. The cases that ask for two backups at once share
 * one table of pairs, one argument builder and one check that a file is whole.
 */
#include <fmt/format.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <future>

#include "db/backup/backup_fixture.h"
#include "db/backup_crypto.h"
#include "db/codec/unicode_text.h"
#include "db/store/own_files.h"
#include "test_support/door_seam.h"
#include "test_support/log_capture.h"
#include "test_support/own_path.h"
#include "test_support/pinned_clock.h"

namespace orven::db {
namespace {

using test::write_file;

// Sets the file's modification time to a local "%Y-%m-%d %H:%M:%S".
void set_modified(const fs::path& file, const std::string& local) {
  std::tm tm{};
  strptime(local.c_str(), "%Y-%m-%d %H:%M:%S", &tm);
  // With -1, mktime decides itself whether daylight saving applies at that local time; the zero
  // left by the initialiser would claim that it never does and could shift the file's time by an
  // hour.
  tm.tm_isdst = -1;
  // The first entry is the access time, the second the modification time. Microseconds stay 0, so
  // two files given the same text tie exactly, which the list's order within a second relies on.
  timeval times[2] = {{std::mktime(&tm), 0}, {std::mktime(&tm), 0}};
  ASSERT_EQ(::utimes(file.c_str(), times), 0);
}

// With the clock pinned, every backup here wants the same stamp: the first gets the bare name, the
// second "-1", and the third finds "-2" taken by the empty file and gets "-3".
TEST_F(BackupTest, BackupsOfOneSecondGetTheCounterAndAnEmptyFileAtTheNameIsPassedOver) {
  test::PinnedClock clock("2026-04-01 10:20:30");
  Json first = admin("db_backup_now", {{"actorId", 1}});
  // A null destDir means the same as none: this backup lands beside the first, which is why it
  // needs a counter.
  Json second = admin("db_backup_now", {{"actorId", 1}, {"destDir", nullptr}});
  ASSERT_TRUE(first.is_object()) << first;
  EXPECT_EQ(first["name"], "orven-backup-20260401-102030.db");
  EXPECT_EQ(second["name"], "orven-backup-20260401-102030-1.db");
  write_file(backup_dir() / "orven-backup-20260401-102030-2.db", "");
  EXPECT_EQ(admin("db_backup_now", {{"actorId", 1}})["name"], "orven-backup-20260401-102030-3.db");
  // Still zero bytes: the file at the taken name was neither filled nor replaced, even though it
  // held nothing.
  EXPECT_EQ(fs::file_size(backup_dir() / "orven-backup-20260401-102030-2.db"), 0u);

  EXPECT_EQ(first["path"], (backup_dir() / "orven-backup-20260401-102030.db").string());
  EXPECT_EQ(first["kind"], "manual");
  EXPECT_EQ(first["salinan_kedua"], nullptr);
  EXPECT_EQ(first["encrypted"], false);
  EXPECT_EQ(mode_of(first["path"].get<std::string>()), 0600u);
  EXPECT_EQ(metadata(kLastBackupAtKey), "2026-04-01 10:20:30");
  EXPECT_EQ(audit_rows("backup.create"), 3);
  Db db = open();
  // The oldest of the three rows belongs to the first backup; its detail holds the bare file name,
  // not the path.
  EXPECT_EQ(db.query("SELECT detail FROM audit_log WHERE aksi = 'backup.create' ORDER BY id LIMIT 1").first_text(),
            R"({"file":"orven-backup-20260401-102030.db"})");
}

// Whether the backup at `path` is whole: a plain one passes SQLite's
// integrity check, a package opens with its database and photos.
std::string whole(const fs::path& path) {
  // Both branches give "ok" for a whole file, the word SQLite's integrity check itself answers, so
  // callers compare with one value and a failure prints its own reason.
  if (has_package_extension(path)) {
    // Receives what the package unpacks and is removed on return, so it must outlive the opening;
    // nothing is written beside the backup under test.
    test::TempDir opened_in;
    auto opened = open_backup_package(Road::RestorePackage, OwnFiles(AppHandle{opened_in / "data"}), path, true,
                                      std::nullopt, test::own_path(opened_in.path()));
    return opened ? "ok" : opened.error();
  }
  Db db = Db::open_read_only(test::own_path(path));
  return db.query("PRAGMA integrity_check").first_text().value_or("");
}

// Each pair of backups of one kind asked for at once: two plain ones into
// the backup folder, two into a folder the user chose, two packages.
struct BackupPair {
  const char* command;
  bool chosen_folder;
};
constexpr BackupPair kPairs[] = {{"db_backup_now", false}, {"db_backup_now", true}, {"db_backup_pack", false}};

// Adds only what the pair needs: without a chosen folder destDir is left out altogether, and
// withMedia goes to the package command alone.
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
    // Lives across the three rounds of a pair, so a name given twice in any of them is caught: 3
    // rounds of 2 backups must give 6 different names.
    std::set<std::string> names;
    for (int round = 0; round < 3; ++round) {
      // The lambda borrows the loop's variables. That holds because the future is waited for
      // inside the same round, by get() or, on an early exit, by the destructor of a future from
      // std::async.
      auto first = std::async(std::launch::async, [&] { return admin(pair.command, pair_arguments(pair, chosen)); });
      Json second = admin(pair.command, pair_arguments(pair, chosen));
      // get() waits for the other thread, so both backups have ended before either file is opened.
      for (const Json& answer : {first.get(), second}) {
        ASSERT_TRUE(answer.is_object()) << answer;
        EXPECT_TRUE(names.insert(answer["name"].get<std::string>()).second) << answer["name"];
        EXPECT_EQ(whole(answer["path"].get<std::string>()), "ok") << answer["name"];
      }
    }
    // The stamp of the second, then its counters.
    std::string stem = "orven-backup-20260401-102030";
    std::string suffix = std::string_view(pair.command) == "db_backup_pack" ? ".orvenbak" : ".db";
    // Every pair starts again at the bare stamp: counters run per folder and per suffix. The
    // packages share the folder with six plain backups of the same second, yet the first is still
    // "orven-backup-20260401-102030.orvenbak" and the last ends in "-5".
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
    // Takes the pairs in turn: rounds 0, 3, 6 and 9 make plain backups in the default folder, 1, 4
    // and 7 in the chosen one, and 2, 5 and 8 packages.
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
    // On the real clock the two may fall into one second or into two, so the exact names can't be
    // foretold; only that they differ.
    EXPECT_NE(answers[0].body["name"], answers[1].body["name"]);
  }
}

// The two backups that rotate their own kind: the plain one on demand and
// the automatic package.
struct RotatingKind {
  const char* command;  // none: the automatic backup
  std::string prefix;
  std::string suffix;
};

// What lies in the backup folder before a backup in a second of 2026-04-01
// 10:20 with the retention at 3: names as "{prefix}{middle}{suffix}" of the
// kind.
struct RotationCase {
  const char* what;
  std::vector<std::string> files;    // regular files
  std::vector<std::string> folders;  // folders named like backups
  std::vector<std::string> fifos;    // pipes named like backups
  // Differs from the stamp only where files of the same second already lie in the folder.
  std::string made;                  // the new backup's middle
  // Excludes the new backup, so with the retention at 3 at most two real backups stand here; names
  // the rotation does not recognise come on top.
  std::vector<std::string> kept;     // the regular files left beside it
};

// The cases for a backup at `stamp` ("20260401-1020SS").
std::vector<RotationCase> rotation_cases(const std::string& stamp) {
  // Twelve files, the bare stamp and "-1" to "-11", so the new one is "-12" and "-10" and "-11"
  // stay with it. Compared as text, "-9" would come after "-11" and be kept in its place.
  std::vector<std::string> same_second = {stamp};
  for (int counter = 1; counter <= 11; ++counter) same_second.push_back(fmt::format("{}-{}", stamp, counter));
  const std::vector<std::string> older = {"20260301-000000", "20260302-000000", "20260303-000000"};
  // Stamped later than any real file of a case: were folders or pipes counted as backups, they
  // would change which of the older files go.
  const std::vector<std::string> ahead = {"20991231-235901", "20991231-235902", "20991231-235903"};
  // In the first case five backups shrink to three: the new one, the one of March 2026 and the
  // latest stamped ahead, while 20270401-102030 and -102031 go. In the last, only 20260301-000000
  // goes: a plain word, the counters "-01" and "-0" and a month 13 are no backup names, so those
  // files are neither counted nor removed.
  return {
      {"real backups stamped a year ahead",
       {"20270401-102030", "20270401-102031", "20270401-102032", "20260301-000000"},
       {},
       {},
       stamp,
       {"20260301-000000", "20270401-102032"}},
      {"folders", older, ahead, {}, stamp, {"20260302-000000", "20260303-000000"}},
      {"pipes", older, {}, ahead, stamp, {"20260302-000000", "20260303-000000"}},
      {"twelve of the same second", same_second, {}, {}, stamp + "-12", {stamp + "-10", stamp + "-11"}},
      {"names no backup takes",
       {"20260301-000000", "20260302-000000", "20260303-000000", "catatan", "20260304-000000-01", "20260305-000000-0",
        "20261301-000000"},
       {},
       {},
       stamp,
       {"20260302-000000", "20260303-000000", "catatan", "20260304-000000-01", "20260305-000000-0", "20261301-000000"}},
  };
}

// The rotation keeps the backup its own call made and orders real backups
// by stamp, then counter, as numbers, a stamp ahead of now after all others;
// only regular files count. Whatever the folder holds, the new backup is on
// disk and listed after the answer, and its time is stored. Each case has a
// second of its own: the folder is emptied by hand between them, and the
// names of a second are never given again.
TEST_F(BackupTest, TheRotationKeepsTheBackupItsCallMadeWhateverTheFolderHolds) {
  const RotatingKind kinds[] = {{"db_backup_now", "orven-backup-", ".db"}, {nullptr, "orven-auto-", ".orvenbak"}};
  set_metadata(kRetentionKey, "3");
  test::PinnedClock clock("2026-04-01 10:20:30");
  int run = 0;
  for (const RotatingKind& kind : kinds) {
    // The empty stamp serves only to count the cases. The run number goes on across both kinds, so
    // 2 kinds of 5 cases use the seconds 30 to 39; more than 30 runs would pass 59 and give no
    // valid time.
    for (std::size_t i = 0; i < rotation_cases("").size(); ++i, ++run) {
      const std::string second = fmt::format("{:02}", 30 + run);
      clock.set("2026-04-01 10:20:" + second);
      // Must be a copy: the vector it is taken from is a temporary that ends with this statement.
      const RotationCase c = rotation_cases("20260401-1020" + second)[i];
      SCOPED_TRACE(fmt::format("{} {}", kind.prefix, c.what));
      auto name = [&](const std::string& middle) { return kind.prefix + middle + kind.suffix; };
      fs::remove_all(backup_dir());
      fs::create_directories(backup_dir());
      // Without this, the time stored by the run before could stand in for one this run failed to
      // store.
      clear_metadata(kLastBackupAtKey);
      for (const std::string& middle : c.files) write_file(backup_dir() / name(middle), "x");
      for (const std::string& middle : c.folders) fs::create_directory(backup_dir() / name(middle));
      for (const std::string& middle : c.fifos) ASSERT_EQ(::mkfifo((backup_dir() / name(middle)).c_str(), 0600), 0);

      const std::string made = name(c.made);
      // Only regular files can be rotated away, so what is not kept was removed: 4 - 2 = 2 for the
      // backups stamped ahead, 12 - 2 = 10 for those of the same second.
      std::size_t removed = c.files.size() - c.kept.size();
      if (kind.command) {
        Json answer = admin(kind.command, {{"actorId", 1}});
        ASSERT_TRUE(answer.is_object()) << answer;
        EXPECT_EQ(answer["name"], made);
      } else {
        // The automatic backup returns nothing to check, so its name and the number of files
        // rotated are read from its log line, with a log path of its own for each run.
        test::LogCapture log(fx_.dir() / fmt::format("log-{}", run));
        run_auto_backup(fx_.app());
        EXPECT_EQ(log.messages("pos_desktop_lib::db::backup"),
                  std::vector<std::string>{fmt::format("Auto-backup dibuat: {} (tanpa enkripsi, dengan foto); {} file "
                                                       "lama dirotasi",
                                                       made, removed)});
      }
      std::vector<std::string> expected = {made};
      for (const std::string& middle : c.kept) expected.push_back(name(middle));
      for (const std::string& middle : c.folders) expected.push_back(name(middle));
      for (const std::string& middle : c.fifos) expected.push_back(name(middle));
      // The vectors are compared element by element, so the order in which the case lists its
      // names must not matter.
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(names_in(backup_dir()), expected);
      EXPECT_TRUE(fs::is_regular_file(backup_dir() / made));
      std::vector<std::string> listed;
      for (const Json& info : admin("db_list_backups")) listed.push_back(info["name"]);
      EXPECT_NE(std::find(listed.begin(), listed.end(), made), listed.end());
      EXPECT_EQ(metadata(kLastBackupAtKey), "2026-04-01 10:20:" + second);
      EXPECT_EQ(admin("db_backup_status")["stale"], false);
    }
  }
  // A folder that does not exist is no failure for the rotation: it removes nothing and answers 0.
  fs::path missing = fx_.dir() / "tidak-ada";
  EXPECT_EQ(rotate_plain_backups(missing, 1, BackupName::take(missing, kManualPrefix, kPlainSuffix)), 0u);
}

// Through the running program on the real clock: with three backups stamped
// far ahead and the retention at 3, each backup answered is on disk and
// listed, and the rotation takes the ones stamped ahead first.
TEST(BackupBridge, EachBackupAnsweredIsKeptBesideBackupsStampedAhead) {
  test::TempDir dir;
  fs::path data = dir / "data";
  test::Program program(data, test::free_port());
  std::string admin = add_bridge_users(data).admin;
  {
    Db db = Db::open(test::own_path(data / "pos.db"));
    ASSERT_TRUE(write_sync_metadata(db, kRetentionKey, "3").ok());
  }
  fs::path backups = data / "backups";
  fs::create_directories(backups);
  for (int second = 1; second <= 3; ++second) {
    write_file(backups / fmt::format("orven-backup-20991231-23590{}.db", second), "x");
  }
  std::vector<std::string> made;
  for (int round = 0; round < 4; ++round) {
    test::Answer answer = program.call("db_backup_now", R"({"actorId":1})", admin);
    ASSERT_EQ(answer.status, 200) << answer.body;
    made.push_back(answer.body["name"]);
    EXPECT_TRUE(fs::is_regular_file(answer.body["path"].get<std::string>())) << made.back();
    std::vector<std::string> listed;
    for (const Json& info : program.call("db_list_backups", "{}", admin).body) listed.push_back(info["name"]);
    EXPECT_NE(std::find(listed.begin(), listed.end(), made.back()), listed.end()) << made.back();
    EXPECT_EQ(program.call("db_backup_status", "{}", admin).body["stale"], false);
  }
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(backups)) left.insert(entry.path().filename().string());
  // Each of the first three rounds pushes out one file stamped ahead, the lowest stamp first,
  // leaving the three backups made so far. The fourth finds only real ones and takes the oldest,
  // so all but the first of the four remain.
  EXPECT_EQ(left, std::set<std::string>(made.begin() + 1, made.end()));
}

// A backup taken away between its making and the answer is no backup made:
// the command fails with the reading's text and stores neither the time nor
// an audit row; the automatic backup logs the failure.
TEST_F(BackupTest, ABackupGoneBeforeTheAnswerIsAFailure) {
  test::PinnedClock clock("2026-04-01 10:20:30");
  fs::path away = fx_.dir() / "dipindah";
  const std::pair<const char*, std::string> kinds[] = {{"db_backup_now", "orven-backup-20260401-102030.db"},
                                                       {nullptr, "orven-auto-20260401-102030.orvenbak"}};
  for (const auto& [command, made] : kinds) {
    SCOPED_TRACE(made);
    fs::path path = backup_dir() / made;
    fs::create_directories(backup_dir());
    std::string message = fmt::format("Gagal membaca {}: No such file or directory", path.string());
    // The record of the new file is read through the door; the file goes
    // right after its first look.
    test::RenameAfterTheLook rename(path, away);
    if (command) {
      EXPECT_EQ(admin(command, {{"actorId", 1}}), message);
      EXPECT_EQ(metadata(kLastBackupAtKey), std::nullopt);
    } else {
      test::LogCapture log(fx_.dir() / "log");
      run_auto_backup(fx_.app());
      EXPECT_EQ(log.messages("pos_desktop_lib::db::backup"), std::vector<std::string>{"Auto-backup gagal: " + message});
    }
    // Shows that the file was really moved by the seam; otherwise the failure could have come from
    // something else.
    EXPECT_TRUE(rename.happened());
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(audit_rows("backup.create"), 0);
  }
}

TEST_F(BackupTest, ABlankDestinationIsTheDefaultBackupAndAnotherFolderIsNeitherRotatedNorCopied) {
  set_metadata(kRetentionKey, "3");
  // One more than the retention allows, so a rotation that ran would show at once.
  for (int day = 1; day <= 4; ++day)
    write_file(backup_dir() / fmt::format("orven-backup-2025010{}-000000.db", day), "x");
  fs::path usb = fx_.dir() / "usb" / "baru";
  fs::path second = fx_.dir() / "kedua";
  ASSERT_EQ(admin("db_backup_set_secondary", {{"actorId", 1}, {"dir", second.string()}}), nullptr);

  // The white space around the folder is trimmed, and the folder, whose parent is missing too, is
  // made for its owner alone.
  Json outside = admin("db_backup_now", {{"actorId", 1}, {"destDir", "  " + usb.string() + " "}});
  ASSERT_TRUE(outside.is_object()) << outside;
  EXPECT_EQ(fs::path(outside["path"].get<std::string>()).parent_path(), usb);
  EXPECT_EQ(outside["salinan_kedua"], nullptr);
  EXPECT_EQ(mode_of(usb), 0700u);
  EXPECT_EQ(names_in(backup_dir()).size(), 4u);
  EXPECT_TRUE(fs::is_empty(second));

  Json status = admin("db_backup_status");
  // A backup elsewhere still counts as the last one made, while backup_count covers the default
  // folder only and stays at 4.
  EXPECT_EQ(status["days_since"], 0);
  EXPECT_EQ(status["stale"], false);
  EXPECT_EQ(status["backup_count"], 4);

  Json spaces = admin("db_backup_now", {{"actorId", 1}, {"destDir", "   "}});
  ASSERT_TRUE(spaces.is_object()) << spaces;
  EXPECT_EQ(fs::path(spaces["path"].get<std::string>()).parent_path(), backup_dir());
  // Four old files and the new one make five, and the rotation brings them down to 3; the second
  // folder gets its copy this time.
  EXPECT_EQ(names_in(backup_dir()).size(), 3u);
  EXPECT_EQ(names_in(second), std::vector<std::string>{spaces["name"].get<std::string>()});
}

TEST_F(BackupTest, ANamedDestinationNeverLiesInTheProgramsOwnFolders) {
  // The backup folder itself, a folder below the data folder that does not exist yet, and the data
  // folder: the refusal must come before the missing one is made.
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
  // A value stored beforehand, so that a refused db_backup_set_secondary can be seen to leave it
  // alone.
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
  // The existence check comes first because fs::is_empty throws on a missing folder, and a refusal
  // need not have made it.
  EXPECT_TRUE(!fs::exists(backup_dir()) || fs::is_empty(backup_dir()));
  EXPECT_EQ(audit_rows("backup.create"), 0);
  EXPECT_EQ(metadata(kLastBackupAtKey), std::nullopt);
  EXPECT_EQ(metadata(kSecondaryDirKey), "/lama");
}

TEST_F(BackupTest, TheListHoldsOnlyBackupFilesNewestFirstAndByNameWithinASecond) {
  // Endings are matched by case, so "x.DB" and "a.ORVENBAK" stay out, as do the text file and the
  // folder named like a backup.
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
  // The newest comes first; "a.db" and "b.db" share one time, and within it names run backwards,
  // so "b.db" precedes "a.db".
  EXPECT_EQ(names, (std::vector<std::string>{"c.orvenbak", "b.db", "a.db"}));
  EXPECT_EQ(list[0]["modified"], "2026-01-03 09:00:00");

  fs::remove_all(backup_dir());
  EXPECT_EQ(admin("db_list_backups"), Json::array());
}

TEST_F(BackupTest, DeletingTakesOnlyAWellFormedNameOfARegularFileInTheBackupFolder) {
  // The name a NUL byte would leave of "abc\0.db" if it were cut there; the file must survive that
  // request.
  write_file(backup_dir() / "abc", "jangan dihapus");
  write_file(backup_dir() / "orven-backup-1.db", "x");
  write_file(fx_.dir() / "luar.db", "x");
  fs::create_directory(backup_dir() / "folder.db");
  fs::create_symlink(fx_.dir() / "luar.db", backup_dir() / "tautan.db");
  // The first group fails on the form of the name before any file matters; the explicit length 7
  // keeps the NUL inside the string. The last three are well formed but name nothing, a folder and
  // a link, and a link is refused even though its target is a regular file.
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
  // Now is 2026-06-15 12:00:00. A backup of 2026-06-08 12:00:00 is exactly 7 days old and stale;
  // one second younger, it counts 6 whole days and is not. A time one day ahead gives -1 and is
  // not stale. A text that is no real time, such as 30 February, or has short fields or a trailing
  // space, counts as no backup: null days and stale.
  const Case cases[] = {
      {std::nullopt, nullptr, true},      {"kemarin", nullptr, true},
      {"2026-06-08 12:00:00", 7, true},   {"2026-06-08 12:00:01", 6, false},
      {"2026-06-08 12:01:00", 6, false},  {"2026-06-15 12:00:00", 0, false},
      {"2026-06-16 12:00:00", -1, false}, {"2026-02-30 10:00:00", nullptr, true},
      {"2026-1-5 1:2:3", nullptr, true},  {"2026-06-15 12:00:00 ", nullptr, true},
  };
  test::PinnedClock clock("2026-06-15 12:00:00");
  // The count goes by the start of the name, not by ending or file type: "orven-backup-a.db",
  // "orven-auto-b.orvenbak", "orven-backup-c.txt" and the folder below make 4, and
  // "pre-reset-d.db" is left out.
  for (const char* name : {"orven-backup-a.db", "orven-auto-b.orvenbak", "orven-backup-c.txt", "pre-reset-d.db"}) {
    write_file(backup_dir() / name, "x");
  }
  fs::create_directory(backup_dir() / "orven-auto-folder");
  for (const Case& c : cases) {
    clear_metadata(kLastBackupAtKey);
    if (c.stored) set_metadata(kLastBackupAtKey, *c.stored);
    Json status = admin("db_backup_status");
    // Compares the whole object, so an extra or missing field fails too. last_backup_at gives back
    // the stored text even when it can't be read as a time, and 14 is the retention when this test
    // stores none.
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
