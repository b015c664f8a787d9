#include "platform/open_folder.h"

#include <gtest/gtest.h>

namespace orven::platform {
namespace {

TEST(ProgramFolderOpener, AMissingProgramAnswersTheSystemsText) {
  ProgramFolderOpener opener("orven-no-such-file-manager");
  auto r = opener.open("/tmp");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "No such file or directory");
}

TEST(ProgramFolderOpener, TheFolderIsTheOnlyArgumentAndNoShellReadsIt) {
  // "echo" would print a shell's expansion; a marker file shows whether a shell ran.
  std::filesystem::path marker = std::filesystem::temp_directory_path() / "orven-open-folder-marker";
  std::filesystem::remove(marker);
  ProgramFolderOpener opener("true");
  EXPECT_TRUE(opener.open("/tmp/x; touch " + marker.string()));
  EXPECT_FALSE(std::filesystem::exists(marker));
}

}  // namespace
}  // namespace orven::platform
