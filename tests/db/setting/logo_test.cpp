#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "db/master_fixture.h"
#include "db/setting.h"
#include "db/store/connection.h"
#include "db/store/own_files.h"
#include "test_support/door_seam.h"
#include "test_support/temp_dir.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;

const std::string kPng = "\x89PNG\r\n\x1a\n-png-body";
const std::string kJpeg = "\xFF\xD8\xFF-jpeg";

class ShopLogo : public test::MasterTest {
 protected:
  fs::path media() const { return get_media_dir(fixture_.app()); }
  fs::path logo_dir() const { return media() / "logo"; }
  // A file of `size` bytes that starts with `head` (the rest is a hole).
  fs::path picked(const std::string& name, const std::string& head, std::uintmax_t size = 0) {
    fs::path p = source_ / name;
    test::write_file(p, head);
    if (size) fs::resize_file(p, size);
    return p;
  }
  // Read through the front door, as the command reads it, then saved.
  Result<std::string> save(const fs::path& source) {
    Result<std::string> image = read_shop_logo(OwnFiles(fixture_.app()), source);
    if (!image) return image.failure();
    return save_shop_logo(db_, media(), *image);
  }
  std::set<std::string> stored() const {
    std::set<std::string> names;
    if (fs::exists(logo_dir())) {
      for (const auto& e : fs::directory_iterator(logo_dir())) names.insert(e.path().filename().string());
    }
    return names;
  }
  void use_as_logo(const std::string& path) {
    db_.query(
           "INSERT INTO setting (nama_perusahaan, telepon, lebar_kertas, tipe_nota, path_logo, path_kartu_member) "
           "VALUES ('Toko', '', '80mm', 'thermal', ?1, '')")
        .bind_all(path)
        .run();
  }

  test::TempDir source_;
};

TEST_F(ShopLogo, RefusalsInTheirOrder) {
  fs::create_directories(source_ / "folder.png");
  struct Case {
    const char* what;
    fs::path source;
    std::string error;
  };
  const Case cases[] = {
      {"one byte over", picked("a.png", kPng, 2'097'153), "Ukuran logo maksimal 2 MB (file ini 2.0 MB)"},
      {"3.5 MiB", picked("b.png", kPng, 3'670'016), "Ukuran logo maksimal 2 MB (file ini 3.5 MB)"},
      {"a big text file", picked("c.txt", "hello", 3'670'016), "Ukuran logo maksimal 2 MB (file ini 3.5 MB)"},
      {"text named .png", picked("d.png", "just text"), "Format gambar tidak didukung. Gunakan JPG, PNG, atau WEBP."},
      {"a folder", source_ / "folder.png", "Pilih file gambar yang valid"},
  };
  for (const Case& c : cases) {
    auto r = save(c.source);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error(), c.error) << c.what;
  }
  for (const fs::path& missing : {fs::path(), source_ / "hilang.png"}) {
    auto r = save(missing);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "File logo tidak ditemukan: No such file or directory") << missing;
  }
  EXPECT_TRUE(stored().empty());
}

TEST_F(ShopLogo, TheTypeComesFromTheContentAndTheLimitItselfIsAccepted) {
  auto png = save(picked("foto.jpg", kPng, 2'097'152));
  ASSERT_TRUE(png) << png.error();
  fs::path stored_png(*png);
  EXPECT_EQ(stored_png.parent_path(), logo_dir());
  EXPECT_EQ(stored_png.extension(), ".png");
  EXPECT_EQ(stored_png.filename().string().rfind("logo_", 0), 0u);
  EXPECT_EQ(fs::file_size(stored_png), 2'097'152u);

  auto jpeg = save(picked("logo.jpeg", kJpeg));
  ASSERT_TRUE(jpeg) << jpeg.error();
  EXPECT_EQ(fs::path(*jpeg).extension(), ".jpg");
  EXPECT_EQ(test::read_file(*jpeg), kJpeg);
  EXPECT_EQ(stored(), std::set<std::string>{fs::path(*jpeg).filename().string()});
}

// The logo is copied when it is picked, before the form is saved: the file
// the row in force names must survive a form that is then cancelled.
TEST_F(ShopLogo, FilesNoRowNamesAreRemovedAndTheRowsOwnIsKept) {
  auto first = save(picked("satu.png", kPng));
  ASSERT_TRUE(first) << first.error();
  use_as_logo(*first);
  fs::create_directories(logo_dir());
  test::write_file(logo_dir() / "asing.txt", "x");
  fs::create_directories(logo_dir() / "sub");

  auto second = save(picked("dua.png", kPng));
  ASSERT_TRUE(second) << second.error();
  EXPECT_NE(*second, *first);
  EXPECT_EQ(stored(), (std::set<std::string>{fs::path(*first).filename().string(),
                                             fs::path(*second).filename().string(), "sub"}));

  // Picking the stored logo again copies it under a new name.
  db_.exec("DELETE FROM setting");
  auto again = save(*second);
  ASSERT_TRUE(again) << again.error();
  EXPECT_NE(*again, *second);
  EXPECT_EQ(stored(), (std::set<std::string>{fs::path(*again).filename().string(), "sub"}));
}

// One descriptor from the first look to the last byte: a 64 MiB file renamed
// over a small logo after the door looked at it is never what is stored, and
// the small logo is.
TEST_F(ShopLogo, AFileSwitchedUnderTheNameAfterTheLookIsNeverStored) {
  fs::path name = picked("kecil.png", kPng);
  test::RenameAfterTheLook large_after(picked("besar.png", kPng, 64u << 20), name);
  auto r = save(name);
  EXPECT_TRUE(large_after.happened());
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(test::read_file(*r), kPng);
  EXPECT_EQ(fs::file_size(name), 64u << 20);
}

TEST_F(ShopLogo, OnlyAnAbsoluteSourceAndTheCopyIsTheOwnersAlone) {
  auto relative = fixture_.run("db_save_logo_toko", {{"sourcePath", "logo.png"}});
  ASSERT_FALSE(relative);
  EXPECT_EQ(relative.error(),
            "invalid args `sourcePath` for command `db_save_logo_toko`: path `logo.png` is not absolute");
  EXPECT_FALSE(fs::exists(logo_dir()));

  // A source anyone may write, in a media folder made with the usual umask.
  fs::path source = picked("terbuka.png", kPng);
  fs::permissions(source, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
  auto r = fixture_.run("db_save_logo_toko", {{"sourcePath", source.string()}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(fs::status(r->get<std::string>()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(logo_dir()).permissions() & fs::perms::all, fs::perms::owner_all);
}

}  // namespace
}  // namespace orven::db
