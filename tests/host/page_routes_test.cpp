/*
 * Starts a real bridge on a free port and checks over loopback HTTP how pages, ranges of local
 * files, missing secrets and event streams are answered. The fixture sets up the media folder and
 * the routes before a second thread listens. Ordinary requests carry the secret through one
 * helper; stream tests use raw sockets, because they depend on when a connection closes. Routes
 * and tests share the event hub.
 */
#include "host/page_routes.h"

#include <brotli/decode.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cctype>
#include <thread>

#include "host/bridge.h"
#include "host/config.h"
#include "test_support/program.h"
#include "test_support/raw_http.h"
#include "test_support/temp_dir.h"

namespace orven::host {
namespace {

// `size` goes in as the 1 MiB capacity and comes back as the decoded length. Larger or malformed
// input gives a marker text, so the comparison fails readably.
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
  // An origin contains the port, so the bind precedes the content policy; the routes are in place
  // before the server thread starts.
  PageRoutesTest() : bridge_(make_launch_secret()) {
    EXPECT_TRUE(bridge_.bind(test::free_port()));
    std::filesystem::create_directories(dir_ / "media");
    test::write_file(dir_ / "media" / "foto.png", std::string("\x89PNG\r\n\x1a\n", 8) + "0123456789");
    routes_ = std::make_unique<PageRoutes>(PageRoutes{embedded_assets(), AssetScope{{dir_ / "media"}}, events_,
                                                      content_security_policy(bridge_.origin())});
    add_page_routes(bridge_, *routes_);
    server_ = std::thread([this] { bridge_.listen(); });
  }
  // Waiting until the bridge runs keeps a very short test from stopping it before its thread
  // listens. The join ends that thread while the members it uses still exist.
  ~PageRoutesTest() override {
    while (!bridge_.running()) std::this_thread::yield();
    events_.close_all();
    bridge_.stop();
    server_.join();
  }
  httplib::Result get(const std::string& path, httplib::Headers headers = {}) {
    httplib::Client c("127.0.0.1", bridge_.port());
    // Leaves the body as sent, so a test can check its encoding and unpack it.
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
  // The file is an 8-byte signature plus ten digits, 18 bytes. Range ends are inclusive, so 8-9
  // covers the first two digits.
  auto part = get("/asset/" + test::percent_encode(path), {{"Range", "bytes=8-9"}});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->status, 206);
  EXPECT_EQ(part->body, "01");
  EXPECT_EQ(part->get_header_value("Content-Range"), "bytes 8-9/18");
  // pos.db lies beside the allowed media folder and is never created here, yet the answer is 403,
  // not 404.
  auto outside = get("/asset/" + test::percent_encode((dir_ / "pos.db").string()));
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

TEST_F(PageRoutesTest, ManyOverlappingRangesNeverSendMoreThanTheFile) {
  const std::string big(1 << 20, 'x');
  test::write_file(dir_ / "media" / "besar.bin", big);
  const std::string path = "/asset/" + test::percent_encode((dir_ / "media" / "besar.bin").string());
  // The whole file plus 299 tails, each starting one byte later: sent separately they would total
  // 314527950 bytes.
  std::string many = "bytes=0-1048575";
  for (int i = 1; i < 300; ++i) many += "," + std::to_string(i) + "-1048575";
  auto whole = get(path, {{"Range", many}});
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->status, 200);
  EXPECT_EQ(whole->body.size(), big.size());
  // These two overlap, so they are joined into one part of 150 bytes.
  auto merged = get(path, {{"Range", "bytes=0-99,50-149"}});
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->status, 206);
  EXPECT_EQ(merged->get_header_value("Content-Range"), "bytes 0-149/1048576");
  EXPECT_EQ(merged->body, big.substr(0, 150));
}

// The client id that the hello frame of a stream names.
std::string hello_client(const std::string& frames) {
  auto at = frames.find("\"client\":\"");
  return at == std::string::npos ? std::string() : frames.substr(at + 10, 32);
}

TEST_F(PageRoutesTest, APageThatGoesAwayIsNoticedAtOnce) {
  test::RawConnection page(bridge_.port());
  page.send(test::request_head("GET", "/events?label=main", bridge_.port(),
                               std::string(kTokenHeader) + ": " + bridge_.secret() + "\r\n"));
  std::string client = hello_client(page.read_until("\n\n", std::chrono::seconds(30)));
  ASSERT_TRUE(events_.connected(client));
  page.close();
  // Well before a keep-alive comment would find the connection gone.
  for (int i = 0; i < 250 && events_.connected(client); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(events_.connected(client));
}

TEST_F(PageRoutesTest, AStreamOpenedWhileTheServerStopsEndsAtOnce) {
  const std::string token = std::string(kTokenHeader) + ": " + bridge_.secret() + "\r\n";
  test::RawConnection early(bridge_.port());
  early.send(test::request_head("GET", "/events", bridge_.port(), token));
  // Reading the first frame makes sure the stream is open before the hub closes it.
  early.read_until("\n\n", std::chrono::seconds(30));
  events_.close_all();
  EXPECT_TRUE(early.closed_by_peer(std::chrono::seconds(5)));
  // The hub stays closed: a stream opened after `close_all` is ended too.
  test::RawConnection late(bridge_.port());
  late.send(test::request_head("GET", "/events", bridge_.port(), token));
  EXPECT_TRUE(late.closed_by_peer(std::chrono::seconds(5)));
}

}  // namespace
}  // namespace orven::host
