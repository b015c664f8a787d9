/*
 * Runs the private-file helpers on real temporary folders and checks what they leave on disk:
 * names, contents and permission bits. The helpers answer with an error code, so ASSERT_FALSE on a
 * call means it succeeded. The PartialFile tests write to the object, then commit it or let it go
 * out of scope, and list the folder afterwards; the inner blocks matter because clean-up is seen
 * once the object is gone. Loops over both kinds hold the unnamed and the hidden-name variant to
 * the same outcome.
 */
#include "platform/private_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "test_support/temp_dir.h"

namespace orven::platform {
namespace {

namespace fs = std::filesystem;

constexpr fs::perms kOwnerAll = fs::perms::owner_all;
constexpr fs::perms kOwnerReadWrite = fs::perms::owner_read | fs::perms::owner_write;

// Counts hidden entries too, since a directory iterator leaves out just . and .., so a forgotten
// .orven- file would show here.
std::size_t count_in(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {}));
}

TEST(PrivateDirs, NewFoldersAreTheOwnersAloneAndAnExistingOneIsTightened) {
  test::TempDir dir;
  ASSERT_FALSE(create_private_dirs(dir / "a/b/c"));
  for (const char* p : {"a", "a/b", "a/b/c"}) EXPECT_EQ(fs::status(dir / p).permissions(), kOwnerAll) << p;

  // The mode is set by a separate call because the one a new folder gets depends on the umask;
  // 0777 has to come back as 0700.
  fs::create_directories(dir / "lama");
  fs::permissions(dir / "lama", fs::perms::all);
  ASSERT_FALSE(create_private_dirs(dir / "lama"));
  EXPECT_EQ(fs::status(dir / "lama").permissions(), kOwnerAll);

  test::write_file(dir / "berkas", "x");
  // A regular file in the way is reported both as the last part of the path and as a parent of it.
  EXPECT_EQ(create_private_dirs(dir / "berkas"), std::errc::not_a_directory);
  EXPECT_EQ(create_private_dirs(dir / "berkas" / "x"), std::errc::not_a_directory);
}

TEST(PrivateDirs, AFolderTheUserChoseKeepsItsAccessAndOnlyWhatIsMissingIsPrivate) {
  test::TempDir dir;
  fs::create_directories(dir / "usb");
  fs::permissions(dir / "usb", fs::perms::all);
  // Two levels are missing below usb: both are made 0700, while usb itself keeps 0777.
  ASSERT_FALSE(create_missing_private_dirs(dir / "usb" / "cadangan" / "toko"));
  EXPECT_EQ(fs::status(dir / "usb").permissions(), fs::perms::all);
  for (const char* p : {"usb/cadangan", "usb/cadangan/toko"}) EXPECT_EQ(fs::status(dir / p).permissions(), kOwnerAll);
  test::write_file(dir / "berkas", "x");
  EXPECT_EQ(create_missing_private_dirs(dir / "berkas"), std::errc::not_a_directory);
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A descriptor writer's file has no name until it is complete; a path
// writer's has a short hidden one. Either appears under the target name only
// when committed and leaves nothing when it is not.
TEST(PartialFile, AppearsUnderItsNameOnlyWhenCommitted) {
  for (PartialFile::Kind kind : {PartialFile::Kind::Descriptor, PartialFile::Kind::Path}) {
    bool named = kind == PartialFile::Kind::Path;
    test::TempDir dir;
    {
      PartialFile file(dir / "laporan.csv", kind);
      ASSERT_FALSE(file.error());
      ASSERT_FALSE(file.write_all("a;b\n"));
      EXPECT_FALSE(fs::exists(dir / "laporan.csv"));
      if (named) {
        EXPECT_EQ(file.temp_path().parent_path(), dir.path());
        EXPECT_THAT(file.temp_path().filename().string(), ::testing::MatchesRegex("\\.orven-[A-Za-z0-9]{6}"));
        EXPECT_EQ(names_in(dir.path()), std::vector{file.temp_path().filename().string()});
        EXPECT_EQ(fs::status(file.temp_path()).permissions(), kOwnerReadWrite);
      } else {
        EXPECT_TRUE(file.temp_path().empty());
        EXPECT_EQ(count_in(dir.path()), 0u) << "an unnamed file is in no folder";
      }
    }
    EXPECT_EQ(count_in(dir.path()), 0u) << "an uncommitted file leaves nothing";

    test::write_file(dir / "laporan.csv", "lama");
    {
      PartialFile file(dir / "laporan.csv", kind);
      ASSERT_FALSE(file.write_all("baru"));
      // The refusal comes at commit, not when the file is opened or written: the old text stays
      // and the partial file is gone after the block.
      EXPECT_EQ(file.commit(PartialFile::Mode::NoClobber), std::errc::file_exists);
    }
    EXPECT_EQ(test::read_file(dir / "laporan.csv"), "lama");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"laporan.csv"});

    for (PartialFile::Mode mode : {PartialFile::Mode::Replace, PartialFile::Mode::NoClobber}) {
      // Replace goes over the existing laporan.csv and NoClobber takes the free baru.csv, which is
      // why two names are left at the end.
      fs::path target = dir / (mode == PartialFile::Mode::Replace ? "laporan.csv" : "baru.csv");
      PartialFile file(target, kind);
      ASSERT_FALSE(file.write_all("baru"));
      ASSERT_FALSE(file.commit(mode));
      EXPECT_EQ(test::read_file(target), "baru");
      EXPECT_EQ(fs::status(target).permissions(), kOwnerReadWrite);
    }
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"baru.csv", "laporan.csv"}));
  }
}

TEST(PartialFile, ALongTargetNameAndAFailedPlacingLeaveNoLitter) {
  test::TempDir dir;
  for (PartialFile::Kind kind : {PartialFile::Kind::Descriptor, PartialFile::Kind::Path}) {
    // The longest name the file system takes: nothing is added to it.
    std::string longest(251, 'n');
    // 251 + 4 gives 255 bytes, so a temporary name built by adding even one character to the
    // target would be refused.
    longest += ".csv";
    PartialFile file(dir / longest, kind);
    ASSERT_FALSE(file.error()) << file.error().message();
    ASSERT_FALSE(file.write_all("x"));
    ASSERT_FALSE(file.commit(PartialFile::Mode::Replace));
    EXPECT_EQ(test::read_file(dir / longest), "x");
    fs::remove(dir / longest);

    // A folder in the way of the rename.
    fs::create_directory(dir / "folder.csv");
    // The write succeeds and the commit fails; blocked is destroyed at the end of each pass, so
    // the list after the loop holds the folder alone.
    PartialFile blocked(dir / "folder.csv", kind);
    ASSERT_FALSE(blocked.write_all("x"));
    EXPECT_TRUE(blocked.commit(PartialFile::Mode::Replace));
  }
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"folder.csv"});

  // The constructor does not throw for a missing folder; the reason is kept in error().
  PartialFile missing(dir / "tidak-ada" / "x.csv");
  EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
}

// A new name is asked for while the one given is taken, of either kind of
// partial file; with none left the answer is EEXIST and nothing is placed.
TEST(PartialFile, ANewNameIsAskedForWhileTheGivenOneIsTaken) {
  for (PartialFile::Kind kind : {PartialFile::Kind::Descriptor, PartialFile::Kind::Path}) {
    test::TempDir dir;
    test::write_file(dir / "a.db", "lama");
    fs::create_directory(dir / "b.db");
    std::vector<std::string> names = {"a.db", "b.db", "c.db"};
    std::size_t asked = 0;
    auto next_name = [&]() -> std::optional<std::string> {
      if (asked == names.size()) return std::nullopt;
      return names[asked++];
    };
    {
      // Joining an empty name leaves a path that ends in a separator: it gives the folder while
      // the file name is still open.
      PartialFile file(dir / "", kind);
      ASSERT_FALSE(file.write_all("baru"));
      ASSERT_FALSE(file.commit_new_name(next_name));
      EXPECT_EQ(file.placed(), dir / "c.db");
    }
    // a.db is a file and b.db a folder, both taken, so the third name is the one used.
    EXPECT_EQ(asked, 3u);
    EXPECT_EQ(test::read_file(dir / "a.db"), "lama");
    EXPECT_EQ(test::read_file(dir / "c.db"), "baru");
    {
      // From the start again, with c.db now taken as well: three names fail and the fourth call
      // answers nullopt.
      asked = 0;
      PartialFile file(dir / "", kind);
      ASSERT_FALSE(file.write_all("tidak ada tempat"));
      EXPECT_EQ(file.commit_new_name(next_name), std::errc::file_exists);
    }
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a.db", "b.db", "c.db"}));
  }
}

TEST(MoveNoReplace, MovesOntoAFreeNameOnlyAndLeavesBothFilesWhenTheNameIsTaken) {
  test::TempDir dir;
  test::write_file(dir / "salinan.part", "baru");
  test::write_file(dir / "salinan.db", "lama");
  // A refused move must not consume the source, as the later call moves the same file.
  EXPECT_EQ(move_no_replace(dir / "salinan.part", dir / "salinan.db"), std::errc::file_exists);
  EXPECT_EQ(test::read_file(dir / "salinan.db"), "lama");
  EXPECT_EQ(test::read_file(dir / "salinan.part"), "baru");
  ASSERT_FALSE(move_no_replace(dir / "salinan.part", dir / "salinan-1.db"));
  EXPECT_EQ(test::read_file(dir / "salinan-1.db"), "baru");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"salinan-1.db", "salinan.db"}));
}

TEST(ScratchFile, HoldsWhatIsWrittenUnderNoNameAndIsTheOwnersAlone) {
  test::TempDir dir;
  Fd scratch(-1);
  ASSERT_FALSE(open_scratch_file(dir.path(), scratch));
  ASSERT_EQ(::pwrite(scratch.get(), "unduhan", 7, 0), 7);
  std::string back(7, '\0');
  // pread and pwrite take their own offset, so no seek is needed between writing and reading back.
  ASSERT_EQ(::pread(scratch.get(), back.data(), back.size(), 0), 7);
  EXPECT_EQ(back, "unduhan");
  struct stat st {};
  ASSERT_EQ(::fstat(scratch.get(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_nlink, 0u) << "the file has no name anywhere";
  EXPECT_EQ(count_in(dir.path()), 0u);
  EXPECT_EQ(open_scratch_file(dir / "hilang", scratch), std::errc::no_such_file_or_directory);
}

TEST(PartialFile, StaleHiddenFilesGoAndOtherFilesStay) {
  test::TempDir dir;
  test::write_file(dir / ".orven-a1B2c3", "setengah");
  test::write_file(dir / ".orven-a1B2c3-journal", "jurnal");
  test::write_file(dir / "pos.db", "data");
  test::write_file(dir / ".tersembunyi", "milik pengguna");
  // The -journal file goes along with the partial file it is named after; .tersembunyi is hidden
  // too but lacks the .orven- prefix and stays.
  remove_stale_partials(dir.path());
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{".tersembunyi", "pos.db"}));
}

}  // namespace
}  // namespace orven::platform
