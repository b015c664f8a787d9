/*
 * Exercises the second backup folder through the admin commands: choosing it, switching it off,
 * the copy that db_backup_now puts there, the pruning of older copies and the sweep at start-up.
 * Two metadata rows tie the steps together: kSecondaryDirKey holds the folder, and
 * kSecondaryLastKey the last outcome as state|time|info, which db_backup_security splits into
 * three fields. The set command answers null on success and a string on refusal, while a backup
 * answers an object even when its second copy failed. Tests that spell out names or times pin the
 * clock before they ask for the backup, since both come from it.
 */
#include <sys/time.h>

#include <fmt/format.h>

#include "db/backup/backup_fixture.h"
#include "db/codec/unicode_text.h"
#include "db/schema.h"
#include "test_support/log_capture.h"
#include "test_support/pinned_clock.h"
#include "test_support/scoped_partial_file_seam.h"

namespace orven::db {
namespace {

using test::write_file;

// Moves access and modification time back by the given seconds, so that files get a known order of
// age without waiting. ASSERT_EQ returns from this helper alone: a failed utimes marks the test as
// failed, but the caller runs on.
void age_file(const fs::path& file, std::time_t seconds_ago) {
  std::time_t t = std::time(nullptr) - seconds_ago;
  timeval times[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(::utimes(file.c_str(), times), 0);
}

TEST_F(BackupTest, SettingTheSecondFolderCreatesItProvesItWritableAndStoresItTrimmed) {
  // The test makes neither usb nor salinan, so the command has to create both levels.
  fs::path folder = fx_.dir() / "usb" / "salinan";
  std::string sent = "  " + folder.string() + "  ";
  EXPECT_EQ(admin("db_backup_set_secondary", {{"actorId", 1}, {"dir", sent}}), nullptr);
  EXPECT_TRUE(fs::is_empty(folder));  // the probe went again
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_EQ(metadata(kSecondaryDirKey), folder.string());
  Db db = open();
  // The audit row keeps the folder as it was sent, outer spaces included, while the metadata row
  // holds it trimmed.
  EXPECT_EQ(db.query("SELECT detail FROM audit_log WHERE aksi = 'backup.secondary_set'").first_text(),
            Json({{"dir", sent}}).dump());
}

TEST_F(BackupTest, SpacesSwitchTheSecondCopyOffAndForgetItsLastOutcome) {
  set_metadata(kSecondaryDirKey, "/media/usb");
  // An outcome is planted too, because it belongs to the folder: were it left behind, the overview
  // would go on reporting a copy for a folder that is no longer set.
  set_metadata(kSecondaryLastKey, "ok|2026-01-01 00:00:00|orven-backup-x.db");
  EXPECT_EQ(admin("db_backup_set_secondary", {{"actorId", 1}, {"dir", "   "}}), nullptr);
  EXPECT_EQ(metadata(kSecondaryDirKey), std::nullopt);
  EXPECT_EQ(metadata(kSecondaryLastKey), std::nullopt);
  // Leaving dir out also switches the copy off. It is audited as null, which tells it apart from
  // the three spaces sent before.
  EXPECT_EQ(admin("db_backup_set_secondary", {{"actorId", 1}}), nullptr);
  Db db = open();
  EXPECT_EQ(
      db.query("SELECT group_concat(detail, ' ') FROM audit_log WHERE aksi = 'backup.secondary_set'").first_text(),
      R"({"dir":"   "} {"dir":null})");
}

TEST_F(BackupTest, ASecondFolderThatCannotBeUsedIsRefusedAndTheSettingStays) {
  // Planted straight into the metadata, so the folder need not exist. It is there to show at the
  // end that no refusal overwrote or cleared the setting.
  set_metadata(kSecondaryDirKey, "/lama");
  fs::path read_only = fx_.dir() / "baca-saja";
  fs::create_directory(read_only);
  // Without the write bit the folder can still be opened and listed, so the refusal comes from the
  // attempt to write and not from opening it.
  fs::permissions(read_only, fs::perms::owner_read | fs::perms::owner_exec);
  fs::path a_file = fx_.dir() / "berkas";
  write_file(a_file, "x");
  // The link leads to the backup folder under another spelling. Comparing the path texts would
  // miss it; the first two cases expect the same message for both.
  fs::create_directory_symlink(backup_dir(), fx_.dir() / "tautan-backup");
  struct Case {
    fs::path dir;
    std::string message;
  };
  // The wording tells the stage that failed: "dibuat/dibuka" when the folder cannot be made or
  // opened, as below the plain file berkas, and "ditulisi" when it is there but may not be written
  // to, as in the application's own data folder.
  std::vector<Case> cases = {
      {backup_dir(), "Folder salinan kedua tidak boleh sama dengan folder backup"},
      {fx_.dir() / "tautan-backup", "Folder salinan kedua tidak boleh sama dengan folder backup"},
      {backup_dir() / "..", "Folder tidak bisa ditulisi (" + (backup_dir() / "..").string() +
                                "): Tidak dapat menulis ke folder data aplikasi"},
      {data_dir() / "media", "Folder tidak bisa ditulisi (" + (data_dir() / "media").string() +
                                 "): Tidak dapat menulis ke folder data aplikasi"},
      {a_file / "sub", "Folder tidak bisa dibuat/dibuka (" + (a_file / "sub").string() + "): Not a directory"},
  };
  // root writes anywhere: the read-only case holds only for an ordinary user
  if (::geteuid() != 0) {
    cases.push_back({read_only, "Folder tidak bisa ditulisi (" + read_only.string() + "): Permission denied"});
  }
  for (const Case& c : cases) {
    EXPECT_EQ(admin("db_backup_set_secondary", {{"actorId", 1}, {"dir", c.dir.string()}}), c.message) << c.dir;
  }
  EXPECT_EQ(metadata(kSecondaryDirKey), "/lama");
  EXPECT_EQ(audit_rows("backup.secondary_set"), 0);
  fs::permissions(read_only, fs::perms::owner_all);
}

TEST_F(BackupTest, ARelativeSecondFolderIsRefusedAsARelativeFileIs) {
  set_metadata(kSecondaryDirKey, "/lama");
  // The refusal is a failed reply that names the argument, so the test uses call, which gives the
  // ok flag beside the body. The message quotes the path trimmed: " kedua/baru " shows up as
  // kedua/baru.
  for (std::string dir : {"../etc/passwd", "kedua", " kedua/baru "}) {
    app::Reply reply = call(1, "db_backup_set_secondary", {{"actorId", 1}, {"dir", dir}});
    EXPECT_FALSE(reply.ok) << dir;
    EXPECT_EQ(reply.body,
              fmt::format("invalid args `dir` for command `db_backup_set_secondary`: path `{}` is not absolute",
                          trim_white_space(dir)));
  }
  // These paths are relative to the working directory of the test run. A folder found there would
  // mean that the command created it before checking the path.
  EXPECT_FALSE(fs::exists("kedua"));
  EXPECT_FALSE(fs::is_directory("../etc/passwd"));
  EXPECT_EQ(metadata(kSecondaryDirKey), "/lama");
  EXPECT_EQ(audit_rows("backup.secondary_set"), 0);
}

TEST_F(BackupTest, ASecondCopyLandsBesideTheBackupAndTheOverviewShowsIt) {
  fs::path second = fx_.dir() / "kedua";
  ASSERT_EQ(admin("db_backup_set_secondary", {{"actorId", 1}, {"dir", second.string()}}), nullptr);
  // From here on the name and the stored time are fixed: 04:05:06 on 2026-02-03 becomes
  // 20260203-040506 in the file name.
  test::PinnedClock clock("2026-02-03 04:05:06");
  Json backup = admin("db_backup_now", {{"actorId", 1}});
  ASSERT_TRUE(backup.is_object()) << backup;
  fs::path copy = second / "orven-backup-20260203-040506.db";
  EXPECT_EQ(backup["salinan_kedua"], "Tersalin ke " + copy.string());
  EXPECT_EQ(test::read_file(copy), test::read_file(backup["path"].get<std::string>()));
  EXPECT_EQ(mode_of(copy), 0600u);
  // The whole folder is listed, so a partial file left beside the copy would fail the test.
  EXPECT_EQ(names_in(second), std::vector<std::string>{copy.filename().string()});
  // The test stores neither a retention nor a media limit, so 14 and 100 are what the overview
  // gives without them.
  EXPECT_EQ(admin("db_backup_security"), (Json{{"password_set", false},
                                               {"secondary_dir", second.string()},
                                               {"secondary_last_ok", true},
                                               {"secondary_last_at", "2026-02-03 04:05:06"},
                                               {"secondary_last_info", "orven-backup-20260203-040506.db"},
                                               {"retensi", 14},
                                               {"auto_media_max_mb", 100}}));
}

TEST_F(BackupTest, ARemovedSecondFolderFailsOnlyTheCopyWithAWarningAndTheStoredOutcome) {
  fs::path parent = fx_.dir() / "usb";
  fs::path second = parent / "kedua";
  ASSERT_EQ(admin("db_backup_set_secondary", {{"actorId", 1}, {"dir", second.string()}}), nullptr);
  // the medium is gone: where the folder was, a file now blocks it
  fs::remove_all(parent);
  // A plain file in the place of the parent makes paths below it fail with "Not a directory", for
  // root as well, which a missing permission would not do.
  write_file(parent, "bukan folder");
  test::LogCapture log(fx_.dir() / "log");
  test::PinnedClock clock("2026-02-03 04:05:06");
  Json backup = admin("db_backup_now", {{"actorId", 1}});
  ASSERT_TRUE(backup.is_object()) << backup;
  std::string message = "Folder salinan kedua tidak bisa dibuka (" + second.string() + "): Not a directory";
  // One message is followed through four places: the answer puts "GAGAL: " before it, the log
  // "Salinan kedua gagal: ", the stored row "gagal|time|", and the overview gives it back bare.
  EXPECT_EQ(backup["salinan_kedua"], "GAGAL: " + message);
  EXPECT_TRUE(fs::exists(backup["path"].get<std::string>()));
  EXPECT_EQ(log.messages("pos_desktop_lib::db::backup"), std::vector<std::string>{"Salinan kedua gagal: " + message});
  EXPECT_EQ(metadata(kSecondaryLastKey), "gagal|2026-02-03 04:05:06|" + message);
  Json overview = admin("db_backup_security");
  EXPECT_EQ(overview["secondary_last_ok"], false);
  EXPECT_EQ(overview["secondary_last_info"], message);
  // The backup itself succeeded, so it is audited although its second copy failed.
  EXPECT_EQ(audit_rows("backup.create"), 1);
}

TEST_F(BackupTest, AStoredSecondFolderThatIsTheBackupFolderIsRecordedAsAFailure) {
  // The set command refuses this folder, so it is planted directly. The final slash gives the path
  // another spelling, and the comparison has to hold at copy time too.
  set_metadata(kSecondaryDirKey, backup_dir().string() + "/");
  Json backup = admin("db_backup_now", {{"actorId", 1}});
  EXPECT_EQ(backup["salinan_kedua"], "GAGAL: Folder salinan kedua tidak boleh sama dengan folder backup");
  EXPECT_EQ(names_in(backup_dir()).size(), 1u);
}

TEST_F(BackupTest, TheSecondFolderKeepsTheMostRecentlyModifiedBackupsOfAnyKind) {
  // A retention of 3 includes the copy just made. Beside it stay orven-zzz.db (100 seconds old)
  // and orven-backup-a.orvenbak (200), while those aged 300, 400 and 500 go. Age comes from the
  // modification time, not from the date in the name or the kind. catatan-orven.db is older than
  // all three but does not begin with "orven-", so it stays.
  set_metadata(kRetentionKey, "3");
  fs::path second = fx_.dir() / "kedua";
  ASSERT_EQ(admin("db_backup_set_secondary", {{"actorId", 1}, {"dir", second.string()}}), nullptr);
  const std::pair<std::string, int> older[] = {
      {"orven-auto-20250101-000000.orvenbak", 500},
      {"orven-backup-20250102-000000.db", 400},
      {"orven-zzz.db", 100},
      {"orven-backup-a.orvenbak", 200},
      {"orven-backup-b.db", 300},
      {"catatan-orven.db", 900},
  };
  for (const auto& [name, age] : older) {
    // Writing sets the modification time to now, so the file has to be aged after it is written.
    write_file(second / name, "x");
    age_file(second / name, age);
  }
  // A folder whose name fits and whose time is the oldest: it would be the first to go if pruning
  // did not pass over folders.
  fs::create_directory(second / "orven-folder.db");
  age_file(second / "orven-folder.db", 1000);
  Json backup = admin("db_backup_now", {{"actorId", 1}});
  ASSERT_TRUE(backup.is_object()) << backup;
  // The expected names are in alphabetical order. The new backup's name goes on with a digit after
  // "orven-backup-", so it comes before orven-backup-a.orvenbak.
  EXPECT_EQ(names_in(second), (std::vector<std::string>{"catatan-orven.db", backup["name"].get<std::string>(),
                                                        "orven-backup-a.orvenbak", "orven-folder.db", "orven-zzz.db"}));
}

// Writes a file under `path` at the first step of the first partial file
// it sees: a backup has then taken its name and not yet been copied.
class PutAtTheFirstStep {
 public:
  // The seam takes a plain function that carries no object, so the path and the flag are static.
  // Each new object sets them afresh, and two must not be alive at once.
  explicit PutAtTheFirstStep(fs::path path) {
    path_ = std::move(path);
    done_ = false;
  }

 private:
  static void step(int) {
    // The flag is set before the file is written, so later steps leave the planted file alone, as
    // does a step that this write itself might cause.
    if (!std::exchange(done_, true)) write_file(path_, "salinan lain");
  }
  static inline fs::path path_;
  static inline bool done_ = false;
  test::ScopedPartialFileSeam seam_{&PutAtTheFirstStep::step};
};

// A file that another program puts under the backup's name in the second
// folder after the name was given is never replaced by the copy: the copy
// fails and says so, the backup stands.
TEST_F(BackupTest, TheSecondCopyNeverReplacesAFileUnderItsName) {
  fs::path second = fx_.dir() / "kedua";
  ASSERT_EQ(admin("db_backup_set_secondary", {{"actorId", 1}, {"dir", second.string()}}), nullptr);
  test::PinnedClock clock("2026-02-03 04:05:06");
  const std::string name = "orven-backup-20260203-040506.db";
  // The lambda limits the life of the planting object to this one command; the checks below run
  // after it is gone.
  Json backup = [&] {
    PutAtTheFirstStep other(second / name);
    return admin("db_backup_now", {{"actorId", 1}});
  }();
  ASSERT_TRUE(backup.is_object()) << backup;
  EXPECT_EQ(backup["name"], name);
  // "File exists" comes from the last stage, when the finished copy is to take its name: the name
  // was still free when the backup chose it.
  EXPECT_EQ(backup["salinan_kedua"], "GAGAL: Gagal menyelesaikan salinan di " + second.string() + ": File exists");
  EXPECT_EQ(test::read_file(second / name), "salinan lain");
  EXPECT_EQ(names_in(second), std::vector<std::string>{name});
  EXPECT_TRUE(fs::is_regular_file(backup_dir() / name));
}

TEST_F(BackupTest, StartUpRemovesOnlyTheUnfinishedSecondCopiesAKillLeft) {
  fs::path folder = fx_.dir() / "usb";
  fs::create_directory(folder);
  set_metadata(kSecondaryDirKey, folder.string());
  // A leftover is removed when it begins with "orven-", ends in .part and has .db or .orvenbak
  // before that. Each kept file misses at least one of these: orven-catatan.txt.part has another
  // extension, foto.db.part another beginning, and the first one is a finished copy.
  const std::vector<std::string> removed = {"orven-backup-20260101-000000.db.part",
                                            "orven-auto-20260101-000000.orvenbak.part"};
  const std::vector<std::string> kept = {"orven-backup-20260101-000000.db", "catatan.part", "orven-catatan.txt.part",
                                         "foto.db.part"};
  for (const std::string& name : removed) write_file(folder / name, "x");
  for (const std::string& name : kept) write_file(folder / name, "x");
  // The name fits the pattern, but only files may be swept.
  fs::create_directory(folder / "orven-folder.db.part");
  ASSERT_TRUE(init_database(fx_.app()).ok());
  for (const std::string& name : removed) EXPECT_FALSE(fs::exists(folder / name)) << name;
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(folder / name)) << name;
  EXPECT_TRUE(fs::is_directory(folder / "orven-folder.db.part"));
}

TEST_F(BackupTest, TheOverviewReadsTheStoredOutcomeAtItsFirstTwoSeparatorsOnly) {
  struct Case {
    std::optional<std::string> stored;
    Json ok, at, info;
  };
  // The state is true for "ok", false for "gagal" and null for other text, "OK" in capitals
  // included. A part that is missing reads as null. Only two separators split the row, so the bar
  // inside "/a|b: c" stays in the info.
  const Case cases[] = {
      {std::nullopt, nullptr, nullptr, nullptr},
      {"ok|2026-01-01 00:00:00", true, "2026-01-01 00:00:00", nullptr},
      {"gagal", false, nullptr, nullptr},
      {"entah", nullptr, nullptr, nullptr},
      {"gagal|t|Gagal menyalin ke /a|b: c", false, "t", "Gagal menyalin ke /a|b: c"},
      {"OK|t|x", nullptr, "t", "x"},
  };
  for (const Case& c : cases) {
    clear_metadata(kSecondaryLastKey);
    if (c.stored) set_metadata(kSecondaryLastKey, *c.stored);
    Json overview = admin("db_backup_security");
    EXPECT_EQ(overview["secondary_last_ok"], c.ok) << c.stored.value_or("(none)");
    EXPECT_EQ(overview["secondary_last_at"], c.at) << c.stored.value_or("(none)");
    EXPECT_EQ(overview["secondary_last_info"], c.info) << c.stored.value_or("(none)");
  }
  admin("db_backup_set_password", {{"actorId", 1}, {"password", "rahasia-123"}, {"confirm", "rahasia-123"}});
  // Above the upper bound: the overview shows the clamped 365, not the stored text.
  set_metadata(kRetentionKey, "1000");
  Json overview = admin("db_backup_security");
  EXPECT_EQ(overview["password_set"], true);
  EXPECT_EQ(overview["retensi"], 365);
  EXPECT_EQ(overview["auto_media_max_mb"], 100);
}

}  // namespace
}  // namespace orven::db
