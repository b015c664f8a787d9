#include "platform/folder_walk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>

#include "platform/empty_folder.h"
#include "platform/fd.h"
#include "test_support/permissions_bind.h"
#include "test_support/temp_dir.h"

namespace orven::platform {
namespace {

namespace fs = std::filesystem;

// `levels` folders named `name`, one inside the other, below `top`, made by
// descriptor so that the chain may name a path longer than the system takes;
// a file "dasar.txt" at the bottom. Answers how long the bottom's path is.
std::size_t make_chain(const fs::path& top, int levels, const std::string& name) {
  Fd dir(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::size_t length = top.native().size();
  for (int level = 0; level < levels; ++level) {
    EXPECT_EQ(::mkdirat(dir.get(), name.c_str(), 0700), 0);
    dir = Fd(::openat(dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    length += name.size() + 1;
  }
  Fd file(::openat(dir.get(), "dasar.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  EXPECT_GE(file.get(), 0);
  return length + 10;
}

struct Walked {
  std::error_code failure;
  std::set<std::string> files;  // each file's name
};

// Walks `top`, taking its folder "milik" and what lies below it whole and
// every other folder as far as seen.
Walked walk(const fs::path& top) {
  Walked walked;
  const fs::path own = top / "milik";
  walked.failure = walk_regular_files(
      top,
      [&](const fs::path& folder) {
        const bool whole = folder == own || folder.native().starts_with(own.native() + "/");
        return whole ? FolderTake::Whole : FolderTake::AsFarAsSeen;
      },
      [&](const fs::path& file, const struct stat&) { walked.files.insert(file.filename().string()); });
  return walked;
}

// What the walk cannot see in a folder taken as far as seen is passed over;
// the same in a folder taken whole is its error. A path longer than the
// system takes is no such thing: each folder is opened below its parent.
TEST(FolderWalk, WhatCannotBeSeenIsPassedOverOnlyWhereTheFolderIsTakenAsFarAsSeen) {
  enum class Put { TooDeep, Closed, LinkLoop, LongPath };
  struct Case {
    const char* label;
    Put put;
    bool in_own;
    int failure;  // the walk's error number; 0 for none
  };
  const Case cases[] = {
      {"too deep, a person's", Put::TooDeep, false, 0},
      {"too deep, own", Put::TooDeep, true, ENAMETOOLONG},
      {"closed, a person's", Put::Closed, false, 0},
      {"closed, own", Put::Closed, true, EACCES},
      {"a link to its own folder, a person's", Put::LinkLoop, false, 0},
      {"a link to its own folder, own", Put::LinkLoop, true, 0},
      {"a path past the system's length, own", Put::LongPath, true, 0},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    fs::path top = dir / "akar";
    fs::create_directories(top / "milik");
    fs::create_directories(top / "orang");
    test::write_file(top / "milik" / "a.txt", "a");
    test::write_file(top / "b.txt", "b");
    fs::path where = top / (c.in_own ? "milik" : "orang");
    std::set<std::string> expected{"a.txt", "b.txt"};
    switch (c.put) {
      case Put::TooDeep:
        make_chain(where, 80, "d");
        break;
      case Put::Closed:
        fs::create_directories(where / "tertutup");
        test::write_file(where / "tertutup" / "c.txt", "c");
        fs::permissions(where / "tertutup", fs::perms::none);
        break;
      case Put::LinkLoop:
        fs::create_directory_symlink(where, where / "putaran");
        fs::create_directory_symlink(where / "balik", where / "balik");
        break;
      case Put::LongPath:
        ASSERT_GT(make_chain(where, 30, std::string(200, 'p')), static_cast<std::size_t>(PATH_MAX)) << c.label;
        expected.insert("dasar.txt");
        break;
    }
    Walked walked;
    {
      test::PermissionsBind bind;
      walked = walk(top);
    }
    EXPECT_EQ(walked.failure.value(), c.failure) << c.label;
    // What was seen is found whatever was not.
    EXPECT_EQ(walked.files, expected) << c.label;
    if (c.put == Put::Closed) fs::permissions(where / "tertutup", fs::perms::owner_all);
    // A path past the system's length is removed by descriptor.
    if (c.put == Put::LongPath) {
      EXPECT_FALSE(make_empty_folder(top)) << c.label;
    }
  }
}

}  // namespace
}  // namespace orven::platform
