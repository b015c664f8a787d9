/*
 * Checks how embedded web files are looked up, chosen for a request path, typed, compressed and
 * given a content security policy. Most tests build a small table of Brotli-packed files, ask for
 * a path and compare the answer's body and headers with the unpacked source text. A fixed base
 * policy goes in with each request, so the hashes added to it can be read off exactly. One test
 * walks the table really built into the program and recomputes a script hash from the page's own
 * bytes, and the last pins the full policy text.
 */
#include "host/assets.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <deque>
#include <vector>

#include "host/config.h"

namespace orven::host {
namespace {

std::string brotli(const std::string& bytes) {
  // The size passed in is the buffer's capacity; the encoder overwrites it with the bytes written,
  // and the resize below cuts off the unused tail.
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 64, '\0');
  std::size_t size = out.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                        reinterpret_cast<const uint8_t*>(bytes.data()), &size, reinterpret_cast<uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

std::string sha256_source(const std::string& text) {
  unsigned char digest[32];
  unsigned int len = 0;
  EVP_Digest(text.data(), text.size(), digest, &len, EVP_sha256(), nullptr);
  // 32 bytes encode to 44 base64 characters plus a terminating NUL, so 64 is enough; n counts the
  // 44 without the NUL.
  unsigned char b64[64];
  int n = EVP_EncodeBlock(b64, digest, 32);
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64), static_cast<std::size_t>(n)) + "'";
}

const std::string kIndex = "<!DOCTYPE html><html><head><script>var a=1</script></head><body></body></html>";
const std::string kAbout = "<html><body>tentang</body></html>";
const std::string kDocsIndex = "<!doctype html><p>docs</p>";
const std::string kScript = "export const x = 1;\n";
// The length 6 is given because the literal holds NUL bytes: built from a plain C string it would
// end at the first one and be empty.
const std::string kIco = std::string("\x00\x00\x01\x00\x01\x00", 6) + "rest";
const std::string kFont = "wOF2....";

// A small table shaped like the generated one.
class PageTable {
 public:
  PageTable() {
    add("/about.html", kAbout);
    add("/assets/index-0a1b2c3d.css", "body{}");
    add("/assets/kasir-0751ecdc.js", kScript);
    add("/assets/public-sans-9f8e7d6c.woff2", kFont);
    add("/docs/index.html", kDocsIndex);
    add("/favicon.ico", kIco);
    add("/index.html", kIndex);
    add("/notes.txt", "just text");
    // Built after the last add, when files_ has stopped growing and reallocating.
    table_ = AssetTable{files_, global_, pages_};
  }
  const AssetTable& table() const { return table_; }

 private:
  void add(std::string key, const std::string& bytes) {
    keys_.push_back(std::move(key));
    packed_.push_back(brotli(bytes));
    // The entry points into the string stored in packed_, not into a temporary, so the bytes live
    // as long as this object.
    const std::string& p = packed_.back();
    files_.push_back({keys_.back(), reinterpret_cast<const unsigned char*>(p.data()), p.size()});
  }
  // Deques, because adding at the end leaves earlier elements where they are. In a vector, growth
  // would move the strings, and a short one keeps its characters inside itself, so pointers
  // already taken would dangle.
  std::deque<std::string> keys_;
  std::deque<std::string> packed_;
  std::vector<EmbeddedAsset> files_;
  std::vector<std::string_view> global_{"'sha256-AAAA'", "'sha256-BBBB'"};
  // Must stay declared before pages_, whose initializer uses it.
  std::vector<std::string_view> index_hashes_{"'sha256-INDEX'"};
  std::vector<PageScriptHashes> pages_{{"/index.html", index_hashes_}};
  AssetTable table_;
};

// script-src stands in the middle, so a hash added at the wrong place, such as the end of the
// policy, shows up in the comparison.
constexpr std::string_view kBase =
    "default-src 'self'; script-src 'self'; connect-src 'self' ipc: http://127.0.0.1:1430";

TEST(Assets, LookupDecompressesTheWholeFileAndMatchesKeysExactly) {
  PageTable t;
  EXPECT_EQ(asset_get(t.table(), "/index.html"), kIndex);
  EXPECT_EQ(asset_get(t.table(), "/favicon.ico"), kIco);
  // Keys match by exact case and with their leading slash.
  EXPECT_FALSE(asset_get(t.table(), "/INDEX.html"));
  EXPECT_FALSE(asset_get(t.table(), "index.html"));
}

TEST(Assets, EntryDocumentAnswersTheRootDeepRoutesAndTrailingSlashes) {
  PageTable t;
  // The table's global hashes come first, then those of the page itself, all inside script-src;
  // the directives around it stay unchanged.
  const std::string expected_policy =
      "default-src 'self'; script-src 'self' 'sha256-AAAA' 'sha256-BBBB' 'sha256-INDEX'; connect-src 'self' ipc: "
      "http://127.0.0.1:1430";
  // None of these paths names a file in the table, not even the .js one, so each gets the entry
  // document with status 200 rather than a 404.
  for (std::string_view path : {"/", "", "/login", "/login/", "/settings/backup", "/customer-display",
                                "/master/produk/edit/12", "/assets/missing-00000000.js"}) {
    SCOPED_TRACE(path);
    HttpAnswer a = serve_page(t.table(), path, "", kBase);
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, kIndex);
    EXPECT_EQ(a.content_type, "text/html");
    ASSERT_NE(a.header("Content-Security-Policy"), nullptr);
    // Asked for in lower case here and in mixed case above: header names are found regardless of
    // case.
    EXPECT_EQ(*a.header("content-security-policy"), expected_policy);
  }
}

TEST(Assets, FallsBackToTheHtmlFileAndTheFolderIndexBeforeTheEntryDocument) {
  PageTable t;
  // No key is "/about", so "/about.html" answers. That page has no entry of its own in pages_, and
  // its policy carries just the two global hashes.
  HttpAnswer about = serve_page(t.table(), "/about", "", kBase);
  EXPECT_EQ(about.body, kAbout);
  EXPECT_EQ(*about.header("Content-Security-Policy"),
            "default-src 'self'; script-src 'self' 'sha256-AAAA' 'sha256-BBBB'; connect-src 'self' ipc: "
            "http://127.0.0.1:1430");
  EXPECT_EQ(serve_page(t.table(), "/docs/", "", kBase).body, kDocsIndex);
  // %6F is the letter o: the path is decoded to "/about" before the lookup.
  EXPECT_EQ(serve_page(t.table(), "/ab%6Fut", "", kBase).body, kAbout);
}

// The text file is answered as text/html and still has no policy, so that content type alone does
// not bring one.
TEST(Assets, FilesOtherThanPagesCarryNoPolicyAndTheirOwnContentType) {
  PageTable t;
  struct Case {
    std::string_view path;
    std::string_view type;
  };
  for (const Case& c :
       {Case{"/assets/kasir-0751ecdc.js", "text/javascript"}, Case{"/assets/index-0a1b2c3d.css", "text/css"},
        Case{"/favicon.ico", "image/vnd.microsoft.icon"}, Case{"/assets/public-sans-9f8e7d6c.woff2", "font/woff2"},
        Case{"/notes.txt", "text/html"}}) {
    SCOPED_TRACE(c.path);
    HttpAnswer a = serve_page(t.table(), c.path, "gzip, deflate", kBase);
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.content_type, c.type);
    EXPECT_EQ(a.header("Content-Security-Policy"), nullptr);
  }
  // With no accepted encodings named, the body is the unpacked text.
  EXPECT_EQ(serve_page(t.table(), "/assets/kasir-0751ecdc.js", "", kBase).body, kScript);
}

TEST(Assets, SendsTheStoredStreamWhenTheBrowserAcceptsBrotli) {
  PageTable t;
  HttpAnswer a = serve_page(t.table(), "/assets/kasir-0751ecdc.js", "gzip, deflate, br", kBase);
  ASSERT_NE(a.header("Content-Encoding"), nullptr);
  EXPECT_EQ(*a.header("Content-Encoding"), "br");
  // The table was packed by the same function with the same settings, so equal bytes mean the
  // stored stream was passed on as it is.
  EXPECT_EQ(a.body, brotli(kScript));
  EXPECT_EQ(a.content_type, "text/javascript");
  // No file matches "/kasir", so this is the entry document, which keeps its policy when sent
  // compressed too.
  HttpAnswer page = serve_page(t.table(), "/kasir", "br", kBase);
  EXPECT_EQ(page.content_type, "text/html");
  EXPECT_NE(page.header("Content-Security-Policy"), nullptr);
}

TEST(Assets, ContentTypeComesFromSignaturesExceptForSvgThenFromTheExtension) {
  struct Case {
    std::string_view path;
    std::string head;
    std::string_view type;
  };
  // The head is a std::string so that the WebP case can hold NUL bytes: 4 + 4 + 8 = 16. An HTML
  // start outweighs the .js extension, even after spaces, but not .svg. An unknown extension gives
  // text/html, while no extension at all gives application/octet-stream. "<bdi>" is not taken for
  // the tag "<b>", because the name must end right after the b.
  const std::vector<Case> cases = {
      {"/x.bin", "\x89PNG\r\n\x1a\nrest", "image/png"},
      {"/x", "\xFF\xD8\xFF\xE0", "image/jpeg"},
      {"/hero.webp", std::string("RIFF\x10\x00\x00\x00WEBPVP8 ", 16), "image/webp"},
      {"/f.woff", "wOFFxxxx", "font/woff"},
      {"/index.js", "  <!DOCTYPE html><html>", "text/html"},
      {"/a.svg", "<html><body>", "image/svg+xml"},
      {"/a.js", "export{}", "text/javascript"},
      {"/a.json", "{}", "application/json"},
      {"/README", "plain", "application/octet-stream"},
      {"/a.map", "{}", "text/html"},
      {"/a.css", "<bdi>", "text/css"},
      {"/a.css", "<b> bold", "text/html"},
      {"/a.css", "<b>", "text/html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.head);
    EXPECT_EQ(page_content_type(c.path, c.head), c.type);
  }
}

TEST(Assets, TheEmbeddedPageCarriesItsInlineScriptHashAndEveryModuleHash) {
  const AssetTable& table = embedded_assets();
  auto index = asset_get(table, "/index.html");
  ASSERT_TRUE(index);
  // Strictly rising keys also rule out duplicates. Starting at 1 and looking back avoids computing
  // size() - 1, which would wrap around on an empty table.
  for (std::size_t i = 1; i < table.files.size(); ++i) EXPECT_LT(table.files[i - 1].key, table.files[i].key);
  std::size_t modules = 0;
  // Adds 1 for each key ending in .js; the table must hold exactly one global hash per such file.
  for (const EmbeddedAsset& f : table.files) modules += f.key.ends_with(".js");
  EXPECT_EQ(table.global_script_hashes.size(), modules);
  for (std::size_t i = 1; i < table.global_script_hashes.size(); ++i)
    EXPECT_LT(table.global_script_hashes[i - 1], table.global_script_hashes[i]);
  // 53 = 8 for the opening quote and "sha256-", 44 of base64, 1 for the closing quote.
  for (std::string_view h : table.global_script_hashes) EXPECT_EQ(h.size(), 53u);

  // The inline script of the entry document, if the build has one, is admitted by its exact hash.
  auto open = index->find("<script>");
  if (open == std::string::npos) GTEST_SKIP() << "the embedded page has no inline script";
  // "<script>" is 8 characters long. Just the bare tag is searched for, so a script tag with
  // attributes is not taken for the inline one.
  auto body_start = open + 8;
  std::string script = index->substr(body_start, index->find("</script>", body_start) - body_start);
  std::string policy = policy_for_page(table, "/index.html", content_security_policy("http://127.0.0.1:1430"));
  // The hash covers every byte between the tags, whitespace included, so a page changed after its
  // hash was made fails here.
  EXPECT_NE(policy.find(sha256_source(script)), std::string::npos) << policy;
}

TEST(Config, PolicyListsTheSevenDirectivesInOrderWithTheBridgeOrigin) {
  // The whole text is compared, so order and spacing count. The origin passed in appears under
  // img-src and connect-src.
  EXPECT_EQ(content_security_policy("http://127.0.0.1:1430"),
            "default-src 'self'; img-src 'self' asset: http://127.0.0.1:1430 data: blob:; style-src 'self' "
            "'unsafe-inline'; font-src 'self' data:; script-src 'self'; worker-src 'self' blob:; connect-src 'self' "
            "ipc: http://127.0.0.1:1430");
}

}  // namespace
}  // namespace orven::host
