#include "host/page_routes.h"

#include <brotli/decode.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cctype>
#include <thread>

#include "host/bridge.h"
#include "host/config.h"
#include "support/program.h"
#include "support/temp_dir.h"

namespace orven::host {
namespace {

std::string encode(const std::string& path) {
  std::string out;
  for (unsigned char ch : path) {
    if (std::isalnum(ch))
      out += static_cast<char>(ch);
    else
      out += fmt::format("%{:02X}", ch);
  }
  return out;
}

std::string unbrotli(const std::string& packed) {
  std::string out(1 << 20, '\0');
  std::size_t size = out.size();
  if (BrotliDecoderDecompress(packed.size(), reinterpret_cast<const uint8_t*>(packed.data()), &size,
                              reinterpret_cast<uint8_t*>(out.data())) != BROTLI_DECODER_RESULT_SUCCESS)
    return "(not brotli)";
  out.resize(size);
  return out;
}

// The page routes on a real bridge in this process, spoken to over HTTP.
class PageRoutesTest : public ::testing::Test {
 protected:
  PageRoutesTest() : bridge_(make_launch_secret()) {
    EXPECT_TRUE(bridge_.bind(test::free_port()));
    std::filesystem::create_directories(dir_ / "media");
    test::write_file(dir_ / "media" / "foto.png", std::string("\x89PNG\r\n\x1a\n", 8) + "0123456789");
    routes_ = std::make_unique<PageRoutes>(PageRoutes{embedded_assets(), AssetScope{{dir_ / "media"}}, events_,
                                                      content_security_policy(bridge_.origin())});
    add_page_routes(bridge_.server(), *routes_);
    server_ = std::thread([this] { bridge_.listen(); });
  }
  ~PageRoutesTest() override {
    while (!bridge_.server().is_running()) std::this_thread::yield();
    events_.close_all();
    bridge_.stop();
    server_.join();
  }
  httplib::Result get(const std::string& path, httplib::Headers headers = {}) {
    httplib::Client c("127.0.0.1", bridge_.port());
    c.set_decompress(false);
    headers.emplace(kTokenHeader, bridge_.secret());
    return c.Get(path.c_str(), headers);
  }

  test::TempDir dir_;
  Bridge bridge_;
  EventHub events_;
  std::unique_ptr<PageRoutes> routes_;
  std::thread server_;
};

TEST_F(PageRoutesTest, SendsTheEntryDocumentCompressedOnceWithItsPolicy) {
  auto plain = get("/penjualan/kasir", {{"Accept-Encoding", "identity"}});
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->status, 200);
  EXPECT_EQ(plain->body, *asset_get(embedded_assets(), "/index.html"));
  EXPECT_TRUE(plain->get_header_value("Content-Security-Policy")
                  .starts_with("default-src 'self'; img-src 'self' asset: " + bridge_.origin()));
  auto packed = get("/penjualan/kasir", {{"Accept-Encoding", "gzip, br"}});
  ASSERT_TRUE(packed);
  EXPECT_EQ(packed->get_header_value("Content-Encoding"), "br");
  EXPECT_EQ(unbrotli(packed->body), plain->body);
}

TEST_F(PageRoutesTest, AnswersALocalFileRangeOnce) {
  auto path = (dir_ / "media" / "foto.png").string();
  auto part = get("/asset/" + encode(path), {{"Range", "bytes=8-9"}});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->status, 206);
  EXPECT_EQ(part->body, "01");
  EXPECT_EQ(part->get_header_value("Content-Range"), "bytes 8-9/18");
  auto outside = get("/asset/" + encode((dir_ / "pos.db").string()));
  ASSERT_TRUE(outside);
  EXPECT_EQ(outside->status, 403);
}

TEST_F(PageRoutesTest, RefusesEveryRouteWithoutTheSecret) {
  httplib::Client c("127.0.0.1", bridge_.port());
  for (const char* path : {"/", "/events", "/asset/%2Fetc%2Fpasswd"}) {
    auto res = c.Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 403) << path;
  }
}

}  // namespace
}  // namespace orven::host
