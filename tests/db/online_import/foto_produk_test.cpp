/*
 * Tests the import of product photos: which part of a stored foto value counts as a usable file
 * name, and what a run copies, records, counts and audits. Most cases follow one path: lay out
 * files in a chosen folder, add product rows, run the command through the fixture, then compare
 * the answer with the foto column, the media folder and the audit log. The answer is either an
 * object of three counts or a plain error text, so one comparison covers success and refusal
 * alike.
 */
#include <signal.h>
#include <sys/resource.h>

#include <functional>

#include "db/backup/backup_fixture.h"
#include "db/online_import.h"
#include "db/produk.h"
#include "db/store/own_files.h"
#include "test_support/test_db.h"

namespace orven::db {
namespace {

using test::read_file;
using test::write_file;

constexpr const char* kFotoAdminOnly = "Aksi ini hanya untuk Admin";
constexpr const char* kFotoFolderMissing = "Folder gambar tidak ditemukan";

class PhotoImport : public BackupTest {
 protected:
  fs::path chosen() const { return fx_.dir() / "unduhan"; }
  // Nothing in the fixture creates this folder. The tests rely on that when they check whether a
  // run made it.
  fs::path media() const { return get_media_dir(fx_.app()) / "produk"; }

  // A product with the given foto (none: NULL); answers its id.
  std::int64_t product(const std::string& kode, const std::optional<std::string>& foto) {
    Db db = open();
    std::int64_t id = test::add_product(db, kode, "Barang " + kode, 0);
    db.query("UPDATE data_produk SET foto = ?1 WHERE id_produk = ?2").bind_all(foto, id).run();
    return id;
  }
  std::optional<std::string> foto(std::int64_t id) {
    Db db = open();
    Query q = db.query("SELECT foto FROM data_produk WHERE id_produk = ?1");
    q.bind_all(id);
    // A row that does not exist and a NULL foto both come back as nullopt, so this cannot tell a
    // deleted product from one without a photo.
    return q.step() ? q.opt_text(0) : std::nullopt;
  }
  static void put(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    write_file(file, bytes);
  }
  // The same user is both the caller and the actorId. User 1 passes the admin check, while user 2
  // is refused.
  Json run(const fs::path& folder, std::int64_t user = 1) {
    return call(user, "db_import_foto_produk", {{"actorId", user}, {"folder", folder.string()}}).body;
  }
  Json report(std::int64_t matched, std::int64_t present, std::int64_t missing) {
    return Json{{"matched", matched}, {"already_present", present}, {"missing", missing}};
  }
};

TEST(PhotoName, TheBareNameIsUsableOnlyWithAPhotoExtensionAndNoEscape) {
  // Dots in a folder part are dropped with that part, but ".." inside the bare name makes it
  // unusable. Outer spaces are trimmed and the letter case is kept. The NUL case passes its
  // length, 9, because a plain C string would end at "nul" and be refused merely for lacking an
  // extension.
  const std::pair<std::string, std::string> cases[] = {
      {"storage/produk/ABC.JPG", "ABC.JPG"},
      {"C:\\foto\\kopi.png ", "kopi.png"},
      {"  teh.webp", "teh.webp"},
      {"x.JpEg", "x.JpEg"},
      {"folder/../roti.jpg", "roti.jpg"},
      {"produk/", ""},
      {"produk\\", ""},
      {"gambar.gif", ""},
      {"gambar.bmp", ""},
      {"gambar", ""},
      {"dua..titik.jpg", ""},
      {"..jpg", ""},
      {"tab\tdi.jpg", ""},
      {"baris\nbaru.png", ""},
      {std::string("nul\0x.jpg", 9), ""},
      {"hapus\x7f.jpg", ""},
  };
  for (const auto& [foto, name] : cases) EXPECT_EQ(usable_photo_name(foto), name) << foto;
}

TEST_F(PhotoImport, EachProductIsCountedOnceAndOnlyUsablePhotosAreRecorded) {
  put(chosen() / "produk" / "ABC.JPG", "abc");
  put(chosen() / "dobel.png", "atas");
  // The same name lies in both places with different bytes, so the copied content shows that the
  // top of the chosen folder wins over its "produk" subfolder.
  put(chosen() / "produk" / "dobel.png", "bawah");
  put(chosen() / "sama.webp", "sama");
  put(chosen() / "gambar.gif", "gif");
  put(chosen() / "roti.jpg", "roti");
  put(media() / "ada.jpg", "lama");
  fs::create_directories(chosen() / "folder.jpg");  // a folder is no photo

  std::int64_t server = product("P1", "https://toko/storage/produk/ABC.JPG");
  std::int64_t both = product("P2", "dobel.png");
  std::int64_t first = product("P3", "a/sama.webp");
  std::int64_t second = product("P4", "b\\sama.webp");
  std::int64_t present = product("P5", "ada.jpg");
  std::int64_t gif = product("P6", "gambar.gif");
  std::int64_t slash = product("P7", "storage/produk/");
  std::int64_t up = product("P8", "x/../roti.jpg");
  std::int64_t absent = product("P9", "hilang.jpg");
  std::int64_t folder = product("P10", "folder.jpg");
  std::int64_t control = product("P11", "ro\x01ti.jpg");
  std::int64_t none = product("P12", std::nullopt);

  // Matched are P1, P2, P8 and one of P3 and P4. The other of that pair finds sama.webp already
  // copied and counts as present, together with P5. Missing are P6, P7, P9, P10 and P11. P12 has
  // no foto and enters no count, so 4 + 2 + 5 gives 11 of the 12 products.
  EXPECT_EQ(run(chosen()), report(4, 2, 5));

  // Matched and present products end up with the bare name, as "b\sama.webp" becomes "sama.webp".
  // Missing ones keep their old value untouched, even where it holds a path, as in P7.
  const std::pair<std::int64_t, std::optional<std::string>> fotos[] = {
      {server, "ABC.JPG"},    {both, "dobel.png"},    {first, "sama.webp"},       {second, "sama.webp"},
      {present, "ada.jpg"},   {gif, "gambar.gif"},    {slash, "storage/produk/"}, {up, "roti.jpg"},
      {absent, "hilang.jpg"}, {folder, "folder.jpg"}, {control, "ro\x01ti.jpg"},  {none, std::nullopt},
  };
  for (const auto& [id, value] : fotos) EXPECT_EQ(foto(id), value) << id;
  EXPECT_EQ(read_file(media() / "ABC.JPG"), "abc");
  EXPECT_EQ(read_file(media() / "dobel.png"), "atas");
  EXPECT_EQ(read_file(media() / "sama.webp"), "sama");
  EXPECT_EQ(read_file(media() / "roti.jpg"), "roti");
  EXPECT_EQ(read_file(media() / "ada.jpg"), "lama");
  EXPECT_FALSE(fs::exists(media() / "gambar.gif"));
  EXPECT_FALSE(fs::exists(media() / "folder.jpg"));

  Db db = open();
  EXPECT_EQ(test::dump_rows(db, "SELECT user_id, aksi, tabel, detail FROM audit_log WHERE aksi = 'import.foto'"),
            std::vector<std::string>{"1|import.foto|data_produk|{\"matched\":4,\"missing\":5}"});

  // A second run finds every copied photo in place.
  EXPECT_EQ(run(chosen()), report(0, 6, 5));
}

TEST_F(PhotoImport, ALinkAtTheTargetIsNeverWrittenThrough) {
  fs::path outside = fx_.dir() / "luar.jpg";
  fs::create_directories(media());
  fs::create_symlink(outside, media() / "kopi.jpg");  // dangling: the copy would create `outside`
  put(chosen() / "kopi.jpg", "kopi");
  std::int64_t id = product("K1", "kopi.jpg");
  // The name is taken, so it counts as present although the link leads to no file. A check that
  // follows links would report the target as absent and go on to copy.
  EXPECT_EQ(run(chosen()), report(0, 1, 0));
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_TRUE(fs::is_symlink(media() / "kopi.jpg"));
  EXPECT_EQ(foto(id), "kopi.jpg");
}

TEST_F(PhotoImport, EmptyFoldersAndNoPhotosStillReportAndAudit) {
  fs::create_directories(chosen());
  EXPECT_EQ(run(chosen()), report(0, 0, 0));
  EXPECT_TRUE(fs::is_directory(media()));
  product("E1", "a.jpg");
  // A foto of blanks only is treated like no foto: the next run reports one missing, which is
  // a.jpg alone.
  product("E2", "  ");
  EXPECT_EQ(run(chosen()), report(0, 0, 1));
  EXPECT_EQ(audit_rows("import.foto"), 2);
}

TEST_F(PhotoImport, AMissingFolderOrAKasirChangesNothing) {
  put(fx_.dir() / "berkas.jpg", "x");
  put(chosen() / "a.jpg", "a");
  std::int64_t id = product("M1", "a.jpg");
  EXPECT_EQ(run(fx_.dir() / "tidak-ada"), kFotoFolderMissing);
  EXPECT_EQ(run(fx_.dir() / "berkas.jpg"), kFotoFolderMissing);
  // The folder is valid and holds a matching photo, so only the role of user 2 can cause this
  // refusal.
  EXPECT_EQ(run(chosen(), 2), kFotoAdminOnly);
  EXPECT_FALSE(fs::exists(media()));
  EXPECT_EQ(foto(id), "a.jpg");
  EXPECT_EQ(audit_rows("import.foto"), 0);
}

TEST_F(PhotoImport, ACopyThatFailsStopsTheImportAndKeepsWhatWasDone) {
  // The copy of b.jpg passes the largest file the process may write, and
  // b.jpg is within the bound of a photo.
  constexpr rlim_t kLimit = 2 << 20;
  // A b.jpg past the photo bound would be counted as missing before any copy began, and the write
  // failure would never be reached.
  static_assert(kLimit + 1 <= kMaxPhotoBytes);
  put(chosen() / "a.jpg", "a");
  put(chosen() / "b.jpg", std::string(kLimit + 1, 'b'));
  put(chosen() / "c.jpg", "c");
  std::int64_t done = product("F1", "x/a.jpg");
  std::int64_t failing = product("F2", "x/b.jpg");
  std::int64_t later = product("F3", "x/c.jpg");
  // The limit applies to every file the process writes, so database files already near it could
  // fail first and hide the copy error.
  for (const char* file : {"pos.db", "pos.db-wal"}) ASSERT_LT(fs::file_size(data_dir() / file), kLimit) << file;

  struct sigaction ignore {};
  struct sigaction before {};
  // By default SIGXFSZ ends the process. Once it is ignored, the oversized write fails with EFBIG
  // instead, which gives the "File too large" text expected below.
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &before), 0);
  rlimit usual{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &usual), 0);
  // Only the soft limit is lowered. The hard limit stays as it was, since an unprivileged process
  // could not raise it again afterwards.
  rlimit limited{kLimit, usual.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  Json answer = run(chosen());
  ::setrlimit(RLIMIT_FSIZE, &usual);
  ::sigaction(SIGXFSZ, &before, nullptr);

  EXPECT_EQ(answer, "Gagal menyalin b.jpg: File too large");
  // The row finished before the failure keeps its new value, so the import is not undone as a
  // whole. The failing product and the later one stay as they were, no partial b.jpg remains, and
  // no audit row is written.
  EXPECT_EQ(foto(done), "a.jpg");
  EXPECT_EQ(foto(failing), "x/b.jpg");
  EXPECT_EQ(foto(later), "x/c.jpg");
  EXPECT_EQ(names_in(media()), std::vector<std::string>{"a.jpg"});
  EXPECT_EQ(audit_rows("import.foto"), 0);
}

// The bound of the single photo save: a photo past it counts as missing and
// nothing of it is written; one exactly at it is copied whole.
TEST_F(PhotoImport, APhotoPastTheSinglePhotoBoundCountsAsMissingAndOneAtItIsCopied) {
  // Sparse: the size is what is checked, not what lies on the disk.
  auto sized = [](const fs::path& file, std::uintmax_t size) {
    fs::create_directories(file.parent_path());
    write_file(file, "");
    fs::resize_file(file, size);
  };
  sized(chosen() / "pas.jpg", kMaxPhotoBytes);
  sized(chosen() / "lewat.jpg", kMaxPhotoBytes + 1);
  sized(chosen() / "produk" / "lewat-sub.png", kMaxPhotoBytes + 1);
  // The shift is done in uintmax_t because 10 << 30 does not fit in a 32-bit int.
  sized(chosen() / "besar.webp", std::uintmax_t{10} << 30);
  std::int64_t at_bound = product("B1", "pas.jpg");
  std::int64_t past = product("B2", "lewat.jpg");
  product("B3", "lewat-sub.png");
  product("B4", "besar.webp");

  EXPECT_EQ(run(chosen()), report(1, 0, 3));
  EXPECT_EQ(names_in(media()), std::vector<std::string>{"pas.jpg"});
  EXPECT_EQ(fs::file_size(media() / "pas.jpg"), kMaxPhotoBytes);
  EXPECT_EQ(foto(at_bound), "pas.jpg");
  EXPECT_EQ(foto(past), "lewat.jpg");
}

TEST_F(PhotoImport, ALinkInTheChosenFolderCountsAsMissingAndTheProgramsOwnFilesAreNeverCopied) {
  fs::path key = data_dir() / db::kActorKeyFile;
  // The key file must exist before the links are made, because a hard link needs an existing
  // target, unlike a symbolic one.
  write_file(key, "kunci");
  put(fx_.dir() / "luar" / "asli.jpg", "asli");
  put(fx_.dir() / "luar" / "produk" / "sub.jpg", "sub");
  put(chosen() / "biasa.jpg", "biasa");
  // name in the chosen folder -> what it is
  const std::pair<std::string, std::function<void(const fs::path&)>> links[] = {
      {"passwd.jpg", [](const fs::path& at) { fs::create_symlink("/etc/passwd", at); }},
      {"environ.jpg", [](const fs::path& at) { fs::create_symlink("/proc/self/environ", at); }},
      {"kunci.jpg", [&](const fs::path& at) { fs::create_symlink(key, at); }},
      {"folder.jpg", [&](const fs::path& at) { fs::create_directory_symlink(fx_.dir() / "luar", at); }},
      {"putus.jpg", [&](const fs::path& at) { fs::create_symlink(fx_.dir() / "tidak-ada.jpg", at); }},
      {"berantai.jpg", [&](const fs::path& at) { fs::create_symlink(chosen() / "biasa.jpg", at); }},
      {"rantai2.jpg", [&](const fs::path& at) { fs::create_symlink(chosen() / "berantai.jpg", at); }},
      {"asli.jpg", [&](const fs::path& at) { fs::create_symlink(fx_.dir() / "luar" / "asli.jpg", at); }},
      // A second name of the program's own files, no link at all.
      {"kunci-keras.jpg", [&](const fs::path& at) { fs::create_hard_link(key, at); }},
      {"db-keras.jpg", [&](const fs::path& at) { fs::create_hard_link(data_dir() / "pos.db", at); }},
  };
  // All these names have a usable extension, so the refusal has to come from what the file is. A
  // hard link looks like a regular file, so a test for symbolic links alone would let the last two
  // through.
  for (const auto& [name, make] : links) make(chosen() / name);
  // A "produk" that is a link is no folder of the chosen one.
  fs::create_directory_symlink(fx_.dir() / "luar" / "produk", chosen() / "produk");

  std::int64_t plain = product("L0", "biasa.jpg");
  for (const auto& [name, make] : links) product("L-" + name, name);
  product("L-sub", "sub.jpg");

  // The ten entries of the table plus sub.jpg, reachable only through the linked "produk", make 11
  // missing. Even berantai.jpg, which leads to a good photo in the same folder, is not followed.
  EXPECT_EQ(run(chosen()), report(1, 0, static_cast<std::int64_t>(std::size(links)) + 1));
  EXPECT_EQ(names_in(media()), std::vector<std::string>{"biasa.jpg"});
  EXPECT_EQ(read_file(media() / "biasa.jpg"), "biasa");
  EXPECT_EQ(foto(plain), "biasa.jpg");
  EXPECT_EQ(read_file(key), "kunci");
}

}  // namespace
}  // namespace orven::db
