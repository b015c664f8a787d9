/*
 * Checks, through serve_local_file, which local files a request may read and how the answer is
 * framed. A fixture builds a small folder tree for each test, and its scope names the allowed
 * roots; a request encodes its path as a page would, and the answer's bytes are then read back,
 * from memory or from the file it holds. Some tests widen the scope or add links, pipes and hidden
 * folders before asking. Across the tests, 403 stands for a path that is refused and 404 for one
 * that is allowed but holds no regular file.
 */
#include "host/asset_protocol.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "test_support/temp_dir.h"

namespace orven::host {
namespace {

namespace fs = std::filesystem;

// Eight signature bytes, then ten digits: 18 bytes in which the digit d sits at offset 8 + d. The
// range tests rely on this layout, so offsets 8-11 read "0123".
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "0123456789";

// The bytes the answer sends, its file read as the server reads it.
std::string body(const HttpAnswer& a) {
  if (!a.file) return a.body;
  std::string out(a.file->size(), '\0');
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so cannot
  // stand in a function that answers a string.
  EXPECT_EQ(a.file->read(0, out.data(), out.size()), static_cast<long long>(out.size()));
  return out;
}

// Escapes every byte but the unreserved ones, slashes included: "/a b" becomes "%2Fa%20b". The
// unsigned char keeps bytes above 127 valid for isalnum and two hex digits long.
std::string encode_uri_component(const std::string& path) {
  std::string out;
  for (unsigned char c : path) {
    if (std::isalnum(c) || std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos)
      out += static_cast<char>(c);
    else
      out += fmt::format("%{:02X}", c);
  }
  return out;
}

// A data folder with a photo, the database and a backup, and a Pictures folder.
class AssetProtocol : public ::testing::Test {
 protected:
  void SetUp() override {
    data = dir / "data";
    pictures = dir / "home" / "Pictures";
    fs::create_directories(data / "media" / "produk");
    fs::create_directories(data / "backups");
    fs::create_directories(pictures);
    test::write_file(data / "media" / "produk" / "kopi susu.png", kPng);
    test::write_file(data / "pos.db", "SQLite format 3");
    test::write_file(data / "backups" / "auto.zip", "PK");
    // The data folder itself is no root, only its media folder, so pos.db and the backups lie
    // outside the scope.
    scope.roots = {data / "media", pictures};
    scope.app = AppHandle{data};
  }

  HttpAnswer get(const fs::path& path, std::optional<std::string_view> range = std::nullopt) {
    return serve_local_file(scope, encode_uri_component(path.string()), range);
  }

  test::TempDir dir;
  fs::path data;
  fs::path pictures;
  // gtest builds a new fixture for each test, so a test may change the scope without touching the
  // others.
  AssetScope scope;
};

TEST_F(AssetProtocol, ServesAPhotoInMediaAsAnImageThatCannotRunAnything) {
  HttpAnswer a = get(data / "media" / "produk" / "kopi susu.png");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(body(a), kPng);
  EXPECT_EQ(a.content_type, "image/png");
  // header() answers a null pointer for an absent header; ASSERT ends the test before the next
  // line dereferences it.
  ASSERT_NE(a.header("X-Content-Type-Options"), nullptr);
  EXPECT_EQ(*a.header("X-Content-Type-Options"), "nosniff");
  ASSERT_NE(a.header("Content-Security-Policy"), nullptr);
  EXPECT_NE(a.header("Content-Security-Policy")->find("sandbox"), std::string::npos);
}

// The links have allowed names but targets outside the roots, so the name alone must not decide.
// "media-lain" begins with the text "media", which a plain prefix comparison would let through.
TEST_F(AssetProtocol, RefusesEverythingOutsideTheScope) {
  fs::create_symlink(data / "pos.db", data / "media" / "db-link.png");
  fs::create_symlink(data / "backups", data / "media" / "cadangan");
  fs::create_directories(data / "media-lain");
  test::write_file(data / "media-lain" / "x.png", kPng);
  for (const fs::path& p :
       {data / "pos.db", data / "backups" / "auto.zip", data / "media" / ".." / "pos.db",
        data / "media" / "db-link.png", data / "media" / "cadangan" / "auto.zip", data / "media-lain" / "x.png",
        data / "media", fs::path("/etc/passwd"), fs::path("media/produk/kopi susu.png")}) {
    SCOPED_TRACE(p.string());
    HttpAnswer a = get(p);
    EXPECT_EQ(a.status, 403);
    EXPECT_TRUE(body(a).empty());
    EXPECT_NE(a.header("X-Content-Type-Options"), nullptr);
  }
  // Calls the server directly, since get() would turn the "%" into "%25" and the broken escape
  // would never arrive.
  EXPECT_EQ(serve_local_file(scope, "%2Fetc%ZZpasswd", std::nullopt).status, 403);
}

// The last request passes two links, Gambar to Pictures and logo.png to media/produk, and still
// ends inside a root.
TEST_F(AssetProtocol, FollowsSymlinksThatStayInsideTheScope) {
  fs::create_symlink(data / "media" / "produk" / "kopi susu.png", pictures / "logo.png");
  fs::path linked_root = dir / "home" / "Gambar";
  fs::create_directory_symlink(pictures, linked_root);
  scope.roots.push_back(linked_root);
  EXPECT_EQ(get(pictures / "logo.png").status, 200);
  EXPECT_EQ(get(linked_root / "logo.png").status, 200);
}

TEST_F(AssetProtocol, AnswersMissingFilesAndFoldersWithNotFound) {
  EXPECT_EQ(get(data / "media" / "produk" / "hilang.png").status, 404);
  EXPECT_EQ(get(data / "media" / "produk").status, 404);
  EXPECT_EQ(get(data / "media" / "tidak-ada" / "x.png").status, 404);
}

// Mode 0 does not stop root, so the check means nothing under that account.
TEST_F(AssetProtocol, RefusesAFileTheSystemWillNotLetItRead) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  fs::path secret = pictures / "rahasia.png";
  test::write_file(secret, kPng);
  fs::permissions(secret, fs::perms::none);
  EXPECT_EQ(get(secret).status, 403);
}

TEST_F(AssetProtocol, NeverServesAPageOrScriptFromALocalFile) {
  for (const char* name : {"halaman.html", "skrip.js", "catatan.txt", "tanpa-ekstensi"}) {
    test::write_file(pictures / name, "<html><script>alert(1)</script></html>");
    HttpAnswer a = get(pictures / name);
    EXPECT_EQ(a.status, 200) << name;
    EXPECT_EQ(a.content_type, "application/octet-stream") << name;
  }
  test::write_file(pictures / "ikon.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>");
  HttpAnswer svg = get(pictures / "ikon.svg");
  EXPECT_EQ(svg.content_type, "image/svg+xml");
  EXPECT_NE(svg.header("Content-Security-Policy")->find("sandbox"), std::string::npos);
}

TEST_F(AssetProtocol, AnswersRanges) {
  const fs::path photo = data / "media" / "produk" / "kopi susu.png";  // 18 bytes
  HttpAnswer one = get(photo, "bytes=8-11");
  EXPECT_EQ(one.status, 206);
  EXPECT_EQ(body(one), "0123");
  EXPECT_EQ(*one.header("Content-Range"), "bytes 8-11/18");
  EXPECT_EQ(one.content_type, "image/png");

  // A suffix range counts from the end: 18 - 3 = 15, the same bytes as "15-".
  EXPECT_EQ(body(get(photo, "bytes=-3")), "789");
  EXPECT_EQ(body(get(photo, "bytes=15-")), "789");
  EXPECT_EQ(*get(photo, "bytes=10-99").header("Content-Range"), "bytes 10-17/18");

  HttpAnswer many = get(photo, "bytes=8-9, 16-17");
  EXPECT_EQ(many.status, 206);
  ASSERT_TRUE(many.content_type.starts_with("multipart/byteranges; boundary="));
  // The server picks the boundary, so the expected body is built from the one it announced.
  std::string b = many.content_type.substr(many.content_type.find('=') + 1);
  EXPECT_EQ(body(many), "--" + b + "\r\nContent-Type: image/png\r\nContent-Range: bytes 8-9/18\r\n\r\n01\r\n--" + b +
                            "\r\nContent-Type: image/png\r\nContent-Range: bytes 16-17/18\r\n\r\n89\r\n--" + b +
                            "--\r\n");

  // The last offset is 17, so a range starting at 18 has nothing to send; a malformed header,
  // below, is ignored and gets the whole file.
  HttpAnswer beyond = get(photo, "bytes=18-20");
  EXPECT_EQ(beyond.status, 416);
  EXPECT_EQ(*beyond.header("Content-Range"), "bytes */18");
  for (std::string_view bad : {"items=0-1", "bytes=5-2", "bytes=a-b", "bytes="}) {
    HttpAnswer whole = get(photo, bad);
    EXPECT_EQ(whole.status, 200) << bad;
    EXPECT_EQ(body(whole), kPng) << bad;
  }
}

TEST_F(AssetProtocol, BoundsAndMergesRanges) {
  const fs::path photo = data / "media" / "produk" / "kopi susu.png";  // 18 bytes
  // The two ranges overlap at 10-11 and become 8-13, six bytes in a plain answer without
  // multipart.
  HttpAnswer merged = get(photo, "bytes=8-11, 10-13");
  EXPECT_EQ(merged.status, 206);
  EXPECT_EQ(*merged.header("Content-Range"), "bytes 8-13/18");
  EXPECT_EQ(body(merged), "012345");
  // Seventeen one-byte ranges, 0-0 to 16-16. Together they miss byte 17, so the whole-file answer
  // comes from their number, not their coverage; the other two cases do cover all 18 bytes.
  std::string seventeen = "bytes=0-0";
  for (int i = 1; i < 17; ++i) seventeen += "," + std::to_string(i) + "-" + std::to_string(i);
  for (const std::string& whole : {seventeen, std::string("bytes=0-17, 0-17"), std::string("bytes=-18, 1-")}) {
    HttpAnswer a = get(photo, whole);
    EXPECT_EQ(a.status, 200) << whole;
    EXPECT_EQ(body(a), kPng) << whole;
  }
}

TEST_F(AssetProtocol, ServesOnlyRegularFilesAndNeverWaitsForAPipe) {
  // Opening a pipe for reading normally blocks until a writer comes, and none does here, so a
  // server that simply opened it would hang the test.
  ASSERT_EQ(mkfifo((pictures / "pipa.png").c_str(), 0600), 0);
  EXPECT_EQ(get(pictures / "pipa.png").status, 404);
}

TEST_F(AssetProtocol, KeepsTheProgramsOwnFilesPrivateEvenInsideAUserFolder) {
  // The home folder as the desktop; the data folder and the logs below it.
  const fs::path home = dir / "home";
  const fs::path logs = home / ".local" / "state" / "logs";
  fs::create_directories(logs);
  test::write_file(logs / "app.log", "log");
  test::write_file(home / ".profile", "x");
  fs::create_directories(home / "data-toko" / "media");
  test::write_file(home / "data-toko" / "pos.db", "x");
  test::write_file(home / "data-toko" / "media" / "logo.png", kPng);
  test::write_file(pictures / ".tersembunyi" / "foto.png", kPng);
  // The home root covers every path below, yet the private folders and dot names stay refused. The
  // media root lies inside a private folder and is still served, so the order of these checks
  // matters.
  scope.roots = {home / "data-toko" / "media", pictures, home};
  scope.private_dirs = {home / "data-toko", logs};
  for (const fs::path& p :
       {logs / "app.log", home / ".profile", home / "data-toko" / "pos.db", pictures / ".tersembunyi" / "foto.png"}) {
    EXPECT_EQ(get(p).status, 403) << p;
  }
  EXPECT_EQ(get(home / "data-toko" / "media" / "logo.png").status, 200);
  EXPECT_EQ(get(pictures / "foto-lain.png").status, 404);
}

TEST(AssetScopeTest, CoversMediaAndTheFourUserFolders) {
  test::TempDir dir;
  AssetScope scope = asset_scope_for(AppHandle{dir / "data"});
  // Guards front() against an empty list. The number of roots is only bounded, one for media and
  // up to four user folders.
  ASSERT_GE(scope.roots.size(), 1u);
  EXPECT_EQ(scope.roots.front(), dir / "data" / "media");
  EXPECT_LE(scope.roots.size(), 5u);
  EXPECT_EQ(scope.private_dirs, (std::vector<fs::path>{dir / "data", dir / "data" / "logs"}));
  EXPECT_EQ(scope.app.data_dir_override, dir / "data");
}

}  // namespace
}  // namespace orven::host
