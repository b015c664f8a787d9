/*
 * Pins down how the stored backup settings are read and where the backup password lives. Numbers
 * and the second folder are metadata rows read through an open Db. The password is a file in the
 * data folder, which the admin commands write and clear and read_backup_password reads.
 * init_database does the start-up work: it moves a password row out of app_secret into that file
 * and clears working copies from tmp. Tests plant rows and files directly to get states that the
 * commands would not leave.
 */
#include <optional>

#include "db/backup/backup_fixture.h"
#include "db/schema.h"

namespace orven::db {
namespace {

using test::read_file;

// A stored setting (none: no row) and what its reader gives.
struct Stored {
  // Also picks the reader: kRetentionKey goes to backup_retention and other keys to
  // backup_kdf_iterations, so a third setting needs its own branch in the loop.
  std::string_view key;
  std::optional<std::string> value;
  std::uint64_t expected;
};

TEST_F(BackupTest, NumberSettingsAreReadTrimmedAndClampedWithTheirDefaultForAnythingElse) {
  // Text that does not parse as an unsigned number gives the default, 14 or 600000, while a number
  // out of range moves to the nearer bound, 3 to 365 or 1000 to 5000000. So "0" gives 3 but "-5"
  // gives 14. 4294967296 no longer fits 32 bits and gives the default, where 5000001 is still
  // clamped. Trimming covers the no-break and the ideographic space too.
  const Stored cases[] = {
      {kRetentionKey, " 30 ", 30},
      {kRetentionKey, "+30", 30},
      {kRetentionKey, "-5", 14},
      {kRetentionKey, "abc", 14},
      {kRetentionKey, "", 14},
      {kRetentionKey, "30 hari", 14},
      {kRetentionKey, "0", 3},
      {kRetentionKey, "1000", 365},
      {kRetentionKey, std::nullopt, 14},
      {kRetentionKey, "\u00a030\u3000", 30},
      {kKdfIterationsKey, "999", 1000},
      {kKdfIterationsKey, "5000001", 5000000},
      {kKdfIterationsKey, "4294967296", 600000},
      {kKdfIterationsKey, "250000", 250000},
      {kKdfIterationsKey, std::nullopt, 600000},
  };
  for (const Stored& c : cases) {
    // Removes the row of the case before, so that a case without a value really reads a missing
    // row.
    clear_metadata(c.key);
    if (c.value) set_metadata(c.key, *c.value);
    Db db = open();
    std::uint64_t read = c.key == kRetentionKey ? backup_retention(db) : backup_kdf_iterations(db);
    EXPECT_EQ(read, c.expected) << c.key << " " << c.value.value_or("(none)");
  }
}

TEST_F(BackupTest, ASecondFolderOfSpacesIsNoSecondFolder) {
  {
    Db db = open();
    EXPECT_EQ(secondary_backup_dir(db), std::nullopt);
  }
  // Stored directly: the set command would remove the row for spaces, yet the reader has to treat
  // such a row as no folder.
  set_metadata(kSecondaryDirKey, "   ");
  {
    Db db = open();
    EXPECT_EQ(secondary_backup_dir(db), std::nullopt);
  }
  set_metadata(kSecondaryDirKey, "  /media/usb/cadangan ");
  Db db = open();
  EXPECT_EQ(secondary_backup_dir(db), fs::path("/media/usb/cadangan"));
}

TEST_F(BackupTest, PasswordLengthsAreCountedInCharactersAndSpacesAreKept) {
  struct Case {
    std::string password;
    std::string confirm;
    std::optional<std::string> refusal;
  };
  const std::string two_byte_letters = "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9";  // 8 characters, 16 bytes
  // Both bounds are inclusive: 8 and 256 characters pass, 7 and 257 are refused. The confirmation
  // has to match in letter case as well.
  const Case cases[] = {
      {"1234567", "1234567", "Kata sandi backup minimal 8 karakter"},
      {"12345678", "12345678", std::nullopt},
      {std::string(256, 'a'), std::string(256, 'a'), std::nullopt},
      {std::string(257, 'a'), std::string(257, 'a'), "Kata sandi backup maksimal 256 karakter"},
      {two_byte_letters, two_byte_letters, std::nullopt},
      {"RahasiaToko", "rahasiatoko", "Konfirmasi kata sandi tidak sama"},
      {"  rahasia toko  ", "  rahasia toko  ", std::nullopt},
  };
  fs::path file = data_dir() / "backup-password";
  for (const Case& c : cases) {
    // Without this, the file of an accepted password would still be there when the next case is
    // refused, and the check that no file exists would fail.
    fs::remove(file);
    Json answer = admin("db_backup_set_password", {{"actorId", 1}, {"password", c.password}, {"confirm", c.confirm}});
    if (c.refusal) {
      EXPECT_EQ(answer, *c.refusal) << c.password;
      EXPECT_FALSE(fs::exists(file));
    } else {
      EXPECT_EQ(answer, nullptr) << c.password;
      // The file holds the password's bytes alone, with no line end added and its outer spaces
      // kept.
      EXPECT_EQ(read_file(file), c.password);
      EXPECT_EQ(mode_of(file), 0600u);
      auto saved = read_backup_password(fx_.app());
      ASSERT_TRUE(saved.ok());
      EXPECT_EQ(saved.value(), c.password);
    }
  }
}

TEST_F(BackupTest, SavingTwiceKeepsTheSecondAndClearingIsAuditedEvenWithNothingSaved) {
  // Nothing is saved yet: clearing succeeds all the same and leaves its audit row.
  EXPECT_EQ(admin("db_backup_clear_password", {{"actorId", 1}}), nullptr);
  EXPECT_EQ(audit_rows("backup.password_clear"), 1);
  admin("db_backup_set_password", {{"actorId", 1}, {"password", "pertama123"}, {"confirm", "pertama123"}});
  admin("db_backup_set_password", {{"actorId", 1}, {"password", "kedua12345"}, {"confirm", "kedua12345"}});
  EXPECT_EQ(read_backup_password(fx_.app()).value(), "kedua12345");
  EXPECT_EQ(audit_rows("backup.password_set"), 2);
  EXPECT_EQ(admin("db_backup_clear_password", {{"actorId", 1}}), nullptr);
  EXPECT_EQ(read_backup_password(fx_.app()).value(), std::nullopt);
  EXPECT_FALSE(fs::exists(data_dir() / "backup-password"));

  // an empty file is no password
  test::write_file(data_dir() / "backup-password", "");
  EXPECT_EQ(read_backup_password(fx_.app()).value(), std::nullopt);
}

TEST_F(BackupTest, AnUnreadablePasswordFileFailsTheReaderWithItsPath) {
  // A folder under the file's name makes the read fail for root too. The name exists, so this must
  // come out as an error and not as "no password".
  fs::create_directory(data_dir() / "backup-password");
  auto saved = read_backup_password(fx_.app());
  ASSERT_FALSE(saved.ok());
  EXPECT_TRUE(saved.error().starts_with("Gagal membaca " + (data_dir() / "backup-password").string() + ": "))
      << saved.error();
  // The overview passes the error on instead of reporting that no password is set.
  EXPECT_EQ(admin("db_backup_security"), saved.error());
}

// Searches the raw bytes, so it also finds text left in freed pages that no query would return.
bool holds(const fs::path& file, const std::string& bytes) { return read_file(file).find(bytes) != std::string::npos; }

TEST_F(BackupTest, ThePasswordNeverReachesPosDbNorALaterBackup) {
  const std::string password = "Sandi-Rahasia-Unik-42";
  ASSERT_EQ(admin("db_backup_set_password", {{"actorId", 1}, {"password", password}, {"confirm", password}}), nullptr);
  Json backup = admin("db_backup_now", {{"actorId", 1}});
  ASSERT_TRUE(backup.is_object()) << backup;
  EXPECT_FALSE(holds(backup["path"].get<std::string>(), password));
  EXPECT_FALSE(holds(data_dir() / "pos.db", password));
  // A recent write may so far be only in the WAL, so that file is searched beside the database.
  EXPECT_FALSE(holds(data_dir() / "pos.db-wal", password));
}

TEST_F(BackupTest, APasswordThatAnOlderVersionKeptInTheDatabaseMovesToItsFile) {
  // The final space shows that the move does not trim.
  const std::string password = "Lama-Tersimpan-99 ";
  auto plant = [&] {
    // The connection closes when the lambda returns, before init_database runs.
    Db db = open();
    db.query("INSERT INTO app_secret (key, value, updated_at) VALUES ('backup_password', ?1, '2024-01-01 00:00:00')")
        .bind_all(password)
        .run();
  };
  auto rows = [&] {
    return open().query("SELECT COUNT(*) FROM app_secret WHERE key = 'backup_password'").single_int64();
  };
  plant();
  ASSERT_TRUE(init_database(fx_.app()).ok());
  EXPECT_EQ(rows(), 0);
  EXPECT_EQ(read_file(data_dir() / "backup-password"), password);
  EXPECT_EQ(mode_of(data_dir() / "backup-password"), 0600u);
  // Deleting a row can leave its bytes in the file, so an empty query result is not enough: the
  // text must be gone from the database and its WAL.
  EXPECT_FALSE(holds(data_dir() / "pos.db", password));
  EXPECT_FALSE(holds(data_dir() / "pos.db-wal", password));

  // a file saved since wins; the row goes all the same
  test::write_file(data_dir() / "backup-password", "baru-12345");
  plant();
  ASSERT_TRUE(init_database(fx_.app()).ok());
  EXPECT_EQ(rows(), 0);
  EXPECT_EQ(read_file(data_dir() / "backup-password"), "baru-12345");
}

TEST_F(BackupTest, StartUpClearsLeftoverWorkingCopiesOfThePrivateTemporaryFolder) {
  fs::path tmp = data_dir() / "tmp";
  // One leftover is a folder with a folder inside, the other a plain file, so the clearing has to
  // remove whole trees as well as files. struk.txt has neither prefix and stays.
  fs::create_directories(tmp / "orven-unpack-1b4e28ba-2fa1-41d2-883f-0016d3cca427" / "media");
  test::write_file(tmp / "orven-pack-5c1e8f5e-7f43-4a8e-9c0d-6f8e2c8f3b1a", "x");
  test::write_file(tmp / "struk.txt", "cetak");
  ASSERT_TRUE(init_database(fx_.app()).ok());
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(tmp)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"struk.txt"});
}

}  // namespace
}  // namespace orven::db
