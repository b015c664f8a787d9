/*
 * Checks how folders are listed for a picker: which entries show and in what order, how the result
 * looks as JSON, which folders are refused with which text, and where browsing starts. The fixture
 * builds a real tree in a temporary folder anew for each test, mixing ordinary files with entries
 * that must stay out. Every listing is asked for with the same two own folders, data and logs, so
 * whatever lies in them or links to them has to be left out or refused.
 */
#include "host/folder_listing.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "test_support/env_override.h"
#include "test_support/temp_dir.h"

namespace orven::host {
namespace {

namespace fs = std::filesystem;

// A folder as a shop's Documents looks, with the program's data folder (and
// links into it) beside the user's files.
class FolderListingTest : public ::testing::Test {
 protected:
  FolderListingTest() {
    fs::create_directories(docs() / "Laporan Bulanan");
    fs::create_directories(docs() / ".cache");
    // The data folder lies inside the listed folder under a name that is not hidden, so only its
    // being an own folder can keep it out.
    fs::create_directories(data() / "backups");
    fs::create_directories(dir_ / "logs");
    // Upper and lower case are mixed to test both the matching of extensions and the sorting;
    // "tanpa" has no extension at all.
    for (const char* name : {"a.csv", "B.CSV", "catatan.txt", "logo.PNG", "foto.webp", ".tersembunyi.csv", "tanpa"})
      test::write_file(docs() / name, "x");
    test::write_file(docs() / "Laporan Bulanan" / "maret.csv", "x");
    test::write_file(data() / "pos.db", "x");
    // A link counts by where it leads. This one and pos.csv end in the data folder and must not
    // show, although pos.csv has a wanted extension; ke-laporan leads to an ordinary folder and is
    // listed as one.
    fs::create_directory_symlink(data(), docs() / "data-pintas");
    fs::create_symlink(data() / "pos.db", docs() / "pos.csv");
    fs::create_directory_symlink(docs() / "Laporan Bulanan", docs() / "ke-laporan");
    // The target is never made. This link and the pipe after it have csv names with no regular
    // file behind them, so neither may be listed.
    fs::create_symlink(docs() / "hilang.csv", docs() / "putus.csv");
    ::mkfifo((docs() / "antrian.csv").c_str(), 0600);
  }

  fs::path docs() const { return dir_ / "Dokumen"; }
  fs::path data() const { return docs() / "pos-data"; }
  OwnFolders own() const { return OwnFolders{data(), dir_ / "logs"}; }

  std::vector<std::pair<std::string, bool>> entries(const FolderWanted& wanted) const {
    auto listing = list_folder(wanted, own());
    // The message is built only when the check fails, so error() is not asked of a listing that
    // succeeded.
    EXPECT_TRUE(listing) << listing.error();
    std::vector<std::pair<std::string, bool>> out;
    if (listing) {
      for (const FolderEntry& e : listing->entries) out.emplace_back(e.name, e.folder);
    }
    return out;
  }

  test::TempDir dir_;
};

TEST_F(FolderListingTest, ListsFoldersThenTheFilesOfTheKindsAskedForLeavingOutHiddenAndOwnEntries) {
  using Entries = std::vector<std::pair<std::string, bool>>;
  // Sorting ignores case: by byte value "L" (76) would come before "k" (107), and likewise "B.CSV"
  // before "a.csv".
  const Entries folders = {{"ke-laporan", true}, {"Laporan Bulanan", true}};
  struct Case {
    const char* what;
    std::vector<std::string> extensions;
    bool folders_only;
    Entries files;
  };
  // No extensions at all and a "*" anywhere among them both ask for every file. When a folder is
  // being picked, the files stay out even if their extension is asked for.
  const Case cases[] = {
      {"csv in any case", {"csv"}, false, {{"a.csv", false}, {"B.CSV", false}}},
      {"pictures", {"png", "jpg", "jpeg", "webp"}, false, {{"foto.webp", false}, {"logo.PNG", false}}},
      {"every file",
       {},
       false,
       {{"a.csv", false},
        {"B.CSV", false},
        {"catatan.txt", false},
        {"foto.webp", false},
        {"logo.PNG", false},
        {"tanpa", false}}},
      {"a star",
       {"zip", "*"},
       false,
       {{"a.csv", false},
        {"B.CSV", false},
        {"catatan.txt", false},
        {"foto.webp", false},
        {"logo.PNG", false},
        {"tanpa", false}}},
      {"a folder being picked", {"csv"}, true, {}},
  };
  for (const Case& c : cases) {
    // Extensions filter files only, so the same folders lead every expected list.
    Entries want = folders;
    want.insert(want.end(), c.files.begin(), c.files.end());
    EXPECT_EQ(entries(FolderWanted{docs(), c.extensions, c.folders_only}), want) << c.what;
  }
}

TEST_F(FolderListingTest, ShowsTheFolderWithoutDotsAndNamesItsParent) {
  // The dots undo the subfolder, so the path shown must be the documents folder itself.
  auto listing = list_folder(FolderWanted{docs() / "Laporan Bulanan" / ".." / ".", {}, false}, own());
  ASSERT_TRUE(listing) << listing.error();
  EXPECT_EQ(listing->path, docs());
  EXPECT_EQ(listing->parent, dir_.path());

  // The slash at the end must be gone before the parent is taken: the parent of "x/y/" as written
  // is "x/y", not "x".
  auto inner = list_folder(FolderWanted{docs() / "Laporan Bulanan/", {"csv"}, false}, own());
  ASSERT_TRUE(inner) << inner.error();
  // The whole text is compared, so the order of the keys counts as well as their values.
  EXPECT_EQ(
      listing_json(*inner).dump(),
      fmt::format(R"({{"path":"{}/Laporan Bulanan","parent":"{}","entries":[{{"name":"maret.csv","folder":false}}],)"
                  R"("truncated":false}})",
                  docs().string(), docs().string()));

  auto root = list_folder(FolderWanted{"/", {"csv"}, true}, own());
  ASSERT_TRUE(root) << root.error();
  EXPECT_EQ(root->path, "/");
  // The root has nothing above it: the parent is empty here and null in the JSON, where the key is
  // still present.
  EXPECT_EQ(root->parent, std::nullopt);
  EXPECT_EQ(listing_json(*root)["parent"], nullptr);
}

TEST_F(FolderListingTest, RefusesTheProgramsOwnFoldersAndFoldersItCannotRead) {
  struct Case {
    fs::path folder;
    std::string message;
  };
  // Own folders are refused at any depth and through a link, with one text that does not name the
  // path. A missing folder and a file given as a folder are named in full.
  const Case cases[] = {
      {data(), "Folder data aplikasi tidak dapat dibuka"},
      {data() / "backups", "Folder data aplikasi tidak dapat dibuka"},
      {docs() / "data-pintas", "Folder data aplikasi tidak dapat dibuka"},
      {dir_ / "logs", "Folder data aplikasi tidak dapat dibuka"},
      {docs() / "Arsip", "Folder " + (docs() / "Arsip").string() + " tidak ditemukan"},
      {docs() / "a.csv", (docs() / "a.csv").string() + " bukan folder"},
  };
  for (const Case& c : cases) {
    auto listing = list_folder(FolderWanted{c.folder, {}, false}, own());
    ASSERT_FALSE(listing) << c.folder;
    EXPECT_EQ(listing.error(), c.message) << c.folder;
  }
}

TEST(FolderListingText, NamesWhyAFolderCannotBeRead) {
  const fs::path folder = "/home/kasir/Rahasia";
  struct Case {
    std::errc error;
    const char* message;
  };
  const Case cases[] = {
      {std::errc::permission_denied, "Folder /home/kasir/Rahasia tidak dapat dibuka: akses ditolak"},
      {std::errc::operation_not_permitted, "Folder /home/kasir/Rahasia tidak dapat dibuka: akses ditolak"},
      {std::errc::no_such_file_or_directory, "Folder /home/kasir/Rahasia tidak ditemukan"},
      {std::errc::not_a_directory, "/home/kasir/Rahasia bukan folder"},
  };
  // The text is made from the error code alone, so the folder need not exist. Both permission
  // codes give the same words.
  for (const Case& c : cases) EXPECT_EQ(unreadable_folder_text(folder, std::make_error_code(c.error)), c.message);
}

TEST_F(FolderListingTest, AFolderWithoutReadPermissionIsRefusedInIndonesian) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  fs::create_directory(docs() / "Terkunci");
  fs::permissions(docs() / "Terkunci", fs::perms::none);
  auto listing = list_folder(FolderWanted{docs() / "Terkunci", {}, false}, own());
  // Given back before the checks, because a failed ASSERT leaves the test at once and the
  // temporary folder could then not be emptied.
  fs::permissions(docs() / "Terkunci", fs::perms::owner_all);
  ASSERT_FALSE(listing);
  EXPECT_EQ(listing.error(), "Folder " + (docs() / "Terkunci").string() + " tidak dapat dibuka: akses ditolak");
}

TEST_F(FolderListingTest, OpensInDocumentsElseTheHomeFolder) {
  // With HOME at the temporary folder, "$HOME/Dokumen" in the settings file below becomes docs(),
  // and the real user's folders play no part.
  test::EnvOverride home("HOME", dir_.path().string());
  test::EnvOverride config("XDG_CONFIG_HOME", (dir_ / "cfg").string());
  fs::create_directories(dir_ / "cfg");
  test::write_file(dir_ / "cfg" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumen\"\n");
  EXPECT_EQ(start_folder(), docs());
  // A request that names no folder opens the start folder.
  auto listing = list_folder(FolderWanted{}, own());
  ASSERT_TRUE(listing) << listing.error();
  EXPECT_EQ(listing->path, docs());

  // This folder is never made, so the start falls back to HOME. The changed file must take effect
  // within the same process.
  test::write_file(dir_ / "cfg" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Belum Ada\"\n");
  EXPECT_EQ(start_folder(), dir_.path());
}

TEST_F(FolderListingTest, CutsAVeryLargeFolderShort) {
  fs::create_directory(dir_ / "besar");
  // Makes kMaxListedEntries + 1 files, one too many. Padding to five digits makes the order of the
  // names that of the numbers, so f00000.csv must come first in the shortened list.
  for (std::size_t i = 0; i <= kMaxListedEntries; ++i)
    test::write_file(dir_ / "besar" / fmt::format("f{:05}.csv", i), "");
  auto listing = list_folder(FolderWanted{dir_ / "besar", {"csv"}, false}, own());
  ASSERT_TRUE(listing) << listing.error();
  EXPECT_EQ(listing->entries.size(), kMaxListedEntries);
  EXPECT_TRUE(listing->truncated);
  EXPECT_EQ(listing->entries.front().name, "f00000.csv");
}

}  // namespace
}  // namespace orven::host
