/*
 * Checks that a path ends up as an empty folder of its own, whatever stood there before. Each test
 * builds a tree in a temporary folder, runs make_empty_folder on it and looks at the result; in
 * two of them, files kept beside the target show that removal does not reach through a symbolic
 * link. The function answers an error code, so a false result means success.
 */
#include "platform/empty_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "test_support/temp_dir.h"

namespace orven::platform {
namespace {

namespace fs = std::filesystem;

// What lies outside the folder: a file and a folder with a file.
struct Outside {
  explicit Outside(const fs::path& root) : file(root / "luar.txt"), folder(root / "luar") {
    test::write_file(file, "luar");
    fs::create_directory(folder);
    test::write_file(folder / "isi.txt", "isi");
  }
  void expect_untouched() const {
    EXPECT_EQ(test::read_file(file), "luar");
    EXPECT_EQ(test::read_file(folder / "isi.txt"), "isi");
  }
  fs::path file;
  fs::path folder;
};

TEST(EmptyFolder, EverythingInsideGoesAndLinksAreRemovedNotFollowed) {
  test::TempDir dir;
  Outside outside(dir.path());
  fs::path target = dir / "foto";
  fs::create_directories(target / "a" / "b");
  test::write_file(target / "1.jpg", "x");
  test::write_file(target / ".tersembunyi", "x");
  test::write_file(target / "a" / "b" / "2.jpg", "x");
  fs::create_symlink(outside.file, target / "tautan.txt");
  fs::create_directory_symlink(outside.folder, target / "a" / "tautan-folder");
  fs::create_symlink(dir / "tidak-ada", target / "putus");
  // Opening a pipe for reading waits for a writer, so an emptying that opened each entry that way
  // would hang here.
  ASSERT_EQ(::mkfifo((target / "pipa").c_str(), 0600), 0);

  EXPECT_FALSE(make_empty_folder(target));
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(target)));
  EXPECT_TRUE(fs::is_empty(target));
  outside.expect_untouched();
}

TEST(EmptyFolder, WhatStandsAtTheNameOrIsMissingBecomesAnEmptyFolderOfItsOwn) {
  test::TempDir dir;
  Outside outside(dir.path());
  fs::create_directory_symlink(outside.folder, dir / "ke-folder");
  fs::create_symlink(outside.file, dir / "ke-file");
  test::write_file(dir / "file", "x");
  for (const fs::path& target : {dir / "ke-folder", dir / "ke-file", dir / "file", dir / "baru" / "foto"}) {
    EXPECT_FALSE(make_empty_folder(target)) << target;
    // symlink_status does not follow links, so a link still standing at the name would not pass
    // for a folder.
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(target))) << target;
    EXPECT_TRUE(fs::is_empty(target)) << target;
  }
  EXPECT_EQ(fs::status(dir / "baru").permissions(), fs::perms::owner_all);
  outside.expect_untouched();
}

TEST(EmptyFolder, ATreeDeeperThanTheLimitIsReportedAndKeepsItsDeepestPart) {
  test::TempDir dir;
  fs::path deep = dir / "foto";
  for (int level = 0; level < 40; ++level) deep /= "d";
  fs::create_directories(deep);
  test::write_file(deep / "1.jpg", "x");
  test::write_file(dir / "foto" / "2.jpg", "x");
  // Forty levels are past the limit, so the folders cannot all go. The error reports that, yet
  // what lies higher up is removed: 2.jpg goes and 1.jpg at the bottom stays.
  EXPECT_EQ(make_empty_folder(dir / "foto"), std::errc::directory_not_empty);
  EXPECT_FALSE(fs::exists(dir / "foto" / "2.jpg"));
  EXPECT_TRUE(fs::exists(deep / "1.jpg"));
}

}  // namespace
}  // namespace orven::platform
