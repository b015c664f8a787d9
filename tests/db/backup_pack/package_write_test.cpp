/*
 * Writes backup packages and reads them back with a separate ZIP reader to compare names, bytes
 * and header fields; the rules for photo names and manifest text are checked directly at the end.
 * Packing has two stages: a snapshot copies the database and lists the photos, then the archive is
 * written from it. Some tests step in between the two, or put their own function in place of the
 * copying. Several finish by checking that the temporary folder is empty, since the copy of the
 * database must not outlive the packing.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <fmt/format.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <regex>

#include "db/backup_pack.h"
#include "db/backup_pack/package_fixture.h"
#include "platform/fd.h"
#include "test_support/log_capture.h"
#include "test_support/own_path.h"
#include "test_support/zip_reading.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;
using test::read_archive;
using test::read_file;
using test::write_file;

class PackageWrite : public ::testing::Test {
 protected:
  test::PackageFixture f_;
};

// Goes through a file because the hash function takes one; the content of `scratch` is
// overwritten.
std::string sha256_of_text(const fs::path& scratch, const std::string& bytes) {
  write_file(scratch, bytes);
  return file_sha256_hex(test::own_path(scratch)).value();
}

TEST_F(PackageWrite, WithoutPhotosHoldsManifestThenDatabaseDeflatedAndDated1980) {
  fs::path zip = f_.path("p.zip");
  auto manifest = f_.write_zip(zip, false);
  ASSERT_TRUE(manifest.ok()) << manifest.error();
  auto entries = read_archive(zip);
  // Stops the test here, since the lines below index both entries.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "manifest.json");
  EXPECT_EQ(entries[1].name, "pos.db");
  for (const auto& e : entries) {
    // Method 8 is deflate in the ZIP format.
    EXPECT_EQ(e.method, 8) << e.name;
    EXPECT_EQ(e.time, 0) << e.name;
    // A DOS date packs years since 1980, month and day as year << 9 | month << 5 | day: 0 + 32 + 1
    // = 0x21, the first of January 1980. With time 0 the entries carry no trace of when they were
    // packed; that stands in the manifest alone.
    EXPECT_EQ(e.date, 0x0021) << e.name;
    // Bit 0 of the flags marks an encrypted entry.
    EXPECT_EQ(e.flags & 1, 0) << e.name;
    EXPECT_EQ(e.extra_length, 0) << e.name;  // no ZIP64 extension
    EXPECT_EQ(e.local_extra_length, 0) << e.name;
  }
  EXPECT_TRUE(std::regex_match(manifest->created_at, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
  // Hashes the bytes taken back out of the archive, so the digest in the manifest is held against
  // what the package contains and not against the copy it was made from.
  std::string digest = sha256_of_text(f_.path("db.copy"), entries[1].content);
  EXPECT_EQ(manifest->db_sha256, digest);
  // Compares the whole text, which fixes the order of the keys, the indent of two spaces and the
  // absence of a final newline.
  EXPECT_EQ(entries[0].content,
            "{\n"
            "  \"format\": 1,\n"
            "  \"app_version\": \"0.10.5\",\n"
            "  \"schema_version\": 10,\n"
            "  \"created_at\": \"" +
                manifest->created_at +
                "\",\n"
                "  \"media_files\": 0,\n"
                "  \"db_sha256\": \"" +
                digest +
                "\"\n"
                "}");
  // The 16th byte of the SQLite header is a zero. The length is passed because the string would
  // otherwise end before it.
  EXPECT_EQ(entries[1].content.substr(0, 16), std::string("SQLite format 3\0", 16));
  EXPECT_TRUE(test::leftovers(f_.tmp_dir()).empty());
}

TEST_F(PackageWrite, ManifestTextEscapesAndWritesNullDigest) {
  // The version text holds a quote and a newline, which both need escaping, and the missing digest
  // has to appear as null instead of being dropped.
  PackManifest m{1, "1.0 \"beta\"\n", -3, "2025-01-31 23:59:07", 7, std::nullopt};
  EXPECT_EQ(manifest_text(m),
            "{\n  \"format\": 1,\n  \"app_version\": \"1.0 \\\"beta\\\"\\n\",\n  \"schema_version\": -3,\n"
            "  \"created_at\": \"2025-01-31 23:59:07\",\n  \"media_files\": 7,\n  \"db_sha256\": null\n}");
}

TEST_F(PackageWrite, TakesOnlyValidPhotosTheProductsNameInByteOrderOfTheirNames) {
  // Four of the ten may be packed: b.png, A.jpg, a.webp and FOTO.JPEG. The others fail on a
  // leading dot, the extension, a double dot, a missing dot, a control character and a byte that
  // is not valid UTF-8.
  const std::vector<std::string> files{"b.png",    "A.jpg", "a.webp",    ".hidden.jpg", "scan.pdf",
                                       "x..y.png", "jpg",   "FOTO.JPEG", "tab\t.png",   "bad\xff.png"};
  for (const std::string& name : files) write_file(f_.photo_dir() / name, "foto " + name);
  // The folder and the links have acceptable names, so only the kind of file can keep them out.
  fs::create_directory(f_.photo_dir() / "folder.png");
  fs::create_symlink(f_.photo_dir() / "b.png", f_.photo_dir() / "link.png");
  fs::create_symlink(f_.photo_dir() / "gone.png", f_.photo_dir() / "dangling.png");
  test::name_photos(f_.db(), files);
  // Products name these too, so being unnamed cannot be the reason they are missing below. The
  // call adds to the names given before it.
  test::name_photos(f_.db(), {"folder.png", "link.png", "dangling.png", "tidak-ada.jpg"});
  // Valid photos that no product names.
  write_file(f_.photo_dir() / "0_sisa.jpg", "sisa");
  write_file(f_.photo_dir() / "c.png", "foto c");

  fs::path zip = f_.path("p.zip");
  auto manifest = f_.write_zip(zip, true);
  ASSERT_TRUE(manifest.ok()) << manifest.error();
  // No link is followed: one to a photo is left out as one to nothing is.
  EXPECT_EQ(manifest->media_files, 4u);
  auto entries = read_archive(zip);
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  // Byte order puts capitals first: A is 0x41, F 0x46, a 0x61 and b 0x62. An order blind to case
  // would put a.webp before FOTO.JPEG.
  ASSERT_EQ(names, (std::vector<std::string>{"manifest.json", "pos.db", "media/produk/A.jpg", "media/produk/FOTO.JPEG",
                                             "media/produk/a.webp", "media/produk/b.png"}));
  EXPECT_EQ(entries[2].content, "foto A.jpg");
  EXPECT_EQ(entries[5].content, "foto b.png");
  // The comma belongs to the search text, so that a count such as 40 cannot match.
  EXPECT_NE(entries[0].content.find("\"media_files\": 4,"), std::string::npos);
}

// A photo the front door turns away (a pipe, a link, one past the bound the
// unpacking holds, one of the program's own files) is left out and named in
// the log; nothing waits on the pipe.
TEST_F(PackageWrite, APhotoTheDoorTurnsAwayIsLeftOutAndNamedInTheLog) {
  test::TempDir logs;
  // Has to exist before the package is written, as it collects what is logged during that time.
  test::LogCapture log(logs.path());
  write_file(f_.photo_dir() / "a.jpg", "foto a");
  // A plain open of a pipe for reading blocks until a writer comes, and none does here, so a
  // mistake would show as a test that hangs.
  ASSERT_EQ(::mkfifo((f_.photo_dir() / "pipa.jpg").c_str(), 0600), 0);
  fs::create_symlink(f_.photo_dir() / "a.jpg", f_.photo_dir() / "tautan.jpg");
  write_file(f_.photo_dir() / "besar.jpg", "");
  // Growing the empty file gives it the size without writing the data; it is one byte over the
  // bound.
  fs::resize_file(f_.photo_dir() / "besar.jpg", kMaxPackagePhotoBytes + 1);
  test::name_photos(f_.db(), {"a.jpg", "pipa.jpg", "tautan.jpg", "besar.jpg"});
  // One no product names is not even looked at.
  ASSERT_EQ(::mkfifo((f_.photo_dir() / "sisa.jpg").c_str(), 0600), 0);

  auto manifest = f_.write_zip(f_.path("p.zip"), true);
  ASSERT_TRUE(manifest.ok()) << manifest.error();
  EXPECT_EQ(manifest->media_files, 1u);
  auto entries = read_archive(f_.path("p.zip"));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[2].name, "media/produk/a.jpg");
  std::vector<std::string> left_out;
  for (const std::string& line : log.messages("pos_desktop_lib::db::backup_pack")) {
    // Cuts off the reason and keeps the name. A line without the marker stays whole, because find
    // then gives npos, and so fails the comparison below.
    left_out.push_back(line.substr(0, line.find(" tidak dikemas")));
  }
  std::sort(left_out.begin(), left_out.end());
  // sisa.jpg is a pipe as well and would appear here had the packing looked at it.
  EXPECT_EQ(left_out, (std::vector<std::string>{"Foto besar.jpg", "Foto pipa.jpg", "Foto tautan.jpg"}));
}

TEST_F(PackageWrite, MissingPhotoFolderOrPhotosSwitchedOffGiveNoPhotoEntries) {
  // The photo is valid and a product names it, so in the first package only the switch keeps it
  // out.
  write_file(f_.photo_dir() / "a.jpg", "x");
  test::name_photos(f_.db(), {"a.jpg"});
  auto off = f_.write_zip(f_.path("off.zip"), false);
  ASSERT_TRUE(off.ok());
  EXPECT_EQ(off->media_files, 0u);
  EXPECT_EQ(read_archive(f_.path("off.zip")).size(), 2u);

  // The database still names a.jpg while its folder is gone; that gives a package without photos
  // and no error.
  fs::remove_all(f_.photo_dir());
  auto missing = f_.write_zip(f_.path("missing.zip"), true);
  ASSERT_TRUE(missing.ok()) << missing.error();
  EXPECT_EQ(missing->media_files, 0u);
  EXPECT_EQ(read_archive(f_.path("missing.zip")).size(), 2u);
}

TEST_F(PackageWrite, FailuresAnswerTheirMessageAndLeaveNoSnapshot) {
  // Leaves a partial file before it fails, so that there is something to clean up. Its message
  // must come through unchanged.
  auto refused = f_.write_zip(f_.path("a.zip"), false, [](Db&, const fs::path& target) -> Status {
    write_file(target, "half a copy");
    return fail("Gagal menyalin sumber: disk penuh");
  });
  EXPECT_EQ(refused.error(), "Gagal menyalin sumber: disk penuh");
  EXPECT_TRUE(test::leftovers(f_.tmp_dir()).empty());
}

// A photo that goes or changes between the listing and its packing (another
// Admin replaces it) is left out and named in the log, and the package goes
// on with the others, the manifest counting what it holds.
TEST_F(PackageWrite, APhotoThatGoesOrChangesDuringThePackageIsLeftOutAndTheRestArePacked) {
  // A {} in `why` stands for the path of the photo and is filled in when the log is compared; a
  // reason without it comes out as it is, since fmt ignores unused arguments.
  struct Change {
    const char* what;
    std::function<void(const fs::path& photo)> make;
    std::string why;  // after "Foto b.jpg tidak dikemas: "
  };
  fs::path other = f_.path("lain.jpg");
  const Change changes[] = {
      {"removed", [](const fs::path& photo) { fs::remove(photo); }, "Gagal membaca {}: No such file or directory"},
      {"replaced",
       [&](const fs::path& photo) {
         // The rename puts a different file under the listed name in one step, so the name still
         // resolves, but to other content than the snapshot saw.
         write_file(other, "foto baru b");
         fs::rename(other, photo);
       },
       kFileBeingWritten},
      {"grown", [](const fs::path& photo) { std::ofstream(photo, std::ios::app) << " tambahan"; }, kFileBeingWritten},
      {"made a folder",
       [](const fs::path& photo) {
         fs::remove(photo);
         fs::create_directory(photo);
       },
       "Gagal membaca {}: Invalid argument"},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    // Starts over for each change, since the one before removed, replaced or altered b.jpg.
    fs::remove_all(f_.photo_dir());
    fs::create_directories(f_.photo_dir());
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) write_file(f_.photo_dir() / name, std::string("foto ") + name);
    test::name_photos(f_.db(), {"a.jpg", "b.jpg", "c.jpg"});
    fs::path photo = f_.photo_dir() / "b.jpg";
    // A new log folder for each change, so that the comparison below sees the lines of this
    // package alone.
    test::TempDir logs;
    test::LogCapture log(logs.path());
    fs::path zip = f_.path("p.zip");
    fs::remove(zip);
    // The change comes after the listing and before the photos are read.
    auto manifest = [&]() -> Result<PackManifest> {
      const PackSource source = f_.source(true);
      ORVEN_TRY(PackSnapshot snapshot, take_pack_snapshot(f_.db(), source));
      // b.jpg is still listed here; without this the test could pass because the photo had never
      // been found.
      EXPECT_EQ(snapshot.photos.size(), 3u);
      change.make(photo);
      platform::Fd out(::open(zip.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
      return write_package_zip(snapshot, source, out.get());
    }();
    ASSERT_TRUE(manifest.ok()) << manifest.error();
    // Three were listed and two packed, so the count has to be settled after the photos are read,
    // although the manifest is the first entry of the archive.
    EXPECT_EQ(manifest->media_files, 2u);
    auto entries = read_archive(zip);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[2].name, "media/produk/a.jpg");
    EXPECT_EQ(entries[2].content, "foto a.jpg");
    EXPECT_EQ(entries[3].name, "media/produk/c.jpg");
    EXPECT_EQ(entries[3].content, "foto c.jpg");
    EXPECT_NE(entries[0].content.find("\"media_files\": 2,"), std::string::npos);
    // Exactly one line is expected, so the photos that were packed must not be reported. The
    // runtime wrapper is needed because the pattern is not a compile-time constant.
    EXPECT_EQ(
        log.messages("pos_desktop_lib::db::backup_pack"),
        std::vector<std::string>{"Foto b.jpg tidak dikemas: " + fmt::format(fmt::runtime(change.why), photo.string())});
    EXPECT_TRUE(test::leftovers(f_.tmp_dir()).empty());
    fs::path unpacked = f_.path(fmt::format("buka-{}", change.what));
    fs::create_directories(unpacked);
    // Opens the package with the program's own reader as well: leaving a photo out must not make
    // the package invalid.
    auto opened = test::unpack_file(zip, unpacked, true);
    ASSERT_TRUE(opened.ok()) << opened.error();
    EXPECT_EQ(opened->photos.size(), 2u);
  }
}

// A database of a few MB, so that its entry spans many blocks of the size the tests choose.
void fill_with_rows(Db& db) {
  db.query("CREATE TABLE filler (id INTEGER PRIMARY KEY, line TEXT)").run();
  // One transaction around the inserts; otherwise each of the 40,000 would be committed by itself,
  // which is far slower.
  Transaction txn(db, Transaction::Mode::Immediate);
  for (int i = 0; i < 40'000; ++i) {
    // The rows are alike but not equal, so they compress well without becoming trivial. Row i =
    // 501 reads 1 ml, rak 20, kode 0000003967419.
    db.query("INSERT INTO filler (line) VALUES (?1)")
        .bind_all(fmt::format("Kopi Susu Gula Aren {} ml, rak {}, kode {:013}", i % 500, i % 37, i * 7919LL))
        .run();
  }
  txn.commit();
}

// `unzip -t` on the archive: its exit status and what it printed.
std::pair<int, std::string> unzip_test(const fs::path& zip) {
  // The quotes keep spaces in the path together for the shell, and 2>&1 puts error messages into
  // the same text, which a failing test then prints.
  std::string command = "unzip -t '" + zip.string() + "' 2>&1";
  FILE* out = ::popen(command.c_str(), "r");
  std::string text;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, out)) text.append(buffer, n);
  // pclose returns a wait status and not the exit code. The code can be taken from it only after a
  // normal exit; a process ended by a signal gives -1.
  int status = ::pclose(out);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

TEST_F(PackageWrite, DatabaseDeflatedOnSeveralThreadsReadsBackWhateverTheThreads) {
  fill_with_rows(f_.db());
  // One snapshot for every package, so that they differ in how they were compressed only.
  fs::path kept = f_.path("kept.db");
  ASSERT_TRUE(test::scratch_snapshot(f_.db(), test::own_path(kept)).ok());
  std::string snapshot_bytes = read_file(kept);
  // Guards the point of the test: 2,000,000 bytes make more than 30 blocks of 64 KiB and more than
  // 480 of 4099 bytes.
  ASSERT_GT(snapshot_bytes.size(), 2'000'000u);
  // Stands in for the copying of the live database, so that every package starts from the same
  // bytes.
  auto copy_of_kept = [&](Db&, const fs::path& target) -> Status {
    fs::copy_file(kept, target);
    return ok();
  };

  // The first case is the single-threaded one; the second changes only the threads, and the third
  // both values.
  struct Case {
    unsigned threads;
    std::size_t block;
  };
  std::vector<std::string> unpacked;
  // Blocks of an odd few KB too: hundreds of block streams joined, ending at
  // every bit of a byte.
  for (Case c : {Case{1, 64 * 1024}, Case{4, 64 * 1024}, Case{3, 4099}}) {
    SCOPED_TRACE(testing::Message() << c.threads << " threads, blocks of " << c.block);
    fs::path zip = f_.path(fmt::format("p{}-{}.zip", c.threads, c.block));
    PackSource source = f_.source(false);
    source.snapshot = copy_of_kept;
    source.deflate = {6, c.block, c.threads};
    // The descriptor belongs to the test, which closes it after the writing and before the archive
    // is read.
    int fd = ::open(zip.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // Given the database instead of a snapshot, this overload takes the snapshot itself through
    // source.snapshot.
    auto manifest = write_package_zip(f_.db(), source, fd);
    ::close(fd);
    ASSERT_TRUE(manifest.ok()) << manifest.error();

    auto entries = read_archive(zip);
    ASSERT_EQ(entries.size(), 2u);
    const test::ZipEntry& db_entry = entries[1];
    EXPECT_EQ(db_entry.name, "pos.db");
    EXPECT_EQ(db_entry.content, snapshot_bytes);  // libzip's reader, the CRC checked
    EXPECT_EQ(db_entry.size, snapshot_bytes.size());
    // Computed over the kept copy with zlib, independently of how the checksum was put together
    // for the entry.
    EXPECT_EQ(db_entry.crc, crc32(0, reinterpret_cast<const Bytef*>(snapshot_bytes.data()),
                                  static_cast<uInt>(snapshot_bytes.size())));
    // Deflate can also store bytes uncompressed, and that would read back correctly too; the size
    // shows that compression took place.
    EXPECT_LT(db_entry.compressed_size, db_entry.size / 2);
    // Every fixed field as the ZIP writer gives the entry it compresses itself.
    const test::ZipEntry& manifest_entry = entries[0];
    EXPECT_EQ(db_entry.method, 8);
    EXPECT_EQ(db_entry.time, 0);
    EXPECT_EQ(db_entry.date, 0x0021);
    EXPECT_EQ(db_entry.extra_length, 0);  // no ZIP64 extension
    EXPECT_EQ(db_entry.local_extra_length, 0);
    EXPECT_EQ(db_entry.flags, manifest_entry.flags);
    EXPECT_EQ(db_entry.version_made_by, manifest_entry.version_made_by);
    EXPECT_EQ(db_entry.version_needed, manifest_entry.version_needed);
    EXPECT_EQ(db_entry.internal_attributes, manifest_entry.internal_attributes);
    EXPECT_EQ(db_entry.external_attributes, manifest_entry.external_attributes);

    auto [status, said] = unzip_test(zip);
    EXPECT_EQ(status, 0) << said;
    // The run of spaces is part of the search text, since unzip pads the names into a column.
    EXPECT_NE(said.find("testing: pos.db                   OK"), std::string::npos) << said;
    EXPECT_NE(said.find("No errors detected"), std::string::npos) << said;

    // The program's own reader, with the manifest's checksum.
    fs::path target = f_.path(fmt::format("unpacked{}-{}", c.threads, c.block));
    fs::create_directories(target);
    auto package = test::unpack_file(zip, target, false);
    ASSERT_TRUE(package.ok()) << package.error();
    // The digest must be that of the snapshot itself, whatever the number of threads and the size
    // of the blocks.
    EXPECT_EQ(package->manifest.db_sha256, file_sha256_hex(test::own_path(kept)).value());
    unpacked.push_back(read_file(package->db_path));
  }
  ASSERT_EQ(unpacked.size(), 3u);
  for (const std::string& bytes : unpacked) EXPECT_EQ(bytes, snapshot_bytes);
  EXPECT_TRUE(test::leftovers(f_.tmp_dir()).empty());
}

TEST_F(PackageWrite, SnapshotNoEntryCanHoldFailsBeforeItIsRead) {
  // A copy one byte past what an entry without the ZIP64 extension holds;
  // sparse, so the test writes nothing, and never read, or this test would take minutes.
  auto too_large = f_.write_zip(f_.path("big.zip"), false, [](Db&, const fs::path& target) -> Status {
    write_file(target, "");
    // This is 2^32, while the 32-bit size fields of a plain ZIP entry end at 4,294,967,295.
    fs::resize_file(target, 4'294'967'296);
    return ok();
  });
  // The text after the prefix is the system's message for EFBIG.
  EXPECT_EQ(too_large.error(), "Gagal menulis paket: File too large");
  EXPECT_TRUE(test::leftovers(f_.tmp_dir()).empty());
}

TEST(PhotoName, FollowsTheRule) {
  // The length limit is 200 bytes with the extension: 196 + 4 passes and 197 + 4 does not. Names
  // outside ASCII are allowed, but control characters are not, including \xc2\x85, which is U+0085
  // in UTF-8. The name with a zero byte is given its length, 7, or it would end after the first
  // letter.
  struct Case {
    std::string name;
    bool safe;
  } cases[] = {
      {"a.jpg", true},
      {"A.JPG", true},
      {"x.jpeg", true},
      {"x.PNG", true},
      {"x.webp", true},
      {"foto produk 1.jpg", true},
      {"ü.png", true},
      {std::string(196, 'a') + ".png", true},
      {std::string(197, 'a') + ".png", false},
      {"", false},
      {".jpg", false},
      {".a.jpg", false},
      {"x..y.png", false},
      {"a/b.jpg", false},
      {"a\\b.jpg", false},
      {"a:b.jpg", false},
      {"scan.pdf", false},
      {"jpg", false},
      {"png", false},
      {"a.jpg.txt", false},
      {std::string("a\0b.jpg", 7), false},
      {"a\x1f.jpg", false},
      {"a\x7f.jpg", false},
      {"a\xc2\x85.jpg", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_safe_photo_name(c.name), c.safe) << c.name;
}

TEST(Manifest, IsReadStrictlyByItsRules) {
  const std::string digest(64, 'a');
  // Accepted are keys in another order, unknown keys, white space around the object, and a digest
  // of the wrong length, which parsing does not judge. Refused are a number written as text or as
  // 1.0, a negative count, a missing key, text after the object and a byte order mark. The format
  // 4294967296 is 2^32 and would turn into 0 if it were cut to 32 bits.
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {R"({"format":1,"app_version":"x","schema_version":10,"created_at":"t","media_files":0,"db_sha256":"ab"})", true},
      {R"({"db_sha256":null,"media_files":2,"created_at":"t","schema_version":-1,"app_version":"x","format":1,"extra":[1]})",
       true},
      {" \r\n\t{\"format\":1,\"app_version\":\"x\",\"schema_version\":1,\"created_at\":\"t\",\"media_files\":0} \n\t\r",
       true},
      {R"({"format":"1","app_version":"x","schema_version":10,"created_at":"t","media_files":0})", false},
      {R"({"format":1.0,"app_version":"x","schema_version":10,"created_at":"t","media_files":0})", false},
      {R"({"format":4294967296,"app_version":"x","schema_version":10,"created_at":"t","media_files":0})", false},
      {R"({"format":1,"app_version":"x","schema_version":10,"created_at":"t","media_files":-1})", false},
      {R"({"format":1,"app_version":"x","schema_version":10,"created_at":"t"})", false},
      {R"({"format":1,"app_version":7,"schema_version":10,"created_at":"t","media_files":0})", false},
      {R"({"format":1,"app_version":"x","schema_version":10,"created_at":"t","media_files":0,"db_sha256":5})", false},
      {R"({"format":1,"app_version":"x","schema_version":10,"created_at":"t","media_files":0} x)", false},
      {"\xEF\xBB\xBF{\"format\":1,\"app_version\":\"x\",\"schema_version\":1,\"created_at\":\"t\",\"media_files\":0}",
       false},
      {"[1]", false},
      {"", false},
  };
  for (const Case& c : cases) {
    auto m = parse_manifest(c.text);
    EXPECT_EQ(m.ok(), c.valid) << c.text;
    // The error is read only from a result that failed; a text accepted by mistake has already
    // been reported above.
    if (!c.valid && !m.ok()) {
      EXPECT_EQ(m.error(), "manifest.json paket tidak valid");
    }
  }
  // Depends on the position in the table: the second case has its keys reordered, a negative
  // schema version and a null digest, which reads as no digest.
  auto m = parse_manifest(cases[1].text).value();
  EXPECT_EQ(m.media_files, 2u);
  EXPECT_EQ(m.schema_version, -1);
  EXPECT_FALSE(m.db_sha256.has_value());
}

}  // namespace
}  // namespace orven::db
