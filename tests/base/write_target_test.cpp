/*
 * Checks which files the program may write to: a target inside its own data or log folder is
 * refused, and so is one that is not a regular file, with links and ".." resolved before the
 * comparison.
 */
#include "base/write_target.h"

#include <gtest/gtest.h>

#include "test_support/temp_dir.h"

namespace orven {
namespace {

namespace fs = std::filesystem;

// The log folder outside the data folder (no data-folder override), and
// folders reached through links or "..".
TEST(WriteTarget, TheFolderIsJudgedByItsRealPath) {
  test::TempDir dir;
  fs::create_directories(dir / "data");
  fs::create_directories(dir / "state/logs");
  fs::create_directories(dir / "docs");
  fs::create_directory_symlink(dir / "state", dir / "docs/state");
  fs::create_directory_symlink(dir / "data", dir / "data-link");
  // The data folder is given through a link while some targets name it directly, so both sides
  // must be resolved to match.
  const OwnFolders own{dir / "data-link", dir / "state/logs"};

  struct Case {
    fs::path target;
    std::error_code expected;
  };
  const Case cases[] = {
      {dir / "state/logs/app.log", WriteTargetError::OwnFolder},
      {dir / "docs/state/logs/baru.zip", WriteTargetError::OwnFolder},
      {dir / "data/pos.db", WriteTargetError::OwnFolder},
      {dir / "docs/../data/x.csv", WriteTargetError::OwnFolder},
      {dir / "state/app.log", {}},
      {dir / "docs/x.csv", {}},
      {dir / "data-lain.csv", {}},
      {dir / "docs", WriteTargetError::NotRegularFile},
      {dir / "data-link", WriteTargetError::NotRegularFile},
      {dir / "tidak-ada/x.csv", {}},  // left to the write, which fails
  };
  // An empty error code means the target is allowed. data-lain.csv is, since sharing its first
  // letters with data does not put it inside.
  for (const Case& c : cases) EXPECT_EQ(check_write_target(c.target, own), c.expected) << c.target;

  EXPECT_EQ(make_error_code(WriteTargetError::OwnFolder).message(), "Tidak dapat menulis ke folder data aplikasi");
  EXPECT_EQ(make_error_code(WriteTargetError::NotRegularFile).message(), "Bukan file biasa");
}

}  // namespace
}  // namespace orven
