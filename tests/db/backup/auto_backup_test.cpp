/*
 * Runs the automatic backup against a pinned clock and checks when a package is made, what goes
 * into it, which old files are rotated out and what is logged. A successful run names its package
 * after the clock's time, stores that time as the last backup and logs one summary line, so the
 * tests compare folder, metadata and log with each other. A shared flag marks a run in progress,
 * and the fixture clears it after each test. The log is read once, after a test's last run,
 * because reading ends the capture.
 */
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include "db/backup/backup_fixture.h"
#include "db/backup_format.h"
#include "db/schema.h"
#include "db/store/own_files.h"
#include "test_support/log_capture.h"
#include "test_support/own_path.h"
#include "test_support/pinned_clock.h"
#include "test_support/test_db.h"

namespace orven::db {
namespace {

using test::write_file;

constexpr const char* kTarget = "pos_desktop_lib::db::backup";
// The stamp in kNewPackage is this time written without its separators, so the two have to change
// together.
constexpr const char* kNow = "2026-03-10 12:00:00";
constexpr const char* kNewPackage = "orven-auto-20260310-120000.orvenbak";

// A file of `size` bytes that takes no room on disk.
void write_sparse(const fs::path& path, off_t size) {
  // O_TRUNC empties a file that is already there, so a second call on the same path sets its size
  // afresh. ftruncate then extends it with a hole, which reads as zeros.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // ASSERT macros need a function that returns void, and a failure leaves this helper only: the
  // calling test goes on.
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);
}

// Adds a pinned clock, a log capture and the photo folder to the backup fixture. The base class is
// built first, so fx_ and its two accounts exist when these members are set up.
class AutoBackup : public BackupTest {
 protected:
  AutoBackup() : log_(fx_.dir() / "logs"), clock_(kNow) { fs::create_directories(photo_dir()); }
  // The flag outlives the fixture. Left set by a test, it would make later runs in the same
  // process return without doing anything.
  ~AutoBackup() override { auto_backup_running().store(false); }

  fs::path photo_dir() const { return get_media_dir(fx_.app()) / "produk"; }
  std::vector<std::string> auto_packages() {
    std::vector<std::string> names;
    // Iterating over a missing folder throws, and before the first backup the folder may not
    // exist.
    if (!fs::exists(backup_dir())) return names;
    for (const std::string& name : names_in(backup_dir())) {
      if (name.starts_with("orven-auto-")) names.push_back(name);
    }
    return names;
  }
  // The lines of the backup target; reading them ends the capture.
  std::vector<std::string> log_lines() { return log_.messages(kTarget); }

  test::LogCapture log_;
  test::PinnedClock clock_;
};

TEST_F(AutoBackup, WithoutAnyAccountNothingIsMadeAndNothingLogged) {
  // The fixture's Admin and Kasir are removed, which leaves a database that nobody has set up yet.
  open().exec("DELETE FROM users");
  run_auto_backup(fx_.app());
  // A missing folder and an empty one both count as nothing made.
  EXPECT_TRUE(!fs::exists(backup_dir()) || fs::is_empty(backup_dir()));
  // With no time stored, the first run after an account appears is still due.
  EXPECT_EQ(metadata(kLastBackupAtKey), std::nullopt);
  EXPECT_FALSE(auto_backup_running().load());
  EXPECT_TRUE(log_lines().empty());
}

TEST_F(AutoBackup, TheStartUpMakesTheFirstPackageOnceAnAccountExists) {
  // The second start finds the time stored by the first, zero seconds old on the pinned clock, so
  // it makes no package and logs no line.
  ASSERT_TRUE(init_database(fx_.app()).ok());
  EXPECT_EQ(auto_packages(), (std::vector<std::string>{kNewPackage}));
  ASSERT_TRUE(init_database(fx_.app()).ok());
  EXPECT_EQ(auto_packages().size(), 1u);
  EXPECT_EQ(
      log_lines(),
      (std::vector<std::string>{fmt::format("Auto-backup dibuat: {} (tanpa enkripsi, dengan foto)", kNewPackage)}));
}

TEST_F(AutoBackup, ADayAfterTheLastBackupItIsDueAndAStoredTimeFarAheadCountsAsDue) {
  // A stored time, or none for a cleared key, and whether a run at kNow makes a package.
  struct Case {
    std::optional<std::string> last_backup_at;
    bool made;
  };
  // The limits on both sides of kNow are covered: exactly 86,400 seconds in the past is due,
  // exactly one day ahead is not. A value that is not a real time in the exact stored form is
  // treated like no value, so a damaged entry cannot stop the backups.
  const Case cases[] = {
      {"2026-03-09 12:00:01", false},  // 86,399 seconds ago
      {"2026-03-09 12:00:00", true},   // 86,400 seconds ago
      {"2026-03-10 13:00:00", false},  // an hour ahead: the clock was set back
      {"2026-03-11 12:00:00", false},  // a day ahead still waits
      {"2026-03-12 12:00:00", true},   // two days ahead: a clock once set wrong
      {"kemarin", true},
      {"2026-02-30 12:00:00", true},  // no such day
      {"2026-3-9 1:2:3", true},       // fields short of their width
      {"2026-03-09 12:00:00 ", true},
      {std::nullopt, true},
  };
  for (const Case& c : cases) {
    // Emptied so that the count below holds this run's package alone.
    fs::remove_all(backup_dir());
    if (c.last_backup_at) {
      set_metadata(kLastBackupAtKey, *c.last_backup_at);
    } else {
      clear_metadata(kLastBackupAtKey);
    }
    run_auto_backup(fx_.app());
    std::string label = c.last_backup_at.value_or("(none)");
    EXPECT_EQ(auto_packages().size(), c.made ? 1u : 0u) << label;
    // A run that is not due leaves the stored text as it was; one that makes a package replaces it
    // with kNow, even when the old text was unreadable.
    EXPECT_EQ(metadata(kLastBackupAtKey), c.made ? std::optional<std::string>(kNow) : c.last_backup_at) << label;
  }
  // The folder was emptied by hand before each run, all in one second: the
  // names of that second count on all the same, never given twice.
  std::vector<std::string> lines = log_lines();
  // Seven of the ten cases are due, and the three skipped runs log nothing.
  ASSERT_EQ(lines.size(), 7u);
  // The first name has no number and the next six end in -1 to -6.
  for (std::size_t made = 0; made < lines.size(); ++made) {
    std::string name = made == 0 ? kNewPackage : fmt::format("orven-auto-20260310-120000-{}.orvenbak", made);
    EXPECT_EQ(lines[made], fmt::format("Auto-backup dibuat: {} (tanpa enkripsi, dengan foto)", name));
  }
}

TEST_F(AutoBackup, PhotosGoInUpToOneHundredMebibytesOfTheFolderItself) {
  // Other names are counted too, though only photos are packed.
  write_file(photo_dir() / "a.jpg", "foto");
  {
    // Closed at the end of the block, so no connection of the test is open during the run.
    Db db = open();
    test::name_photos(db, {"a.jpg"});
  }
  // With the 4 bytes of a.jpg the folder holds exactly 104,857,600 bytes, the most that still lets
  // the photos in.
  write_sparse(photo_dir() / "besar.bin", 104'857'600 - 4);
  fs::create_directories(photo_dir() / "lama");
  // Alone this is far over the limit, so the photos go in only if neither the subfolder nor the
  // link to its file is added to the sum.
  write_sparse(photo_dir() / "lama" / "arsip.jpg", 1'000'000'000);
  fs::create_symlink(photo_dir() / "lama" / "arsip.jpg", photo_dir() / "tautan.bin");
  run_auto_backup(fx_.app());
  auto with_photos =
      inspect_backup_package(backup_dir() / kNewPackage, std::nullopt, test::own_path(tmp()), OwnFiles(fx_.app()));
  ASSERT_TRUE(with_photos.ok()) << with_photos.error();
  // besar.bin counted towards the size but is not packed: the one photo is a.jpg.
  EXPECT_EQ(with_photos->counts.back(), (std::pair<std::string, std::int64_t>{"foto_produk", 1}));

  // One byte more, 104,857,601 in all, and the photos stay out.
  write_sparse(photo_dir() / "besar.bin", 104'857'600 - 4 + 1);
  // Exactly 86,400 seconds after the first run, so the next one is due and gets a stamp of its
  // own.
  clock_.set("2026-03-11 12:00:00");
  run_auto_backup(fx_.app());
  auto without = inspect_backup_package(backup_dir() / "orven-auto-20260311-120000.orvenbak", std::nullopt,
                                        test::own_path(tmp()), OwnFiles(fx_.app()));
  ASSERT_TRUE(without.ok()) << without.error();
  // Too many photos do not stop the backup: the package is made and its photo count is 0.
  EXPECT_EQ(without->counts.back().second, 0);
  EXPECT_EQ(log_lines(), (std::vector<std::string>{
                             fmt::format("Auto-backup dibuat: {} (tanpa enkripsi, dengan foto)", kNewPackage),
                             "Auto-backup dibuat: orven-auto-20260311-120000.orvenbak (tanpa enkripsi, tanpa foto: "
                             "terlalu besar)",
                         }));
  EXPECT_TRUE(tmp_is_clean());
}

TEST_F(AutoBackup, RotationKeepsNOfEachKindFiveSnapshotsPerPrefixAndNeverAManualPackage) {
  // The limit of 3 holds separately for the automatic packages and for the orven-backup .db files.
  // The pre-restore snapshots keep five whatever this value is.
  set_metadata(kRetentionKey, "3");
  std::vector<std::string> files = {"orven-backup-20250101-000000.orvenbak", "orven-backup-20250102-000000.orvenbak",
                                    "pre-restore-x.txt", "catatan.txt"};
  for (int day = 1; day <= 5; ++day) {
    files.push_back(fmt::format("orven-auto-2025010{}-000000.orvenbak", day));
    files.push_back(fmt::format("orven-backup-2025010{}-000000.db", day));
  }
  for (int day = 1; day <= 7; ++day) files.push_back(fmt::format("pre-restore-2025010{}-000000.db", day));
  files.push_back("pre-migrate-20250101-000000.db");
  fs::create_directories(backup_dir());
  // The contents are no real backups, so what is kept cannot depend on reading the files.
  for (const std::string& name : files) write_file(backup_dir() / name, "x");
  // A folder named like the oldest package is left in place.
  fs::create_directory(backup_dir() / "orven-auto-20200101-000000.orvenbak");

  // The new package takes one of the three places, so automatic days 1 to 3 go; .db days 1 and 2
  // and pre-restore days 1 and 2 go as well, which makes the 7 in the log. The folder with a
  // package's name neither goes nor uses up a place.
  run_auto_backup(fx_.app());
  EXPECT_EQ(names_in(backup_dir()), (std::vector<std::string>{
                                        "catatan.txt",
                                        "orven-auto-20200101-000000.orvenbak",
                                        "orven-auto-20250104-000000.orvenbak",
                                        "orven-auto-20250105-000000.orvenbak",
                                        kNewPackage,
                                        "orven-backup-20250101-000000.orvenbak",
                                        "orven-backup-20250102-000000.orvenbak",
                                        "orven-backup-20250103-000000.db",
                                        "orven-backup-20250104-000000.db",
                                        "orven-backup-20250105-000000.db",
                                        "pre-migrate-20250101-000000.db",
                                        "pre-restore-20250103-000000.db",
                                        "pre-restore-20250104-000000.db",
                                        "pre-restore-20250105-000000.db",
                                        "pre-restore-20250106-000000.db",
                                        "pre-restore-20250107-000000.db",
                                        "pre-restore-x.txt",
                                    }));
  EXPECT_EQ(log_lines(),
            (std::vector<std::string>{fmt::format(
                "Auto-backup dibuat: {} (tanpa enkripsi, dengan foto); 7 file lama dirotasi", kNewPackage)}));
}

// The safety copies before a migration name the version they were taken at
// before their stamp: their age is the stamp, whatever the version.
TEST_F(AutoBackup, SafetyCopiesBeforeAMigrationAreRotatedByTheirStampWhateverTheVersion) {
  fs::create_directories(backup_dir());
  for (int day = 1; day <= 7; ++day) {
    // Versions fall as days rise: day 1 is v9, day 7 is v3. Sorting by whole name would keep v5 to
    // v9, the five oldest; sorting by stamp keeps days 3 to 7, which are v7 to v3.
    write_file(backup_dir() / fmt::format("pre-migrate-v{}-2025010{}-000000.db", 10 - day, day), "x");
  }
  // "vx" holds no version number, so this file is not taken for a safety copy: it stays and does
  // not count towards the five.
  write_file(backup_dir() / "pre-migrate-vx-20250101-000000.db", "x");
  run_auto_backup(fx_.app());
  EXPECT_EQ(names_in(backup_dir()), (std::vector<std::string>{
                                        kNewPackage,
                                        "pre-migrate-v3-20250107-000000.db",
                                        "pre-migrate-v4-20250106-000000.db",
                                        "pre-migrate-v5-20250105-000000.db",
                                        "pre-migrate-v6-20250104-000000.db",
                                        "pre-migrate-v7-20250103-000000.db",
                                        "pre-migrate-vx-20250101-000000.db",
                                    }));
}

TEST_F(AutoBackup, TheSavedPasswordSealsThePackageAndTheSecondCopyEndsTheSummary) {
  fs::path second = fx_.dir() / "kedua";
  // Both commands answer JSON null on success; a refusal would be a string and end the test here.
  ASSERT_EQ(admin("db_backup_set_secondary", {{"actorId", 1}, {"dir", second.string()}}), nullptr);
  ASSERT_EQ(
      admin("db_backup_set_password", {{"actorId", 1}, {"password", "sandi-otomatis"}, {"confirm", "sandi-otomatis"}}),
      nullptr);
  run_auto_backup(fx_.app());
  // The password given to the command has to open the package that the run sealed without being
  // handed it.
  EXPECT_TRUE(inspect_backup_package(backup_dir() / kNewPackage, std::string("sandi-otomatis"), test::own_path(tmp()),
                                     OwnFiles(fx_.app()))
                  .ok());
  EXPECT_TRUE(fs::exists(second / kNewPackage));

  // A second folder that became a file: the backup stands, the copy failed.
  fs::remove_all(second);
  // A plain file where the folder was makes the copy fail while the main backup folder stays
  // usable.
  write_file(second, "bukan folder");
  clock_.set("2026-03-11 12:00:00");
  run_auto_backup(fx_.app());
  EXPECT_TRUE(fs::exists(backup_dir() / "orven-auto-20260311-120000.orvenbak"));
  std::vector<std::string> lines = log_lines();
  // Guards front() and back() below, which are undefined on an empty vector. Lines between the two
  // summaries are allowed.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.front(),
            fmt::format("Auto-backup dibuat: {} (terenkripsi, dengan foto); salinan kedua: Tersalin ke {}", kNewPackage,
                        (second / kNewPackage).string()));
  EXPECT_TRUE(lines.back().starts_with(
      "Auto-backup dibuat: orven-auto-20260311-120000.orvenbak (terenkripsi, dengan foto); salinan kedua: GAGAL: "))
      << lines.back();
}

TEST_F(AutoBackup, AFailureIsLoggedAndLeavesNothingBehind) {
  // The saved password cannot be read.
  fs::path password_file = data_dir() / "backup-password";
  // A folder in the file's place makes the read fail, unlike a missing file, which just means that
  // no password is set.
  fs::create_directory(password_file);
  run_auto_backup(fx_.app());
  fs::remove(password_file);
  // The package cannot be written.
  fs::remove_all(backup_dir());
  write_file(backup_dir(), "bukan folder");
  // Still due, because the failed run before it stored no time.
  run_auto_backup(fx_.app());

  // A failed run has to release the flag too, or no later run in this process would start.
  EXPECT_FALSE(auto_backup_running().load());
  EXPECT_EQ(metadata(kLastBackupAtKey), std::nullopt);
  EXPECT_TRUE(tmp_is_clean());
  std::vector<std::string> lines = log_lines();
  ASSERT_EQ(lines.size(), 2u);
  // Only the start is compared, since the reason after the colon comes from the system.
  EXPECT_TRUE(lines[0].starts_with("Auto-backup gagal: Gagal membaca " + password_file.string() + ": ")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("Auto-backup gagal: Gagal membuat folder ")) << lines[1];
}

TEST_F(AutoBackup, ARunDuringARunReturnsAtOnceAndLeavesTheFlagSet) {
  // Stands for another run that is under way and owns the flag.
  auto_backup_running().store(true);
  run_auto_backup(fx_.app());
  // The run that returns early must not clear a flag it did not set, or a third run could start
  // beside the first.
  EXPECT_TRUE(auto_backup_running().load());
  EXPECT_TRUE(!fs::exists(backup_dir()) || fs::is_empty(backup_dir()));
  EXPECT_EQ(metadata(kLastBackupAtKey), std::nullopt);
  EXPECT_TRUE(log_lines().empty());
}

}  // namespace
}  // namespace orven::db
