/*
 * Covers the product photo from the picked file to the media folder, the foto column and the
 * backup package. Most tests run the same path: read() takes the bytes from the source file,
 * save_product_photo() checks them and stores a file named after the product, and the row then
 * holds that name. The rule behind most checks is that the folder and the foto column agree: a
 * replaced, deleted or failed photo leaves no file behind, and a file goes only when no product
 * names it. Further tests put that rule under pressure with odd stored names, files switched
 * during the read and many saves at once.
 */
#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <latch>
#include <set>
#include <thread>

#include "db/backup_pack.h"
#include "db/produk.h"
#include "db/produk/produk_fixture.h"
#include "db/snapshot.h"
#include "db/store/connection.h"
#include "db/store/own_files.h"
#include "db/store/photo_folder.h"
#include "platform/fd.h"
#include "test_support/door_seam.h"
#include "test_support/zip_reading.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;
using test::kPcs;
using test::product;
using test::unit;

// "<id>_<13 digits of milliseconds>.<ext>".
bool photo_name(const std::string& name, std::int64_t id, const std::string& ext) {
  // For id 1 and "png" the length must be 2 + 13 + 1 + 3 = 19. Checking it before the substr()
  // calls keeps their positions inside the string.
  std::string prefix = std::to_string(id) + "_";
  if (name.rfind(prefix, 0) != 0 || name.size() != prefix.size() + 13 + 1 + ext.size()) return false;
  std::string digits = name.substr(prefix.size(), 13);
  return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
         name.substr(prefix.size() + 13) == "." + ext;
}

// Just the leading signature bytes, with no image behind them. That is enough for a file to be
// accepted, because the type is decided from the first bytes.
const std::string kPng = "\x89PNG\r\n\x1a\n";
const std::string kJpeg = "\xFF\xD8\xFF\xE0";

// Each test starts with one fresh product that has no photo, kept in id_. The helpers write source
// files outside the photo folder, so folder_entries() shows just what the code under test put
// there.
class ProdukPhoto : public test::ProdukTest {
 protected:
  ProdukPhoto() { id_ = create(product("X-1", "Produk X", {unit(kPcs, 1)})); }

  fs::path media() const { return get_media_dir(fixture_.app()); }
  fs::path folder() const { return media() / "produk"; }

  // pad_to is the total size wanted, not the number of bytes added: kJpeg with 3'145'728 gets
  // 3'145'724 zeros. A value of 0, or one below the length of the bytes, adds nothing. The stream
  // closes on return, so the caller sees the complete file.
  fs::path file(const std::string& name, const std::string& bytes, std::size_t pad_to = 0) {
    fs::path path = fixture_.dir().path() / name;
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (pad_to > bytes.size()) out << std::string(pad_to - bytes.size(), '\0');
    return path;
  }

  // The picked file read through the front door, as the command reads it.
  Result<std::string> read(const fs::path& source) const {
    return read_product_photo(OwnFiles(fixture_.app()), source);
  }
  // The result of read() is handed on unopened. A failed read therefore reaches
  // save_product_photo() as an error, which can report its own refusals, such as an unknown
  // product, ahead of it.
  Result<std::string> save(const fs::path& source) {
    return save_product_photo(db_, media(), test::kAdmin, id_, read(source));
  }

  // A folder that doesn't exist counts as empty, since directory_iterator would throw on it. The
  // names are sorted because directory order is unspecified.
  std::vector<std::string> folder_entries() {
    std::vector<std::string> names;
    if (!fs::exists(folder())) return names;
    for (const auto& e : fs::directory_iterator(folder())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::int64_t id_ = 0;
};

TEST_F(ProdukPhoto, TheFirstBytesDecideTheTypeAndTheSizeLimitHolds) {
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t size;
    std::string expected;  // an extension, or the message
  };
  const std::string unsupported = "Format gambar tidak didukung. Gunakan JPG, PNG, atau WEBP.";
  // The limit is 3 * 1024 * 1024 = 3'145'728 bytes and is itself allowed. One byte more is
  // refused, though it still prints as 3.0 with one decimal; 5'000'000 bytes come to 4.77 and
  // print as 4.8. Strings with zero bytes need an explicit length, or they would end at the first
  // zero. "RIFF1234WEB" has 11 bytes, one short of the 12 that a WEBP header takes.
  const Case cases[] = {
      {"png-named.jpg", kPng, 0, "png"},
      {"jpeg-named.png", kJpeg, 0, "jpg"},
      {"exact-limit.jpg", kJpeg, 3'145'728, "jpg"},
      {"one-over.jpg", kJpeg, 3'145'729, "Ukuran gambar maksimal 3 MB (file ini 3.0 MB)"},
      {"big.jpg", kJpeg, 5'000'000, "Ukuran gambar maksimal 3 MB (file ini 4.8 MB)"},
      {"webp.webp", std::string("RIFF\x01\x02\x03\x04WEBP", 12), 0, "webp"},
      {"webp-long.webp", std::string("RIFF\0\0\0\0WEBPVP8 ", 16), 0, "webp"},
      {"webp-short.webp", "RIFF1234WEB", 0, unsupported},
      {"two-bytes.jpg", "\xFF\xD8", 0, unsupported},
      {"gif.gif", "GIF89a-image", 0, unsupported},
      {"text.png", "just some text", 0, unsupported},
      {"empty.png", "", 0, unsupported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = save(file(c.name, c.bytes, c.size));
    // The length tells the two meanings of expected apart: the longest extension, "webp", has 4
    // characters, and the messages are far longer.
    if (c.expected.size() <= 4) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_TRUE(photo_name(*r, 1, c.expected)) << *r;
      // A size of 0 means no padding, so the larger of the two numbers is the source's real
      // length. The stored copy must match it in full.
      EXPECT_EQ(fs::file_size(folder() / *r), std::max(c.bytes.size(), c.size));
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), c.expected);
    }
  }
  // Each save replaced the previous photo: one file is left.
  EXPECT_EQ(folder_entries().size(), 1u);
}

TEST_F(ProdukPhoto, RefusesFoldersMissingFilesUnknownProductsAndNonAdmins) {
  auto r = save(fixture_.dir().path());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Pilih file gambar yang valid");
  r = save(fixture_.dir().path() / "tidak-ada.png");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "File gambar tidak ditemukan: No such file or directory");
  // The product is looked up before the file.
  r = save_product_photo(db_, media(), test::kAdmin, id_ + 1, read(fixture_.dir().path() / "tidak-ada.png"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Produk tidak ditemukan");
  // The file is a valid PNG and the product exists, so the role is the one thing left to refuse.
  r = save_product_photo(db_, media(), test::kKasir, id_, read(file("a.png", kPng)));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Aksi ini hanya untuk Admin");
  EXPECT_TRUE(folder_entries().empty());
  EXPECT_EQ(rows("SELECT foto FROM data_produk"), (std::vector<std::string>{"NULL"}));
}

TEST_F(ProdukPhoto, ReplacingDeletesTheOldFileAndDeletingClearsTheRow) {
  auto first = save(file("a.png", kPng));
  ASSERT_TRUE(first);
  // The second photo has another type, so the two names differ by extension even if both saves
  // fall in the same millisecond.
  auto second = save(file("b.jpg", kJpeg));
  ASSERT_TRUE(second);
  EXPECT_EQ(folder_entries(), (std::vector<std::string>{*second}));
  EXPECT_EQ(detail(id_).foto, *second);
  ASSERT_TRUE(delete_product_photo(db_, media(), test::kAdmin, id_));
  EXPECT_TRUE(folder_entries().empty());
  EXPECT_EQ(detail(id_).foto, std::nullopt);
  // Without a photo the delete still answers and writes its audit row.
  ASSERT_TRUE(delete_product_photo(db_, media(), test::kAdmin, id_));
  std::vector<std::string> actions;
  for (const auto& row : audit_rows()) actions.push_back(row.aksi + " " + row.detail);
  EXPECT_EQ(actions, (std::vector<std::string>{"produk.create {\"kode\":\"X-1\",\"nama\":\"Produk X\",\"satuan\":1,"
                                               "\"stok_awal_dasar\":0}",
                                               "produk.foto {\"file\":\"" + *first + "\"}",
                                               "produk.foto {\"file\":\"" + *second + "\"}", "produk.foto_hapus {}",
                                               "produk.foto_hapus {}"}));
  auto r = delete_product_photo(db_, media(), test::kAdmin, id_ + 1);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Produk tidak ditemukan");
}

TEST_F(ProdukPhoto, AStoredNameOutsideTheFolderIsNeverTouched) {
  fs::create_directories(folder());
  // This file lies one level above the photo folder, exactly where "../x.png" would lead if the
  // stored name were simply joined to the folder's path.
  std::ofstream(media() / "x.png") << "keep";
  for (const char* stored : {"../x.png", "..\\x.png", "sub/x.png"}) {
    db_.query("UPDATE data_produk SET foto = ?1").bind_all(stored).run();
    ASSERT_TRUE(save(file("a.png", kPng)));
    // The name is written again before the next operation because the save has just replaced it
    // with the new photo's name. The photo delete clears it in turn.
    db_.query("UPDATE data_produk SET foto = ?1").bind_all(stored).run();
    ASSERT_TRUE(delete_product_photo(db_, media(), test::kAdmin, id_));
    db_.query("UPDATE data_produk SET foto = ?1").bind_all(stored).run();
    EXPECT_TRUE(fs::exists(media() / "x.png")) << stored;
  }
  ASSERT_TRUE(delete_product(db_, media(), test::kAdmin, id_));
  EXPECT_TRUE(fs::exists(media() / "x.png"));
}

// Two products may name one file (a database brought in can): the file goes
// only with the last product that names it, whichever change ends that.
TEST_F(ProdukPhoto, AFileTwoProductsNameGoesOnlyWithTheLastOfThem) {
  const std::int64_t other = create(product("X-2", "Produk Y", {unit(kPcs, 1)}));
  fs::create_directories(folder());
  std::ofstream(folder() / "bersama.png") << kPng;
  // With no WHERE clause, both products get the same name.
  auto share = [&] { db_.exec("UPDATE data_produk SET foto = 'bersama.png'"); };
  struct Step {
    const char* what;
    std::function<bool()> run;
    bool still_named;  // the other product still names the file afterwards
  };
  // The steps run in order and build on each other. Before each of the first three, both products
  // name the file again, and the step takes that name from one of them. Step three deletes the
  // other product, so in the last step id_ is the only one left naming the file, and the file must
  // go. Calling share() there isn't needed, as id_ still holds the name.
  const Step steps[] = {
      {"a new photo", [&] { return save(file("a.png", kPng)).ok(); }, true},
      {"the photo deleted", [&] { return delete_product_photo(db_, media(), test::kAdmin, id_).ok(); }, true},
      {"the product deleted", [&] { return delete_product(db_, media(), test::kAdmin, other).ok(); }, true},
      {"the last photo deleted", [&] { return delete_product_photo(db_, media(), test::kAdmin, id_).ok(); }, false},
  };
  for (const Step& step : steps) {
    if (step.still_named) share();
    ASSERT_TRUE(step.run()) << step.what;
    EXPECT_EQ(fs::exists(folder() / "bersama.png"), step.still_named) << step.what;
  }
}

TEST_F(ProdukPhoto, AFileRemovedByHandIsSkippedSilently) {
  auto name = save(file("a.png", kPng));
  ASSERT_TRUE(name);
  // First the photo alone disappears, later the whole folder. Neither may turn the next save or
  // delete into an error, since the aim, no old file left, is already met.
  fs::remove(folder() / *name);
  EXPECT_TRUE(save(file("b.png", kPng)));
  fs::remove_all(folder());
  EXPECT_TRUE(delete_product_photo(db_, media(), test::kAdmin, id_));
}

TEST_F(ProdukPhoto, AFailedRowUpdateRemovesTheCopiedFile) {
  // The trigger fires on updates that set foto, so the save fails at the row. A file left in the
  // folder would then belong to no product.
  db_.exec(
      "CREATE TRIGGER refuse_foto BEFORE UPDATE OF foto ON data_produk BEGIN SELECT RAISE(ABORT, 'no photo'); END");
  auto r = save(file("a.png", kPng));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "no photo");
  EXPECT_TRUE(folder_entries().empty());
}

// One descriptor from the first look to the last byte, each way round: a
// large file renamed over a small photo after the look is never stored, and
// a small one renamed over a large one does not let the large one through.
TEST_F(ProdukPhoto, AFileSwitchedUnderTheNameAfterTheLookIsNeverStored) {
  fs::path small = file("kecil.jpg", kJpeg);
  {
    // An open descriptor keeps pointing at the original file after a rename over its name, so the
    // four bytes of the small photo are what gets stored. The block ends this switch before the
    // next one is set up.
    test::RenameAfterTheLook large_after(file("besar.jpg", kJpeg, 10'000'000), small);
    auto r = save(small);
    EXPECT_TRUE(large_after.happened());
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(fs::file_size(folder() / *r), kJpeg.size());
  }
  // 10'000'000 / 1'048'576 is 9.54, hence the 9.5 MB in the message.
  fs::path large = file("besar-dulu.jpg", kJpeg, 10'000'000);
  test::RenameAfterTheLook small_after(file("kecil-nanti.jpg", kJpeg), large);
  auto r = save(large);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Ukuran gambar maksimal 3 MB (file ini 9.5 MB)");
  // The look refused it at once: there was nothing to switch.
  EXPECT_FALSE(small_after.happened());
}

// Saves of one product's photo at the same moment, several products at once:
// the photo of each save that lost its race goes with it, so the folder
// holds exactly the files the products name, and a package carries exactly
// those, not a file put beside them by hand.
TEST_F(ProdukPhoto, SavesAtTheSameMomentLeaveOnlyTheNamedPhotosAndThePackageCarriesThose) {
  constexpr int kProducts = 4;
  constexpr int kSavesPerProduct = 4;
  constexpr int kRounds = 5;
  std::vector<std::int64_t> ids{id_};
  for (int p = 1; p < kProducts; ++p) {
    ids.push_back(create(product("X-" + std::to_string(p + 1), "Produk " + std::to_string(p), {unit(kPcs, 1)})));
  }
  const fs::path png = file("a.png", kPng);
  const fs::path jpeg = file("b.jpg", kJpeg);
  // Counts all 16 savers. Each opens its own connection first and then waits here, so the saves
  // begin together and aren't spread out by the time it takes to open the database.
  std::latch start(kProducts * kSavesPerProduct);
  std::vector<std::thread> savers;
  std::atomic<int> failed{0};
  for (int s = 0; s < kProducts * kSavesPerProduct; ++s) {
    // s is captured by value because the loop goes on changing it. Everything else is taken by
    // reference, which holds because the threads are joined before those locals are read or go
    // away.
    savers.emplace_back([&, s] {
      Db db = fixture_.open();
      const std::int64_t id = ids[static_cast<std::size_t>(s % kProducts)];
      start.arrive_and_wait();
      for (int round = 0; round < kRounds; ++round) {
        // Savers 0, 4, 8 and 12 share the first product and are all even, so they all begin with
        // the PNG and switch type together each round. Their extensions therefore don't tell apart
        // the names of saves made at the same moment.
        const fs::path& source = (s + round) % 2 == 0 ? png : jpeg;
        if (!save_product_photo(db, media(), test::kAdmin, id, read(source))) ++failed;
      }
    });
  }
  for (std::thread& saver : savers) saver.join();
  EXPECT_EQ(failed.load(), 0);

  std::vector<std::string> named = rows("SELECT foto FROM data_produk ORDER BY foto");
  ASSERT_EQ(named.size(), static_cast<std::size_t>(kProducts));
  EXPECT_EQ(std::set<std::string>(named.begin(), named.end()).size(), named.size());
  // The query and folder_entries() both sort by name, so one comparison finds a leftover file as
  // well as a named file that is missing.
  EXPECT_EQ(folder_entries(), named);

  // The name has the usual shape but no row holds it. It is added after the folder check above,
  // and the package must leave it out.
  std::ofstream(folder() / "9_1700000000000.png") << kPng;
  const fs::path zip = fixture_.dir().path() / "paket.zip";
  PackSource source{folder(),
                    true,
                    "0.10.5",
                    *get_tmp_dir(fixture_.app()),
                    copy_database_to_scratch_file,
                    {},
                    std::make_shared<const OwnFiles>(fixture_.app())};
  platform::Fd out(::open(zip.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  Result<PackManifest> manifest = write_package_zip(db_, source, out.get());
  ASSERT_TRUE(manifest) << manifest.error();
  EXPECT_EQ(manifest->media_files, static_cast<std::uint64_t>(kProducts));
  std::vector<std::string> packed;
  // "media/produk/" is 13 characters long, so substr(13) leaves the bare file name to compare with
  // the foto column.
  for (const test::ZipEntry& entry : test::read_archive(zip)) {
    if (entry.name.starts_with("media/produk/")) packed.push_back(entry.name.substr(13));
  }
  EXPECT_EQ(packed, named);
}

// Needs no fixture, as the detection works on a string alone, without a database or a file. An
// empty extension in a case stands for a refusal.
TEST(ProdukImageFormat, TheFirstBytesAloneDecide) {
  const std::pair<std::string, std::string> cases[] = {
      {kJpeg, "jpg"}, {kPng + "rest", "png"}, {std::string("RIFF\0\0\0\0WEBP", 12), "webp"}, {"RIFF1234WEB", ""},
      {"", ""},
  };
  for (const auto& [bytes, ext] : cases) {
    Result<std::string> r = detect_image_format(bytes);
    if (ext.empty()) {
      EXPECT_EQ(r.error(), "Format gambar tidak didukung. Gunakan JPG, PNG, atau WEBP.");
    } else {
      EXPECT_EQ(r.value(), ext);
    }
  }
}

}  // namespace
}  // namespace orven::db
