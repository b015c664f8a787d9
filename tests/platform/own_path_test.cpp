#include "platform/own_path.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "platform/private_files.h"
#include "test_support/own_path.h"
#include "test_support/temp_dir.h"

namespace orven::platform {
namespace {

namespace fs = std::filesystem;

// An own path hands out copies of its path only: no reference through which
// a caller's path could be written into it (a const_cast of one would be).
template <class Getter>
concept HandsOutAReference = std::is_reference_v<std::invoke_result_t<Getter, const OwnPath&>>;
static_assert(!HandsOutAReference<decltype(&OwnPath::path)>);

// A name joined to one of the program's own folders stays inside it: any
// name that is not one plain name gives a path that opens nothing, so no
// text turns an own path into another file.
TEST(OwnPath, OnlyOnePlainNameIsJoinedAndAnyOtherOpensNothing) {
  test::TempDir dir;
  test::write_file(dir / "kunci", "isi");
  fs::create_directories(dir / "sub");
  test::write_file(dir / "sub" / "kunci", "dalam");
  test::write_file(dir.path().parent_path() / "luar", "luar");
  const OwnPath own = test::own_path(dir.path());

  std::string bytes;
  EXPECT_FALSE(read_own_file(own / "kunci", bytes));
  EXPECT_EQ(bytes, "isi");
  bytes.clear();
  EXPECT_FALSE(read_own_file(own / "sub" / "kunci", bytes));
  EXPECT_EQ(bytes, "dalam");
  EXPECT_EQ((own / "kunci").path(), dir / "kunci");

  for (std::string name : {std::string(""), std::string("."), std::string(".."), std::string("sub/kunci"),
                           std::string("/etc/passwd"), std::string("../luar"), std::string("kunci\0x", 7)}) {
    const OwnPath joined = own / name;
    EXPECT_TRUE(joined.path().empty()) << name;
    Fd fd(-1);
    EXPECT_EQ(open_own_file(joined, fd), std::errc::no_such_file_or_directory) << name;
    EXPECT_LT(fd.get(), 0) << name;
  }
  EXPECT_TRUE((own / ".." / "luar").path().empty());
}

// A partial file's hidden name is taken beside its target: beside a joined
// path in the folder it was joined to, by the same rule; beside a folder the
// data folder's reader made (whose own folder is not the program's), and
// beside a path that opens nothing, nothing.
TEST(OwnPath, BesideAJoinedPathStaysInItsFolderAndBesideARootOpensNothing) {
  test::TempDir dir;
  const OwnPath own = test::own_path(dir.path());
  EXPECT_EQ((own / "sub" / "kunci").beside("lain").path(), dir / "sub" / "lain");
  EXPECT_EQ((own / "kunci").beside(".orven-AbC123").path(), dir / ".orven-AbC123");
  EXPECT_EQ((own / "sub" / "kunci").beside("lain").beside("lagi").path(), dir / "sub" / "lagi");
  const OwnPath nothing[] = {
      own.beside("luar"),         (own / "kunci").beside(".."), (own / "kunci").beside("../luar"),
      (own / "kunci").beside(""), (own / "..").beside("luar"),  (own / "..").beside("luar").beside("x")};
  for (const OwnPath& path : nothing) EXPECT_TRUE(path.path().empty()) << path.string();
}

}  // namespace
}  // namespace orven::platform
