/*
 * Checks how the user's desktop folders are found, first by parsing a fixed user-dirs text and
 * then by asking user_dir with HOME and XDG_CONFIG_HOME pointed into a temporary folder.
 */
#include "platform/known_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "test_support/env_override.h"
#include "test_support/temp_dir.h"

namespace orven::platform {
namespace {

TEST(KnownFolders, ReadsUserDirsTheWayTheDesktopWritesThem) {
  const std::string text =
      "# This file is written by xdg-user-dirs-update\n"
      "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
      "XDG_PICTURES_DIR=\"$HOME/Gambar Saya\"\n"
      "XDG_DOCUMENTS_DIR=\"/srv/dokumen\"\n"
      "XDG_DOWNLOAD_DIR=\"relatif/unduhan\"\n"
      "XDG_MUSIC_DIR=\"$HOME\"\n";
  const std::filesystem::path home = "/home/kasir";
  struct Case {
    std::string_view key;
    std::optional<std::filesystem::path> want;
  };
  // An absolute value is taken as it stands and $HOME is replaced by the given home, alone or as a
  // prefix; the relative value and the key that is not in the text both give nullopt.
  for (const Case& c :
       {Case{"XDG_DESKTOP_DIR", home / "Desktop"}, Case{"XDG_PICTURES_DIR", home / "Gambar Saya"},
        Case{"XDG_DOCUMENTS_DIR", std::filesystem::path("/srv/dokumen")}, Case{"XDG_DOWNLOAD_DIR", std::nullopt},
        Case{"XDG_MUSIC_DIR", home}, Case{"XDG_VIDEOS_DIR", std::nullopt}}) {
    EXPECT_EQ(parse_user_dirs(text, c.key, home), c.want) << c.key;
  }
}

TEST(KnownFolders, UserDirUsesTheConfigFileAndFallsBackToTheHomeFolder) {
  test::TempDir dir;
  test::EnvOverride home("HOME", dir.path().string());
  test::EnvOverride config("XDG_CONFIG_HOME", (dir / "cfg").string());
  std::filesystem::create_directories(dir / "cfg");
  test::write_file(dir / "cfg" / "user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Gambar\"\n");
  EXPECT_EQ(user_dir(UserDir::Pictures), dir / "Gambar");
  // The file names Pictures alone, so these three come from the fallback: the folder's English
  // name under HOME.
  EXPECT_EQ(user_dir(UserDir::Downloads), dir / "Downloads");
  EXPECT_EQ(user_dir(UserDir::Desktop), dir / "Desktop");
  EXPECT_EQ(user_dir(UserDir::Documents), dir / "Documents");
}

}  // namespace
}  // namespace orven::platform
