/*
 * Writes whole backup packages through CryptoFixture and opens them again, checking file names,
 * permissions, password rules, contents and what is left on disk. A package is a ZIP, sealed in
 * the encrypted container when a password is given; opening unpacks it into a new private folder
 * under the temporary folder. Each test gets its own f_, whose pinned time makes the names
 * predictable and whose recorded list shows which writes reached the recording step. The listings
 * of the output and temporary folders are how the tests notice leftovers.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include "db/backup_crypto.h"
#include "db/backup_crypto/crypto_fixture.h"
#include "test_support/own_path.h"
#include "test_support/zip_reading.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::run_oracle;
using test::write_file;

constexpr const char* kBackupCryptoPackageFileNeedsPassword =
    "PERLU_KATA_SANDI: backup ini dienkripsi — masukkan kata sandi backup";
constexpr const char* kBackupCryptoPackageFileWrongPassword = "Kata sandi salah, atau berkas backup rusak";

class PackageFile : public ::testing::Test {
 protected:
  // Sorted because a directory is listed in no fixed order. The iterator throws when the folder is
  // missing, so a test that removed it must check first.
  std::vector<std::string> out_names() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(f_.out_dir())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> tmp_names() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(f_.tmp_dir())) names.push_back(e.path().filename());
    return names;
  }

  test::CryptoFixture f_;
};

TEST_F(PackageFile, PlainPackagesAreNamedByStampThenCounterPrivateAndRecorded) {
  auto first = f_.write(std::nullopt);
  auto second = f_.write(std::nullopt);
  // Another prefix counts on its own: it starts without a counter although two packages already
  // carry this second.
  auto third = f_.write(std::nullopt, false, "orven-auto");
  auto fourth = f_.write(std::nullopt, false, "orven-auto");
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(*first, f_.out_dir() / "orven-backup-20250131-235907.orvenbak");
  EXPECT_EQ(*second, f_.out_dir() / "orven-backup-20250131-235907-1.orvenbak");
  EXPECT_EQ(*third, f_.out_dir() / "orven-auto-20250131-235907.orvenbak");
  EXPECT_EQ(*fourth, f_.out_dir() / "orven-auto-20250131-235907-1.orvenbak");
  EXPECT_EQ(out_names().size(), 4u);  // nothing beside them
  struct stat st {};
  ASSERT_EQ(::stat(first->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(read_file(*first).substr(0, 4), "PK\3\4");
  ASSERT_EQ(f_.recorded.size(), 4u);
  auto entries = test::read_archive(*first);
  ASSERT_EQ(entries.size(), 2u);
  // The time handed to the recorder must be the very text stored in the package's first entry, not
  // a second reading of the clock.
  EXPECT_NE(entries[0].content.find("\"created_at\": \"" + f_.recorded[0] + "\""), std::string::npos);
  EXPECT_TRUE(tmp_names().empty());
}

// An empty password is refused as too short when writing; it does not mean an unsealed package,
// which takes std::nullopt. The upper limit is tried on both sides, at 256 and 257.
TEST_F(PackageFile, PasswordLengthIsCountedInCharactersBeforeAnythingIsWritten) {
  fs::remove_all(f_.out_dir());
  struct Case {
    std::string password;
    std::string message;  // empty: accepted
  } cases[] = {
      {"1234567", "Kata sandi backup minimal 8 karakter"},
      {"", "Kata sandi backup minimal 8 karakter"},
      {"12345678", ""},
      {"éééé€€€€", ""},  // 8 characters in 20 bytes
      {std::string(256, 'k'), ""},
      {std::string(257, 'k'), "Kata sandi backup maksimal 256 karakter"},
  };
  for (const Case& c : cases) {
    auto written = f_.write(c.password);
    if (c.message.empty()) {
      EXPECT_TRUE(written.ok()) << c.password << ": " << written.error();
    } else {
      EXPECT_EQ(written.error(), c.message) << c.password;
      // Each finished file has one recorded time, so a refused password may add neither. The
      // folder was removed above and may not be there yet, in which case out_names would throw.
      EXPECT_EQ(f_.recorded.size(), fs::exists(f_.out_dir()) ? out_names().size() : 0u);
    }
  }
  EXPECT_EQ(out_names().size(), 3u);
}

TEST_F(PackageFile, SealedPackageOpensWithItsPasswordOnly) {
  write_file(f_.photo_dir() / "a.jpg", "foto a");
  test::name_photos(f_.db(), {"a.jpg"});
  auto written = f_.write("rahasia sekali", true);
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(read_file(*written).substr(0, 10), std::string("ORVENENC\1\1", 10));

  // When opening, unlike when writing, an empty password counts as none given.
  for (std::optional<std::string> none : {std::optional<std::string>(), std::optional<std::string>("")}) {
    EXPECT_EQ(f_.open(*written, none).error(), kBackupCryptoPackageFileNeedsPassword);
    EXPECT_TRUE(tmp_names().empty());  // no folder made before the password is there
  }
  // Differs from the right password only in the case of its last letter.
  EXPECT_EQ(f_.open(*written, "rahasia sekalI").error(), kBackupCryptoPackageFileWrongPassword);
  EXPECT_TRUE(tmp_names().empty());

  auto opened = f_.open(*written, "rahasia sekali");
  ASSERT_TRUE(opened.ok()) << opened.error();
  EXPECT_EQ(opened->temp_dir.path().parent_path(), f_.tmp_dir());
  EXPECT_TRUE(opened->temp_dir.path().filename().string().starts_with("orven-unpack-"));
  // The prefix has 13 characters and 36 more follow it, 49 in all.
  EXPECT_EQ(opened->temp_dir.path().filename().string().size(), 13u + 36u);
  // The decrypted ZIP may not stay beside the unpacked files, where it would be a second unsealed
  // copy of the backup.
  EXPECT_FALSE(fs::exists(opened->temp_dir / "_dekripsi.zip"));
  EXPECT_EQ(opened->package.db_path, opened->temp_dir / "pos.db");
  ASSERT_EQ(opened->package.photos.size(), 1u);
  EXPECT_EQ(read_file(opened->package.photos[0].path), "foto a");
  struct stat st {};
  ASSERT_EQ(::stat(opened->temp_dir.path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  Db copy = Db::open_read_only(test::own_path(opened->package.db_path));
  EXPECT_EQ(copy.query("PRAGMA user_version").single_int64(), 10);
}

TEST_F(PackageFile, PlainPackageOpensWithOrWithoutAPassword) {
  auto written = f_.write(std::nullopt);
  ASSERT_TRUE(written.ok());
  // A password given for an unsealed package is ignored, not reported as wrong.
  for (std::optional<std::string> password : {std::optional<std::string>(), std::optional<std::string>("unused!!")}) {
    auto opened = f_.open(*written, password, false);
    ASSERT_TRUE(opened.ok()) << opened.error();
    EXPECT_TRUE(fs::exists(opened->package.db_path));
    fs::remove_all(opened->temp_dir);
  }
}

TEST_F(PackageFile, OracleReadsTheProgramsContainerAndWritesOnesTheProgramOpens) {
  // A photo that does not compress makes the ZIP longer than one chunk.
  std::string noise(1'500'000, '\0');
  std::uint32_t x = 12345;
  // Keeps the top 8 bits of each step, as the low bits of such a generator repeat after short
  // periods and would compress. The fixed start value gives the same bytes in every run.
  for (char& c : noise) c = static_cast<char>((x = x * 1103515245 + 12345) >> 24);
  write_file(f_.photo_dir() / "noise.png", noise);
  test::name_photos(f_.db(), {"noise.png"});
  auto written = f_.write("kata sandi backup", true);
  ASSERT_TRUE(written.ok()) << written.error();
  fs::path zip = f_.path("oracle.zip");
  ASSERT_EQ(run_oracle(fmt::format("decrypt {} {} 'kata sandi backup'", written->string(), zip.string())), 0);
  auto n = fs::file_size(zip);
  // The writer's chunk is 1,048,576 bytes. A ZIP of 1,500,000 bytes, for example, would take two
  // records and make a file of 42 + 1,500,000 + 32 = 1,500,074 bytes.
  EXPECT_EQ(fs::file_size(*written), 42 + n + 16 * ((n + 1'048'575) / 1'048'576));
  EXPECT_GT(n, 1'048'576u);
  auto entries = test::read_archive(zip);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[1].name, "pos.db");
  EXPECT_EQ(entries[2].content, noise);

  fs::path sealed = f_.path("by-oracle.orvenbak");
  // Tries many small records, then one record filled exactly, then a full record followed by one
  // of a single byte. The 16 is typed because the list needs one common type.
  for (auto chunk : {std::uint64_t{16}, n, n - 1}) {
    ASSERT_EQ(
        run_oracle(fmt::format("encrypt {} {} 'kata sandi backup' {} 1000", zip.string(), sealed.string(), chunk)), 0);
    auto opened = f_.open(sealed, "kata sandi backup");
    ASSERT_TRUE(opened.ok()) << chunk << ": " << opened.error();
    EXPECT_EQ(read_file(opened->package.db_path), entries[1].content);
    fs::remove_all(opened->temp_dir);
  }
}

TEST_F(PackageFile, FailuresLeaveNoPackageAndNoTemporaryFile) {
  fs::path sealed_source = f_.path("src.orvenbak");
  {
    auto written = f_.write("kata sandi backup");
    ASSERT_TRUE(written.ok());
    // Moved out of the output folder, which is emptied below so that the later checks see only
    // what the failing writes leave.
    fs::rename(*written, sealed_source);
  }
  std::string sealed = read_file(sealed_source);
  std::string plain_zip = read_file(*f_.write(std::nullopt));
  fs::remove_all(f_.out_dir());
  fs::create_directory(f_.out_dir());

  // Writing: a failing snapshot, plain and sealed; 999 iterations.
  auto services = f_.services();
  // Leaves a half-written file before failing, so the writer has something to clean up.
  services.snapshot = [](Db&, const fs::path& target) -> Status {
    write_file(target, "half");
    return fail("Gagal menyalin sumber: disk penuh");
  };
  for (std::optional<std::string> password : {std::optional<std::string>(), std::optional<std::string>("12345678")}) {
    // Taken outside the fixture's write and its pinned clock, so the stamp is not predictable;
    // only the error and the leftovers are checked.
    BackupName name = BackupName::take(f_.out_dir(), "orven-backup-", kPackageSuffix);
    auto r = write_backup_package(f_.connection(), f_.photo_dir(), name, "0.10.5", PackOptions{password, 1000, false},
                                  services);
    EXPECT_EQ(r.error(), "Gagal menyalin sumber: disk penuh");
  }
  EXPECT_EQ(f_.write("12345678", false, "orven-backup", 999).error(),
            "Header backup terenkripsi tidak valid (berkas rusak atau bukan dari aplikasi ini)");
  EXPECT_TRUE(out_names().empty());
  EXPECT_TRUE(tmp_names().empty());

  // Opening: each refusal removes the folder it made.
  struct Case {
    const char* what;
    std::string bytes;
    std::optional<std::string> password;
    std::string message;
  } cases[] = {
      {"cut to its header and a tag", sealed.substr(0, 58), "kata sandi backup", kBackupCryptoPackageFileWrongPassword},
      {"a byte appended to its one record", sealed + 'x', "kata sandi backup", kBackupCryptoPackageFileWrongPassword},
      {"wrong password", sealed, "kata sandi backuP", kBackupCryptoPackageFileWrongPassword},
      {"magic then junk, no password", "ORVENENC and then anything", std::nullopt,
       kBackupCryptoPackageFileNeedsPassword},
      {"magic then junk", "ORVENENC and then anything", "kata sandi backup",
       "Berkas backup terlalu kecil atau terpotong"},
      {"seven bytes", "ORVENEN", std::nullopt,
       "File bukan paket backup ORVEN POS yang valid (.orvenbak rusak atau bukan dari aplikasi ini)"},
      {"zip cut short", plain_zip.substr(0, plain_zip.size() / 2), std::nullopt,
       "File bukan paket backup ORVEN POS yang valid (.orvenbak rusak atau bukan dari aplikasi ini)"},
  };
  fs::path file = f_.path("case.orvenbak");
  for (const Case& c : cases) {
    write_file(file, c.bytes);
    auto opened = f_.open(file, c.password);
    ASSERT_FALSE(opened.ok()) << c.what;
    EXPECT_EQ(opened.error(), c.message) << c.what;
    EXPECT_TRUE(tmp_names().empty()) << c.what;
  }
  EXPECT_EQ(f_.open(f_.path("missing.orvenbak"), std::nullopt).error(), "File backup tidak ditemukan");
  // A folder gets the same answer as a missing file.
  EXPECT_EQ(f_.open(f_.out_dir(), std::nullopt).error(), "File backup tidak ditemukan");
  EXPECT_TRUE(tmp_names().empty());
}

// The write reports the recorder's error although the finished package stays under its final name,
// so an error from it does not prove that no backup was made.
TEST_F(PackageFile, FailureToRecordTheTimeLeavesThePackage) {
  f_.record_failure = "database is locked";
  EXPECT_EQ(f_.write(std::nullopt).error(), "database is locked");
  EXPECT_EQ(out_names(), (std::vector<std::string>{"orven-backup-20250131-235907.orvenbak"}));
}

}  // namespace
}  // namespace orven::db
