#include "platform/private_files.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace orven::platform {
namespace {

namespace fs = std::filesystem;

constexpr fs::perms kOwnerAll = fs::perms::owner_all;
constexpr fs::perms kOwnerReadWrite = fs::perms::owner_read | fs::perms::owner_write;

std::size_t count_in(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {}));
}

TEST(PrivateDirs, NewFoldersAreTheOwnersAloneAndAnExistingOneIsTightened) {
  test::TempDir dir;
  ASSERT_FALSE(create_private_dirs(dir / "a/b/c"));
  for (const char* p : {"a", "a/b", "a/b/c"}) EXPECT_EQ(fs::status(dir / p).permissions(), kOwnerAll) << p;

  fs::create_directories(dir / "lama");
  fs::permissions(dir / "lama", fs::perms::all);
  ASSERT_FALSE(create_private_dirs(dir / "lama"));
  EXPECT_EQ(fs::status(dir / "lama").permissions(), kOwnerAll);

  test::write_file(dir / "berkas", "x");
  EXPECT_EQ(create_private_dirs(dir / "berkas"), std::errc::not_a_directory);
  EXPECT_EQ(create_private_dirs(dir / "berkas" / "x"), std::errc::not_a_directory);
}

TEST(PartialFile, AppearsUnderItsNameOnlyWhenCommitted) {
  test::TempDir dir;
  {
    PartialFile file(dir / "laporan.csv");
    ASSERT_FALSE(file.error());
    ASSERT_FALSE(file.write_all("a;b\n"));
    EXPECT_FALSE(fs::exists(dir / "laporan.csv"));
    EXPECT_EQ(fs::status(file.temp_path()).permissions(), kOwnerReadWrite);
  }
  EXPECT_EQ(count_in(dir.path()), 0u) << "an uncommitted file leaves nothing";

  test::write_file(dir / "laporan.csv", "lama");
  {
    PartialFile file(dir / "laporan.csv");
    ASSERT_FALSE(file.write_all("baru"));
    EXPECT_EQ(file.commit(PartialFile::Mode::NoClobber), std::errc::file_exists);
  }
  EXPECT_EQ(test::read_file(dir / "laporan.csv"), "lama");
  EXPECT_EQ(count_in(dir.path()), 1u);

  PartialFile file(dir / "laporan.csv");
  ASSERT_FALSE(file.write_all("baru"));
  ASSERT_FALSE(file.commit(PartialFile::Mode::Replace));
  EXPECT_EQ(test::read_file(dir / "laporan.csv"), "baru");
  EXPECT_EQ(count_in(dir.path()), 1u);
}

}  // namespace
}  // namespace orven::platform
