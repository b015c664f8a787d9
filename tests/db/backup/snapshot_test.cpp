/*
 * Covers the copies taken of a live database and how a backup file is described. Copies come from
 * copy_database_to_file, copy_database_to_scratch_file, StagedCopy placed under a BackupName, and
 * write_safety_snapshot; each is made while the source connection is open and then opened by
 * itself, so one that still needed the source's WAL would show up. Names already in use are
 * refused, or counted past for safety copies. The BackupInfo tests need no database: they look at
 * names and first bytes of files in a temporary folder.
 */
#include "db/backup/backup_fixture.h"
#include "db/store/own_files.h"
#include "test_support/own_path.h"
#include "test_support/pinned_clock.h"

namespace orven::db {
namespace {

using test::write_file;

// Counts through the copy's own read-only connection, so the check does not change the file it
// looks at.
std::int64_t user_count(const fs::path& file) {
  Db copy = Db::open_read_only(test::own_path(file));
  return copy.query("SELECT COUNT(*) FROM users").single_int64();
}

TEST_F(BackupTest, ASnapshotIsAPrivateStandaloneCopyEvenUnderAFolderWithAnApostrophe) {
  // An apostrophe ends a quoted SQL string, so a path put unescaped into a statement would break
  // here.
  fs::path folder = fx_.dir() / "Pak O'Neil's";
  fs::create_directories(folder);
  fs::path target = folder / "salinan.db";
  {
    Db db = open();
    ASSERT_TRUE(copy_database_to_file(db, test::own_path(folder) / "salinan.db").ok());
  }
  EXPECT_EQ(mode_of(target), 0600u);
  EXPECT_FALSE(fs::exists(folder / "salinan.db-wal"));
  EXPECT_EQ(user_count(target), 2);
  // nothing but the copy: the hidden name it was written under is gone
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(BackupTest, ASnapshotNeverLandsOnAnythingAtItsNameNorInAMissingFolder) {
  fs::path empty_file = fx_.dir() / "kosong.db";
  // Even a file of no bytes counts as a name in use; its size is checked afterwards to show that
  // nothing was written into it.
  write_file(empty_file, "");
  fs::path folder = fx_.dir() / "folder.db";
  fs::create_directory(folder);
  fs::path missing = fx_.dir() / "tidak-ada" / "x.db";
  Db db = open();
  const platform::OwnPath own = test::own_path(fx_.dir().path());
  EXPECT_EQ(copy_database_to_file(db, own / "kosong.db").error(), "File " + empty_file.string() + " sudah ada");
  EXPECT_EQ(fs::file_size(empty_file), 0u);
  EXPECT_EQ(copy_database_to_file(db, own / "folder.db").error(), "File " + folder.string() + " sudah ada");
  // A missing folder gets a different message from a taken name, and the copy must not create the
  // folder on its way.
  auto refused = copy_database_to_file(db, own / "tidak-ada" / "x.db");
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(refused.error().starts_with("Gagal membuat backup ke " + missing.string() + ": ")) << refused.error();
  EXPECT_FALSE(fs::exists(missing.parent_path()));
}

TEST_F(BackupTest, AScratchSnapshotIsAStandaloneCopyAndLeavesTheConnectionsSyncingAsItWas) {
  fs::path target = fx_.dir() / "Pak O'Neil" / "orven-pack-x.db";
  fs::create_directories(target.parent_path());
  fs::path missing = fx_.dir() / "tidak-ada" / "x.db";
  Db db = open();
  // Set explicitly so that there is a known value to come back to: SQLite reports FULL as 2, which
  // the checks below compare with.
  db.exec("PRAGMA synchronous = FULL");
  ASSERT_TRUE(copy_database_to_scratch_file(db, test::own_path(target)).ok());
  EXPECT_EQ(user_count(target), 2);
  EXPECT_FALSE(fs::exists(target.string() + "-wal"));
  EXPECT_EQ(db.query("PRAGMA synchronous").single_int64(), 2);

  EXPECT_EQ(copy_database_to_scratch_file(db, test::own_path(target)).error(),
            "File " + target.string() + " sudah ada");
  auto refused = copy_database_to_scratch_file(db, test::own_path(missing));
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(refused.error().starts_with("Gagal membuat backup ke " + missing.string() + ": ")) << refused.error();
  // Asked again after the two refusals, since a copy that fails must leave the connection's
  // setting alone just as one that succeeds.
  EXPECT_EQ(db.query("PRAGMA synchronous").single_int64(), 2);
}

// Bytes 18 and 19 of a SQLite header: 1 for rollback mode, 2 for WAL.
std::string journal_bytes(const fs::path& file) {
  // substr throws when the file is shorter than 18 bytes, so an empty copy fails the test here.
  std::string head = test::read_file(file).substr(18, 2);
  // Turns the two raw byte values into digits, so that 1 and 1 read as "11" and a failure prints
  // something legible.
  return {static_cast<char>('0' + head[0]), static_cast<char>('0' + head[1])};
}

TEST_F(BackupTest, EverySnapshotHoldsWhatOnlyTheWalHoldsAndStandsAloneInRollbackMode) {
  Db db = open();
  // Both connections stay open to the end: closing the last one would move the WAL into the
  // database and take away what the test is about.
  Db writer = open();
  // Switches off the automatic checkpoint, so the table and its rows stay in the WAL. The size
  // check below makes sure that there is something in it.
  writer.exec("PRAGMA wal_autocheckpoint = 0");
  writer.exec("CREATE TABLE hanya_di_wal (x)");
  writer.exec("INSERT INTO hanya_di_wal VALUES (1), (2), (3)");
  ASSERT_GT(fs::file_size(get_db_path(fx_.app()).string() + "-wal"), 0u);
  fs::create_directories(fx_.dir() / "salinan");
  // Each writes into the folder and answers the file it wrote.
  struct Writer {
    const char* name;
    std::function<Result<fs::path>(const fs::path&)> write;
  };
  const Writer writers[] = {
      {"file",
       [&](const fs::path& folder) -> Result<fs::path> {
         ORVEN_CHECK(copy_database_to_file(db, test::own_path(folder) / "file.db"));
         return folder / "file.db";
       }},
      {"scratch",
       [&](const fs::path& folder) -> Result<fs::path> {
         ORVEN_CHECK(copy_database_to_scratch_file(db, test::own_path(folder / "scratch.db")));
         return folder / "scratch.db";
       }},
      {"user",
       [&](const fs::path& folder) -> Result<fs::path> {
         // The three steps of a backup for the user: take the name in the target folder, build the
         // copy in the private temporary folder, then place it under that name. The name has to
         // come first, since the other two steps are given it.
         BackupName name = BackupName::take(folder, "user-", ".db");
         ORVEN_TRY(StagedCopy staged, StagedCopy::make(db, name, test::own_path(tmp())));
         ORVEN_TRY(fs::path placed, staged.place(name));
         EXPECT_EQ(placed, name.path());
         return placed;
       }},
  };
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.name);
    Result<fs::path> target = w.write(fx_.dir() / "salinan");
    ASSERT_TRUE(target.ok()) << target.error();
    EXPECT_EQ(journal_bytes(*target), "11");
    Db copy = Db::open_read_only(test::own_path(*target));
    // 1 + 2 + 3 = 6: the sum is right only if all three rows came over from the WAL.
    EXPECT_EQ(copy.query("SELECT SUM(x) FROM hanya_di_wal").single_int64(), 6);
    auto check = copy.query("PRAGMA integrity_check");
    // A sound database answers integrity_check with a single row, "ok"; otherwise the rows
    // describe the damage.
    ASSERT_TRUE(check.step());
    EXPECT_EQ(check.text(0), "ok");
  }
}

// Safety copies of one second count up from the first form, and a name
// taken away (by hand or by the rotation) is not given again.
TEST_F(BackupTest, SafetySnapshotsOfOneSecondCountUpFromTheFirstFormAndNeverTakeANameAgain) {
  // With the clock standing still, all the names fall into one second and differ only by their
  // counter.
  test::PinnedClock clock("2026-03-05 08:09:10");
  fs::path folder = fx_.dir() / "snap";
  fs::create_directory(folder);
  Db db = open();
  auto next = [&] {
    Result<fs::path> written = write_safety_snapshot(db, test::own_path(folder), "pre-restore");
    EXPECT_TRUE(written.ok()) << written.error();
    EXPECT_EQ(user_count(*written), 2);
    return written->filename().string();
  };
  EXPECT_EQ(next(), "pre-restore-20260305-080910.db");
  EXPECT_EQ(next(), "pre-restore-20260305-080910-1.db");
  EXPECT_EQ(next(), "pre-restore-20260305-080910-2.db");
  // Leaves only -1 in the folder. Filling the gap would give the first form again, and counting on
  // from the highest file left would give -2. The expected -3 shows that names already given are
  // remembered beyond what the folder lists.
  for (const char* gone : {"pre-restore-20260305-080910.db", "pre-restore-20260305-080910-2.db"}) {
    fs::remove(folder / gone);
  }
  EXPECT_EQ(next(), "pre-restore-20260305-080910-3.db");
  // Another kind of the same second counts on its own.
  Result<fs::path> reset = write_safety_snapshot(db, test::own_path(folder), "pre-reset");
  ASSERT_TRUE(reset.ok()) << reset.error();
  EXPECT_EQ(reset->filename(), "pre-reset-20260305-080910.db");
}

TEST(BackupInfo, KindComesFromTheNamePrefixWithLetterCase) {
  // The beginning of the name decides and the extension plays no part: orven-backup- is "manual"
  // with .db and with .orvenbak. A capital in "Orven-" is enough to fall through to "lainnya".
  const std::pair<std::string, std::string> cases[] = {
      {"orven-backup-20260101-000000.orvenbak", "manual"},
      {"orven-backup-x.db", "manual"},
      {"orven-auto-20260101-000000.orvenbak", "otomatis"},
      {"pre-migrate-v9-x.db", "pre-migrate"},
      {"pre-restore-x.db", "pre-restore"},
      {"pre-reset-x.db", "pre-reset"},
      {"pre-import-x.db", "pre-import"},
      {"arsip-lama.db", "lainnya"},
      {"Orven-backup-x.db", "lainnya"},
  };
  for (const auto& [name, kind] : cases) EXPECT_EQ(backup_kind(name), kind) << name;
}

TEST(BackupInfo, EncryptedNeedsThePackageExtensionAndTheMagic) {
  test::TempDir dir;
  // Each file lacks something different: a.db has the magic but not the extension, short.orvenbak
  // stops after six of the eight bytes, and plain.orvenbak starts like a zip. Only a.ORVENBAK has
  // both, which also shows that the extension is matched in either letter case.
  write_file(dir / "a.ORVENBAK", "ORVENENC and the rest");
  write_file(dir / "a.db", "ORVENENC and the rest");
  write_file(dir / "short.orvenbak", "ORVENE");
  write_file(dir / "plain.orvenbak", "PK\x03\x04 zip");
  write_file(dir / "x.orvenbak.db", "ORVENENC");
  const OwnFiles own(AppHandle{dir / "data"});
  auto info = [&](const std::string& name) { return backup_info_from_path(dir / name, own).value(); };
  EXPECT_TRUE(info("a.ORVENBAK").encrypted);
  EXPECT_FALSE(info("a.db").encrypted);
  EXPECT_FALSE(info("short.orvenbak").encrypted);
  EXPECT_FALSE(info("plain.orvenbak").encrypted);
  // Only the last extension counts, and a name without a dot has none.
  EXPECT_FALSE(has_package_extension(dir / "x.orvenbak.db"));
  EXPECT_FALSE(has_package_extension(dir / "orvenbak"));

  BackupInfo a = info("a.ORVENBAK");
  EXPECT_EQ(a.name, "a.ORVENBAK");
  EXPECT_EQ(a.path, (dir / "a.ORVENBAK").string());
  // Eight bytes of magic and thirteen of " and the rest" make 21.
  EXPECT_EQ(a.size_bytes, 21u);
  EXPECT_EQ(a.kind, "lainnya");
  // The file's time is not pinned, so only the length is checked: "2026-02-03 04:05:06" has 19
  // characters.
  EXPECT_EQ(a.modified.size(), 19u);
  // Compares the text and not the parsed value, which fixes the order of the keys and the null for
  // salinan_kedua. The path is put in unescaped, so it must hold no character that JSON escapes.
  EXPECT_EQ(Json(a).dump(), R"({"name":"a.ORVENBAK","path":")" + a.path + R"(","size_bytes":21,"modified":")" +
                                a.modified + R"(","kind":"lainnya","salinan_kedua":null,"encrypted":true})");

  // A file that is gone gives an error with its path and the system's reason, not an info with
  // empty fields.
  auto missing = backup_info_from_path(dir / "hilang.db", own);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "Gagal membaca " + (dir / "hilang.db").string() + ": No such file or directory");
}

}  // namespace
}  // namespace orven::db
