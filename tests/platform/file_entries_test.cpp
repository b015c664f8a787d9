/*
 * Checks the small file calls that look at, remove and rename a folder entry, by full path and,
 * for the first two, by name below an open folder descriptor. A fixed set of entries, with a live
 * and a dangling link among them, shows where a link is taken as itself and where it is followed.
 * The calls answer an error code, which is false on success.
 */
#include "platform/file_entries.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include "platform/fd.h"
#include "test_support/temp_dir.h"

namespace orven::platform {
namespace {

namespace fs = std::filesystem;

// A folder holding a file, a link to it, a dangling link and a folder.
struct Entries {
  test::TempDir dir;
  Entries() {
    test::write_file(dir / "berkas", "isi");
    fs::create_symlink(dir / "berkas", dir / "tautan");
    fs::create_symlink(dir / "hilang", dir / "putus");
    fs::create_directory(dir / "folder");
  }
};

TEST(FileEntries, TheEntryItselfIsSeenOrWhatItNamesWithLinksFollowed) {
  Entries e;
  Fd folder(::open(e.dir.path().c_str(), O_RDONLY | O_DIRECTORY));
  struct Case {
    const char* name;
    mode_t entry;  // 0: nothing there
    mode_t file;   // 0: names nothing
  };
  for (Case c : {Case{"berkas", S_IFREG, S_IFREG}, Case{"tautan", S_IFLNK, S_IFREG}, Case{"putus", S_IFLNK, 0},
                 Case{"folder", S_IFDIR, S_IFDIR}, Case{"tidak-ada", 0, 0}}) {
    struct stat st {};
    std::error_code ec = look_at_entry(e.dir / c.name, st);
    EXPECT_EQ(ec ? 0 : st.st_mode & S_IFMT, c.entry) << c.name;
    // Both sides must agree: a missing entry is reported as such, and an entry that exists gives
    // no such error. The dangling link is there as an entry but, followed by look_at_file, names
    // nothing.
    EXPECT_EQ(ec == std::errc::no_such_file_or_directory, c.entry == 0) << c.name;
    ec = look_at_entry_in(folder.get(), c.name, st);
    EXPECT_EQ(ec ? 0 : st.st_mode & S_IFMT, c.entry) << c.name;
    ec = look_at_file(e.dir / c.name, st);
    EXPECT_EQ(ec ? 0 : st.st_mode & S_IFMT, c.file) << c.name;
    EXPECT_EQ(ec == std::errc::no_such_file_or_directory, c.file == 0) << c.name;
  }
}

TEST(FileEntries, ALinkIsRemovedItselfAndAFolderNeverIs) {
  Entries e;
  Fd folder(::open(e.dir.path().c_str(), O_RDONLY | O_DIRECTORY));
  ASSERT_FALSE(remove_entry(e.dir / "tautan"));
  EXPECT_EQ(test::read_file(e.dir / "berkas"), "isi") << "what the link named stays";
  ASSERT_FALSE(remove_entry_in(folder.get(), "putus"));
  // Refused even though the folder is empty, where an rmdir would have succeeded.
  EXPECT_EQ(remove_entry(e.dir / "folder"), std::errc::is_a_directory);
  EXPECT_EQ(remove_entry_in(folder.get(), "folder"), std::errc::is_a_directory);
  EXPECT_EQ(remove_entry(e.dir / "tidak-ada"), std::errc::no_such_file_or_directory);
  ASSERT_FALSE(remove_entry_in(folder.get(), "berkas"));
  EXPECT_FALSE(fs::exists(e.dir / "berkas"));
  EXPECT_TRUE(fs::is_directory(e.dir / "folder"));
}

TEST(FileEntries, ARenameReplacesWhatIsThere) {
  Entries e;
  test::write_file(e.dir / "baru", "baru");
  ASSERT_FALSE(rename_entry(e.dir / "baru", e.dir / "berkas"));
  EXPECT_EQ(test::read_file(e.dir / "berkas"), "baru");
  EXPECT_FALSE(fs::exists(e.dir / "baru"));
  // A missing source makes the rename fail and leaves the target alone, so "berkas" keeps the
  // contents it got above.
  EXPECT_EQ(rename_entry(e.dir / "tidak-ada", e.dir / "berkas"), std::errc::no_such_file_or_directory);
  EXPECT_EQ(test::read_file(e.dir / "berkas"), "baru");
}

}  // namespace
}  // namespace orven::platform
