/*
 * Runs the updater against a real HTTP server on loopback, with releases signed by keys made on
 * the spot. The server hands out a release description and the bytes it points to, and the updater
 * takes them through check, download and install onto a small program file in a temporary folder.
 * A check that finds a release answers an rid, which the later steps need. Nothing may be
 * installed before its signature is verified, and a newer check or a failed install makes an
 * earlier rid worthless.
 */
#include "host/updater.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <thread>

#include "test_support/temp_dir.h"

namespace orven::host {
namespace {

std::string b64(std::string_view bytes) {
  // EVP_EncodeBlock writes four characters for every three bytes begun, plus a terminating NUL
  // that its return value leaves out. 42 bytes need 4 * 14 + 1 = 57 characters of room; the resize
  // to 56 then drops the NUL.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// A release-signing key pair made for the test, writing minisign's file formats.
class Signer {
 public:
  Signer() {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(ctx);
    EVP_PKEY_keygen(ctx, &key_);
    EVP_PKEY_CTX_free(ctx);
  }
  ~Signer() { EVP_PKEY_free(key_); }

  // The configured form: base64 of the public-key file.
  std::string pubkey() const {
    unsigned char pk[32];
    std::size_t len = sizeof pk;
    EVP_PKEY_get_raw_public_key(key_, pk, &len);
    // The raw key is 42 bytes: the two-letter algorithm mark, the eight-byte key id and the
    // 32-byte Ed25519 key. It is encoded once as a line of the file, and the whole file is encoded
    // again for the configuration.
    std::string raw = "Ed" + key_id_ + std::string(reinterpret_cast<char*>(pk), 32);
    return b64("untrusted comment: minisign public key\n" + b64(raw) + "\n");
  }

  // The signature file of `data`; `prehashed` signs its BLAKE2b-512 digest.
  std::string signature_file(std::string_view data, bool prehashed = true,
                             std::string trusted = "timestamp:1700000000\tfile:orven-pos") const {
    std::string message(data);
    // The prehashed form signs the 64-byte digest in place of the data and is marked "ED"; the
    // plain form signs the data itself and is marked "Ed". The mark has to agree with what was
    // signed, or a verifier checks the wrong message.
    if (prehashed) {
      unsigned char d[64];
      unsigned int n = 0;
      EVP_Digest(data.data(), data.size(), d, &n, EVP_blake2b512(), nullptr);
      message.assign(reinterpret_cast<char*>(d), n);
    }
    std::string sig = sign(message);
    // The second signature covers the 64 raw bytes of the first followed by the trusted comment's
    // text, without its "trusted comment: " prefix. This ties the comment to this one signature.
    std::string global = sign(sig + trusted);
    return "untrusted comment: signature from minisign secret key\n" + b64((prehashed ? "ED" : "Ed") + key_id_ + sig) +
           "\ntrusted comment: " + trusted + "\n" + b64(global) + "\n";
  }

 private:
  std::string sign(std::string_view message) const {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // Ed25519 takes no separate digest, so that argument stays null, and it signs in one
    // EVP_DigestSign call rather than in updates.
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_);
    unsigned char sig[64];
    std::size_t len = sizeof sig;
    EVP_DigestSign(ctx, sig, &len, reinterpret_cast<const unsigned char*>(message.data()), message.size());
    EVP_MD_CTX_free(ctx);
    return std::string(reinterpret_cast<char*>(sig), len);
  }

  EVP_PKEY* key_ = nullptr;
  // The same id for every Signer, so a file signed by another one names the expected key and has
  // to be refused for its signature alone.
  std::string key_id_ = "\x01\x02\x03\x04\x05\x06\x07\x08";
};

TEST(Minisign, AcceptsBothSignatureFormsAndRefusesAnyChange) {
  Signer signer;
  auto key = parse_minisign_public_key(signer.pubkey());
  ASSERT_TRUE(key) << key.error();
  const std::string data = "isi program baru";
  EXPECT_TRUE(verify_minisign(*key, data, signer.signature_file(data, true)));
  EXPECT_TRUE(verify_minisign(*key, data, signer.signature_file(data, false)));

  EXPECT_EQ(verify_minisign(*key, "isi program baru!", signer.signature_file(data)).error(),
            "Tanda tangan rilis tidak valid");
  std::string sig = signer.signature_file(data);
  std::string forged_comment = sig;
  // One letter of the trusted comment changes, nothing else. The signature over the data still
  // fits, so the refusal has to come from the second signature.
  forged_comment.replace(forged_comment.find("timestamp"), 9, "Timestamp");
  EXPECT_FALSE(verify_minisign(*key, data, forged_comment));
  EXPECT_FALSE(verify_minisign(*key, data, "untrusted comment: x\nAAAA\n"));

  Signer other;
  EXPECT_FALSE(verify_minisign(*key, data, other.signature_file(data)));
  EXPECT_FALSE(parse_minisign_public_key("bm90IGEga2V5"));
}

TEST(Updater, ComparesVersionsNumerically) {
  EXPECT_EQ(compare_versions("0.10.5", "0.10.5"), 0);
  EXPECT_EQ(compare_versions("0.10.6", "0.10.5"), 1);
  // As text "9" sorts after "10"; as numbers 9 is less than 10, so 0.9.9 is the older version.
  EXPECT_EQ(compare_versions("0.9.9", "0.10.0"), -1);
  EXPECT_EQ(compare_versions("v1.0.0", "0.10.5"), 1);
  EXPECT_EQ(compare_versions("1.0", "0.10.5"), std::nullopt);
  EXPECT_EQ(compare_versions("1.0.x", "0.10.5"), std::nullopt);
}

// A loopback update server with one release of the given bytes.
class UpdateServer {
 public:
  UpdateServer() {
    // The handlers run on the server's threads and read the public fields at the moment of the
    // request, so a test can alter the release between two checks. They take no lock: set the
    // fields while no request is under way.
    server_.Get(R"(/api/app-update/linux-offline/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      asked_version = req.matches[1];
      if (description.empty()) {
        res.status = 204;
        return;
      }
      res.set_content(description, "application/json");
    });
    server_.Get("/download/orven-pos", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(release_bytes, "application/octet-stream");
    });
    server_.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      res.set_content("{}", "application/json");
    });
    // Binding comes before the thread starts, so the port the system picked is known when
    // listening begins. The constructor then waits until the server runs; a test could otherwise
    // send its request or stop the server too early.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~UpdateServer() {
    server_.stop();
    thread_.join();
  }
  std::string url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }
  // The updater puts its own version in place of {{current_version}}; the route's capture group
  // stores it in asked_version.
  std::string endpoint() const { return url("/api/app-update/linux-offline/{{current_version}}"); }

  std::string description;
  std::string release_bytes;
  std::string asked_version;

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

class UpdaterFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    exe = dir / "orven-pos";
    test::write_file(exe, "program lama");
    ::chmod(exe.c_str(), 0755);
  }
  Updater updater() { return Updater({server.endpoint(), signer.pubkey(), "0.10.5", exe}); }
  std::string describe(std::string_view version, const std::string& signature) {
    return Json{{"version", version},
                {"notes", "Perbaikan struk"},
                {"pub_date", "2026-12-01T00:00:00Z"},
                {"url", server.url("/download/orven-pos")},
                {"signature", b64(signature)}}
        .dump();
  }

  test::TempDir dir;
  std::filesystem::path exe;
  Signer signer;
  UpdateServer server;
};

TEST_F(UpdaterFixture, InstallsASignedReleaseReportingProgressInOrder) {
  server.release_bytes = std::string(1000, 'x');
  server.description = describe("0.10.6", signer.signature_file(server.release_bytes));
  Updater u = updater();
  auto found = u.check(std::chrono::milliseconds(8000));
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(server.asked_version, "0.10.5");
  EXPECT_EQ((*found)["version"], "0.10.6");
  EXPECT_EQ((*found)["currentVersion"], "0.10.5");
  EXPECT_EQ((*found)["body"], "Perbaikan struk");

  std::vector<Json> events;
  auto installed =
      u.download_and_install((*found)["rid"].get<std::uint64_t>(), [&](const Json& e) { events.push_back(e); });
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(test::read_file(exe), server.release_bytes);
  struct stat st {};
  ::stat(exe.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0755u);

  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front(), (Json{{"event", "Started"}, {"data", {{"contentLength", 1000}}}}));
  EXPECT_EQ(events.back(), (Json{{"event", "Finished"}}));
  std::size_t received = 0;
  // The first and last events are Started and Finished; what lies between must be Progress, and
  // the chunk lengths must add up to the 1000 bytes announced.
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i]["event"], "Progress");
    received += events[i]["data"]["chunkLength"].get<std::size_t>();
  }
  EXPECT_EQ(received, 1000u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no temporary file is left";
}

TEST_F(UpdaterFixture, RefusesATamperedReleaseAndLeavesTheProgramAlone) {
  server.release_bytes = "program baru";
  // Both texts are 12 bytes long, so the length gives nothing away and the signature has to catch
  // the swap. The check still succeeds; the mismatch shows up at the download.
  server.description = describe("0.10.6", signer.signature_file("program asli"));
  Updater u = updater();
  auto found = u.check(std::chrono::milliseconds(8000));
  ASSERT_TRUE(found) << found.error();
  std::vector<std::string> kinds;
  auto installed =
      u.download_and_install((*found)["rid"].get<std::uint64_t>(), [&](const Json& e) { kinds.push_back(e["event"]); });
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), "Tanda tangan rilis tidak valid");
  EXPECT_EQ(test::read_file(exe), "program lama");
  EXPECT_TRUE(std::find(kinds.begin(), kinds.end(), "Finished") == kinds.end());
  EXPECT_FALSE(u.install((*found)["rid"].get<std::uint64_t>())) << "nothing unverified can be installed";
}

TEST_F(UpdaterFixture, RefusesAReleaseSignedWithAnotherKey) {
  Signer stranger;
  server.release_bytes = "program baru";
  // The stranger signs the very bytes that are served, under the same key id, so what fails here
  // is the key.
  server.description = describe("0.10.6", stranger.signature_file(server.release_bytes));
  Updater u = updater();
  auto found = u.check(std::chrono::milliseconds(8000));
  ASSERT_TRUE(found);
  EXPECT_EQ(u.download_and_install((*found)["rid"].get<std::uint64_t>(), {}).error(), "Tanda tangan rilis tidak valid");
  EXPECT_EQ(test::read_file(exe), "program lama");
}

// Open descriptors of this process on files that no longer have a name: a
// waiting download.
int unnamed_files_open() {
  // Linux ends the link target of an open file without a name in " (deleted)". A descriptor may
  // close between being listed and being read, so a failed read is skipped. The process can hold
  // such files for other reasons, which is why the tests compare counts before and after.
  int found = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    auto target = std::filesystem::read_symlink(entry.path(), ec);
    if (!ec && target.string().ends_with(" (deleted)")) ++found;
  }
  return found;
}

TEST_F(UpdaterFixture, KeepsOnlyTheNewestReleaseFound) {
  server.release_bytes = "program baru";
  server.description = describe("0.10.6", signer.signature_file(server.release_bytes));
  Updater u = updater();
  auto first = u.check(std::chrono::milliseconds(8000));
  auto second = u.check(std::chrono::milliseconds(8000));
  ASSERT_TRUE(first && second);
  // Each check replaces the release found before it, even when the server describes the same one,
  // so the first rid is already unknown.
  EXPECT_EQ(u.download((*first)["rid"].get<std::uint64_t>(), {}).error(),
            "Rilis pembaruan tidak dikenal. Periksa pembaruan lagi.");
  ASSERT_TRUE(u.download((*second)["rid"].get<std::uint64_t>(), {}));
  // A later check lets the waiting download go.
  int waiting = unnamed_files_open();
  ASSERT_TRUE(u.check(std::chrono::milliseconds(8000)));
  EXPECT_EQ(unnamed_files_open(), waiting - 1);
  EXPECT_FALSE(u.install((*second)["rid"].get<std::uint64_t>()));
  EXPECT_EQ(test::read_file(exe), "program lama");
}

TEST_F(UpdaterFixture, AFailedInstallLetsItsDownloadGo) {
  server.release_bytes = std::string(100000, 'y');
  server.description = describe("0.10.6", signer.signature_file(server.release_bytes));
  auto unwritable = dir / "hilang" / "orven-pos";  // its folder does not exist
  Updater u({server.endpoint(), signer.pubkey(), "0.10.5", unwritable});
  auto found = u.check(std::chrono::milliseconds(8000));
  ASSERT_TRUE(found);
  auto rid = (*found)["rid"].get<std::uint64_t>();
  // Counted after the check, so the difference is the download alone: one more while it waits,
  // back to this number once the install has failed. The rid is used up with it.
  int before = unnamed_files_open();
  ASSERT_TRUE(u.download(rid, {}));
  EXPECT_EQ(unnamed_files_open(), before + 1) << "the verified download waits in an unnamed file";
  auto installed = u.install(rid);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), "Gagal memasang pembaruan: No such file or directory");
  EXPECT_EQ(unnamed_files_open(), before);
  EXPECT_EQ(u.install(rid).error(), "Rilis pembaruan tidak dikenal. Periksa pembaruan lagi.");
}

TEST_F(UpdaterFixture, AnswersNullWhenNothingNewerOrNothingConfigured) {
  Updater u = updater();
  EXPECT_EQ(*u.check(std::chrono::milliseconds(8000)), nullptr) << "204 from the server";
  server.description = describe("0.10.5", "x");
  EXPECT_EQ(*u.check(std::chrono::milliseconds(8000)), nullptr) << "the same version";
  server.description = describe("0.9.9", "x");
  EXPECT_EQ(*u.check(std::chrono::milliseconds(8000)), nullptr) << "an older version";
  Updater none({"", "", "0.10.5", exe});
  EXPECT_EQ(*none.check(std::chrono::milliseconds(8000)), nullptr);
}

TEST_F(UpdaterFixture, ShowsMalformedDescriptionsTimeoutsAndUnreachableServersAsErrors) {
  Updater u = updater();
  for (std::string body : {std::string("not json"), std::string("[1,2]"), std::string(R"({"version":"0.10.6"})"),
                           std::string(R"({"version":"baru","url":"x","signature":"y"})")}) {
    server.description = body;
    auto r = u.check(std::chrono::milliseconds(8000));
    ASSERT_FALSE(r) << body;
    EXPECT_EQ(r.error(), "Deskripsi rilis dari server pembaruan tidak valid");
  }
  Updater slow({server.url("/slow"), signer.pubkey(), "0.10.5", exe});
  EXPECT_EQ(slow.check(std::chrono::milliseconds(200)).error(), "Waktu habis saat menghubungi server pembaruan");
  Updater missing({server.url("/tidak-ada"), signer.pubkey(), "0.10.5", exe});
  EXPECT_EQ(missing.check(std::chrono::milliseconds(8000)).error(), "Server pembaruan menjawab status 404");
  // Nothing is expected to listen on port 1, so the connection fails. The reason after the colon
  // can vary, so the test compares the start of the text.
  Updater closed({"http://127.0.0.1:1/x", signer.pubkey(), "0.10.5", exe});
  EXPECT_TRUE(
      closed.check(std::chrono::milliseconds(8000)).error().starts_with("Gagal menghubungi server pembaruan: "));
  EXPECT_EQ(u.download(999, {}).error(), "Rilis pembaruan tidak dikenal. Periksa pembaruan lagi.");
}

}  // namespace
}  // namespace orven::host
