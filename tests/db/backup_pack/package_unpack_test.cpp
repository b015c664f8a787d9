/*
 * Unpacks backup archives and compares either the files that come out or the exact refusal text.
 * Most archives here are crafted entry by entry, so that one point at a time can be wrong; the
 * first test takes one from the real writer instead. A list of entries becomes crafted.zip, is
 * unpacked into target_, and comes back as an UnpackedPackage or an error. The folder is shared by
 * the unpackings of a test, so a test empties and recreates it before another crafted archive goes
 * in.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include <algorithm>

#include "db/backup_pack.h"
#include "db/backup_pack/package_fixture.h"
#include "test_support/own_path.h"
#include "test_support/zip_reading.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;
using test::CraftedEntry;
using test::read_file;
using test::write_crafted_zip;
using test::write_file;

// Broken archives, escaping names, links and too many entries share this text. A case that expects
// it must therefore be valid in its other points, or it could pass for the wrong reason.
constexpr const char* kNotAPackage =
    "File bukan paket backup ORVEN POS yang valid (.orvenbak rusak atau bukan dari aplikasi ini)";
// Answers the byte limits for the database, one photo and the photos together; the limit on the
// number of entries answers kNotAPackage.
constexpr const char* kTooLarge = "Isi paket melebihi batas ukuran wajar — file dianggap tidak valid";

// The member is pasted right after the last value, so it has to bring its own comma, as in
// ,"db_sha256":null. The count stays 0 even when a test adds photos, and such packages still
// unpack.
std::string manifest_json(const std::string& digest_member) {
  return R"({"format":1,"app_version":"0.10.5","schema_version":10,"created_at":"2025-01-31 23:59:07","media_files":0)" +
         digest_member + "}";
}

class PackageUnpack : public ::testing::Test {
 protected:
  PackageUnpack() { fs::create_directories(target_); }

  // Does not empty target_: a caller that unpacks twice has to do that between the calls.
  Result<UnpackedPackage> unpack(const std::vector<CraftedEntry>& entries, bool photos = true,
                                 const UnpackLimits& limits = {}) {
    fs::path zip = f_.path("crafted.zip");
    write_crafted_zip(zip, entries);
    return test::unpack_file(zip, target_, photos, limits);
  }
  // A package with a database "DB" and no digest, then `more`.
  Result<UnpackedPackage> unpack_with(std::vector<CraftedEntry> more, const UnpackLimits& limits = {}) {
    // These two entries count towards limits.entries, so a limit of 3 leaves room for one entry in
    // `more`.
    std::vector<CraftedEntry> entries{{"manifest.json", manifest_json("")}, {"pos.db", "DB"}};
    entries.insert(entries.end(), more.begin(), more.end());
    return unpack(entries, true, limits);
  }
  // Keeps the order the unpacking gave, so comparing the result checks the order of the photos as
  // well.
  std::vector<std::string> photo_names(const UnpackedPackage& p) {
    std::vector<std::string> names;
    for (const auto& photo : p.photos) names.push_back(photo.name);
    return names;
  }

  // Has to stay declared before target_, whose initialiser calls f_.path: members are initialised
  // in the order of their declaration.
  test::PackageFixture f_;
  fs::path target_ = f_.path("unpacked");
};

TEST_F(PackageUnpack, WrittenPackageComesBackWithItsPhotosFlatInMedia) {
  // Written and named with b.png first, so the order A.jpg, b.png expected below must come from
  // sorting and not from the order of creation.
  write_file(f_.photo_dir() / "b.png", "B");
  write_file(f_.photo_dir() / "A.jpg", "A");
  test::name_photos(f_.db(), {"b.png", "A.jpg"});
  fs::path zip = f_.path("p.zip");
  auto written = f_.write_zip(zip, true);
  ASSERT_TRUE(written.ok()) << written.error();

  auto p = test::unpack_file(zip, target_, true);
  ASSERT_TRUE(p.ok()) << p.error();
  EXPECT_EQ(p->db_path, target_ / "pos.db");
  // Hashes the file on disk again and compares it with the digest from the writer, which covers
  // the whole round trip of the database.
  EXPECT_EQ(file_sha256_hex(p->db_path).value(), written->db_sha256);
  EXPECT_EQ(p->manifest.created_at, written->created_at);
  EXPECT_EQ(p->manifest.media_files, 2u);
  ASSERT_EQ(photo_names(*p), (std::vector<std::string>{"A.jpg", "b.png"}));
  EXPECT_EQ(p->photos[0].path, target_ / "media" / "A.jpg");
  EXPECT_EQ(read_file(p->photos[1].path), "B");
  struct stat st {};
  ASSERT_EQ(::stat(p->db_path.path().c_str(), &st), 0);
  // The mask drops the file type bits; 0600 lets only the owner read and write the database.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A second, empty folder: in target_ the media folder from the first unpacking would hide
  // whether this one made its own.
  fs::path other = f_.path("db-only");
  fs::create_directory(other);
  auto db_only = test::unpack_file(zip, other, false);
  ASSERT_TRUE(db_only.ok()) << db_only.error();
  EXPECT_TRUE(db_only->photos.empty());
  EXPECT_FALSE(fs::exists(other / "media"));
}

TEST_F(PackageUnpack, RefusesWhatIsNoPackage) {
  // The hash function reads a file, so the two bytes have to be on disk first. The swapped case
  // pairs this digest with the equally long "XX".
  const std::string digest_of_db = [&] {
    write_file(f_.path("db"), "DB");
    return file_sha256_hex(test::own_path(f_.path("db"))).value();
  }();
  // The format cases hold no pos.db either, yet expect a manifest message: the manifest is judged
  // before a missing database is reported.
  struct Case {
    const char* what;
    std::vector<CraftedEntry> entries;
    std::string message;
  } cases[] = {
      {"no manifest", {{"pos.db", "DB"}}, "Paket tidak memiliki manifest.json — bukan paket backup ORVEN POS"},
      {"manifest in a folder",
       {{"x/manifest.json", manifest_json("")}, {"pos.db", "DB"}},
       "Paket tidak memiliki manifest.json — bukan paket backup ORVEN POS"},
      {"format 2",
       {{"manifest.json", R"({"format":2,"app_version":"x","schema_version":1,"created_at":"t","media_files":0})"}},
       "Format paket v2 tidak dikenal oleh aplikasi ini — perbarui aplikasi terlebih dahulu"},
      {"format as text",
       {{"manifest.json", R"({"format":"1","app_version":"x","schema_version":1,"created_at":"t","media_files":0})"}},
       "manifest.json paket tidak valid"},
      {"no database",
       {{"manifest.json", manifest_json("")}, {"POS.DB", "DB"}},
       "Paket tidak berisi pos.db — bukan paket backup ORVEN POS"},
      {"swapped database",
       {{"manifest.json", manifest_json(",\"db_sha256\":\"" + digest_of_db + "\"")}, {"pos.db", "XX"}},
       "Isi paket tidak cocok dengan checksum-nya — file rusak atau sudah diubah"},
      {"escaping photo",
       {{"manifest.json", manifest_json("")}, {"pos.db", "DB"}, {"media/produk/../../x.jpg", "x"}},
       kNotAPackage},
      {"escaping entry elsewhere",
       {{"manifest.json", manifest_json("")}, {"pos.db", "DB"}, {"a/../../b", "x"}},
       kNotAPackage},
      {"absolute name", {{"manifest.json", manifest_json("")}, {"pos.db", "DB"}, {"/etc/x.jpg", "x"}}, kNotAPackage},
      {"backslash name",
       {{"manifest.json", manifest_json("")}, {"pos.db", "DB"}, {"media\\produk\\a.jpg", "x"}},
       kNotAPackage},
      {"symbolic link",
       {{"manifest.json", manifest_json("")}, {"pos.db", "DB"}, {"media/produk/l.jpg", "/etc/passwd", false, true}},
       kNotAPackage},
  };
  for (const Case& c : cases) {
    fs::remove_all(target_);
    fs::create_directory(target_);
    auto p = unpack(c.entries);
    ASSERT_FALSE(p.ok()) << c.what;
    EXPECT_EQ(p.error(), c.message) << c.what;
  }
  fs::path junk = f_.path("junk.orvenbak");
  // The first text starts with the signature of a ZIP local header but has nothing usable after
  // it, the second has no signature, and the third is empty.
  for (std::string bytes : {std::string("PK\3\4xx"), std::string(4096, 'z'), std::string()}) {
    write_file(junk, bytes);
    EXPECT_EQ(test::unpack_file(junk, target_, true).error(), kNotAPackage);
  }
  // No open file has descriptor -1, so the system's own error text follows the prefix; a file that
  // cannot be read is told apart from one with bad content.
  EXPECT_EQ(unpack_package_zip(-1, test::own_path(target_), true).error(), "Gagal membuka paket: Bad file descriptor");
}

TEST_F(PackageUnpack, DigestMatchesInAnyCaseWithSpacesAroundAndIsSkippedWithout) {
  write_file(f_.path("db"), "DB");
  std::string digest = file_sha256_hex(test::own_path(f_.path("db"))).value();
  std::string upper = digest;
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The doubled backslash leaves \n as a JSON escape, so the parsed digest ends in a space and a
  // newline. A null digest and an absent one both switch the check off.
  for (std::string member :
       {",\"db_sha256\":\"  " + upper + " \\n\"", std::string(",\"db_sha256\":null"), std::string()}) {
    fs::remove_all(target_);
    fs::create_directory(target_);
    auto p = unpack({{"manifest.json", manifest_json(member)}, {"pos.db", "DB"}});
    ASSERT_TRUE(p.ok()) << member << ": " << p.error();
    EXPECT_EQ(read_file(p->db_path), "DB");
  }
}

TEST_F(PackageUnpack, SkipsEntriesThatAreNoPhotos) {
  // Unsuitable names are passed over without failing the package, unlike names that leave the
  // folder: x..y.png is skipped here, while a/../../b refuses the whole archive.
  auto p = unpack_with({{"media/produk/a.jpg", "a"},
                        {"media/produk/sub/b.jpg", "nested"},
                        {"media/produk/a:b.jpg", "colon"},
                        {"media/produk/x..y.png", "dots"},
                        {"media/produk/.h.png", "hidden"},
                        {"media/produk/", ""},
                        {"media/a.jpg", "upper folder"},
                        {"Media/produk/c.jpg", "other case"},
                        {"media/produk/doc.pdf", "pdf"},
                        {"media/produk/z.PNG", "z", true}});
  ASSERT_TRUE(p.ok()) << p.error();
  EXPECT_EQ(photo_names(*p), (std::vector<std::string>{"a.jpg", "z.PNG"}));
  EXPECT_EQ(read_file(target_ / "media" / "z.PNG"), "z");
  std::vector<std::string> on_disk;
  // The listing includes folders, hence "media" itself, and comes in no fixed order, hence the
  // sort. Comparing the whole list shows that skipped entries left no file behind.
  for (const auto& e : fs::recursive_directory_iterator(target_))
    on_disk.push_back(e.path().lexically_relative(target_));
  std::sort(on_disk.begin(), on_disk.end());
  EXPECT_EQ(on_disk, (std::vector<std::string>{"media", "media/a.jpg", "media/z.PNG", "pos.db"}));
}

TEST_F(PackageUnpack, PhotoOfExactly25MiBIsTakenOneByteMoreIsRefused) {
  // 25 * 1024 * 1024 = 26,214,400, and the bound is inclusive; the added byte below makes
  // 26,214,401.
  std::string limit(26'214'400, '\0');
  auto fits = unpack_with({{"media/produk/big.jpg", limit, true}});
  ASSERT_TRUE(fits.ok()) << fits.error();
  EXPECT_EQ(fs::file_size(target_ / "media" / "big.jpg"), 26'214'400u);

  fs::remove_all(target_);
  fs::create_directory(target_);
  auto over = unpack_with({{"media/produk/big.jpg", limit + '\0', true}});
  EXPECT_EQ(over.error(), kTooLarge);
}

TEST_F(PackageUnpack, LimitsCountUnpackedBytes) {
  UnpackLimits limits;
  // 50 + 50 = 100 just fits, while 50 + 51 = 101 is refused. Deflated, 51 equal bytes shrink to a
  // few, so counting packed bytes would miss the second case.
  limits.photos_total_bytes = 100;
  EXPECT_TRUE(
      unpack_with({{"media/produk/a.jpg", std::string(50, 'a')}, {"media/produk/b.jpg", std::string(50, 'b')}}, limits)
          .ok());
  fs::remove_all(target_);
  fs::create_directory(target_);
  auto total = unpack_with(
      {{"media/produk/a.jpg", std::string(50, 'a')}, {"media/produk/b.jpg", std::string(51, 'b'), true}}, limits);
  EXPECT_EQ(total.error(), kTooLarge);

  fs::remove_all(target_);
  fs::create_directory(target_);
  limits = UnpackLimits{};
  // The database "DB" has two bytes, one more than this allows.
  limits.database_bytes = 1;
  EXPECT_EQ(unpack_with({}, limits).error(), kTooLarge);

  fs::remove_all(target_);
  fs::create_directory(target_);
  limits = UnpackLimits{};
  // Manifest, database and one photo make 3; the second photo is the fourth entry.
  limits.entries = 3;
  EXPECT_TRUE(unpack_with({{"media/produk/a.jpg", "a"}}, limits).ok());
  fs::remove_all(target_);
  fs::create_directory(target_);
  EXPECT_EQ(unpack_with({{"media/produk/a.jpg", "a"}, {"media/produk/b.jpg", "b"}}, limits).error(), kNotAPackage);
}

TEST_F(PackageUnpack, ArchiveOfMoreThan100000EntriesIsRefused) {
  std::vector<CraftedEntry> entries{{"manifest.json", manifest_json("")}, {"pos.db", "DB"}};
  // Stops at 100,001 entries, two real ones and 99,999 fillers. The fillers are no photos and
  // photos are switched off, but they count all the same.
  for (int i = 0; entries.size() < 100'001; ++i) entries.push_back({fmt::format("f{}", i), ""});
  EXPECT_EQ(unpack(entries, false).error(), kNotAPackage);
  // Exactly 100,000 remain, which the default limit still accepts.
  entries.pop_back();
  fs::remove_all(target_);
  fs::create_directory(target_);
  EXPECT_TRUE(unpack(entries, false).ok());
}

TEST_F(PackageUnpack, DamagedCompressedDatabaseFailsItsExtraction) {
  fs::path zip = f_.path("crafted.zip");
  write_crafted_zip(zip, {{"manifest.json", manifest_json("")}, {"pos.db", std::string(100'000, 'd'), true}});
  std::string bytes = read_file(zip);
  std::size_t data = bytes.find("pos.db") + 6;  // the local header's name, then the deflated data
  // Deflate shrinks by about 1032 to 1 at best, so 100,000 bytes leave at least 97 and the damaged
  // range, 20 to 69, stays inside the data. The headers remain intact, so the failure comes from
  // extracting and not from opening.
  for (std::size_t i = data + 20; i < data + 70; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
  write_file(zip, bytes);
  auto p = test::unpack_file(zip, target_, false);
  ASSERT_FALSE(p.ok());
  // Only the beginning is compared; the reason after the colon is left open.
  EXPECT_TRUE(p.error().starts_with("Gagal mengekstrak " + (target_ / "pos.db").string() + ": ")) << p.error();
}

}  // namespace
}  // namespace orven::db
