/*
 * Checks the encrypted backup container at two levels: its 42-byte header on its own, and whole
 * files sealed and opened through file descriptors. The stream tests send plain text through seal
 * and unseal, which work in one temporary folder per test, and compare sizes, contents and exact
 * error texts. Damage is made at fixed offsets, so a change of layout breaks these tests too. A
 * Python oracle reads and writes the same format, so the C++ code is not checked only against
 * itself.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "db/backup_crypto.h"
#include "db/backup_crypto/crypto_fixture.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::run_oracle;
using test::write_file;

constexpr const char* kHeaderInvalid =
    "Header backup terenkripsi tidak valid (berkas rusak atau bukan dari aplikasi ini)";
// Stands for any failure to authenticate the first record, since a wrong key and a changed salt,
// nonce prefix or record look the same at that point.
constexpr const char* kBackupCryptoContainerWrongPassword = "Kata sandi salah, atau berkas backup rusak";
// Used once record 1 has opened: the password is then known to be right, so a later failure must
// come from the file.
constexpr const char* kDamaged = "Berkas backup rusak, terpotong, atau sudah diubah";
constexpr const char* kRecordCut = "Berkas backup terpotong";
constexpr const char* kTooShort = "Berkas backup terlalu kecil atau terpotong";

ContainerHeaderBytes header_with(std::uint32_t iterations, std::uint32_t chunk) {
  ContainerHeader h;
  h.kdf_iterations = iterations;
  h.chunk_size = chunk;
  h.salt.fill(7);
  h.nonce_prefix.fill(9);
  return container_header_bytes(h);
}

TEST(ContainerHeader, IsCheckedInItsOrder) {
  struct Case {
    const char* what;
    ContainerHeaderBytes bytes;
    std::string message;  // empty: accepted
  } cases[] = {
      {"smallest", header_with(1000, 16), ""},
      {"largest", header_with(5'000'000, 16'777'216), ""},
      {"999 iterations", header_with(999, 1'048'576), kHeaderInvalid},
      {"5000001 iterations", header_with(5'000'001, 1'048'576), kHeaderInvalid},
      {"chunk 15", header_with(600'000, 15), kHeaderInvalid},
      {"chunk 16777217", header_with(600'000, 16'777'217), kHeaderInvalid},
  };
  for (const Case& c : cases) {
    auto h = parse_container_header(c.bytes);
    EXPECT_EQ(h.ok() ? "" : h.error(), c.message) << c.what;
  }
  // Starts with two range errors and then spoils fields ever nearer the front without mending the
  // earlier ones. Each new message must win, which fixes the order of checks: magic, version, key
  // method, then ranges.
  auto bytes = header_with(999, 15);
  bytes[9] = 2;
  EXPECT_EQ(parse_container_header(bytes).error(),
            "Metode kunci backup tidak dikenal — perbarui aplikasi terlebih dahulu");
  bytes[8] = 2;
  EXPECT_EQ(parse_container_header(bytes).error(),
            "Versi enkripsi backup v2 tidak dikenal oleh aplikasi ini — perbarui aplikasi terlebih dahulu");
  bytes[0] = 'o';
  EXPECT_EQ(parse_container_header(bytes).error(), "Bukan berkas backup terenkripsi ORVEN POS");

  // The count works out to 1,909,060 + 1000 = 1,910,060, or 0x001D252C. Its four bytes all differ,
  // so reading them in another order than they were written cannot pass.
  auto h = parse_container_header(header_with(0x01020304 % 5'000'000 + 1000, 4096)).value();
  EXPECT_EQ(h.kdf_iterations, 0x01020304 % 5'000'000 + 1000);
  EXPECT_EQ(h.chunk_size, 4096u);
  EXPECT_EQ(h.salt[15], 7);
  EXPECT_EQ(h.nonce_prefix[0], 9);
}

// Seals and opens `plain` through descriptors, as the package layer does.
class ContainerStream : public ::testing::Test {
 protected:
  // Uses 1000 iterations, the lowest count the header accepts, which keeps key derivation cheap
  // over many calls.
  Result<std::string> seal(const std::string& plain, std::uint32_t chunk, const std::string& password = "rahasia-1") {
    write_file(dir_ / "plain", plain);
    int in = ::open((dir_ / "plain").c_str(), O_RDONLY);
    int out = ::open((dir_ / "sealed").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ContainerHeader h;
    h.kdf_iterations = 1000;
    h.chunk_size = chunk;
    h.salt.fill(1);
    h.nonce_prefix.fill(2);
    Status s = encrypt_container(in, out, password, h);
    ::close(in);
    ::close(out);
    if (!s) return s.failure();
    return read_file(dir_ / "sealed");
  }
  // On failure only the error is returned, but the partly written file stays in dir_, where the
  // damage test reads it. O_TRUNC clears what an earlier call left.
  Result<std::string> unseal(const std::string& sealed, const std::string& password = "rahasia-1") {
    write_file(dir_ / "sealed", sealed);
    int in = ::open((dir_ / "sealed").c_str(), O_RDONLY);
    int out = ::open((dir_ / "opened").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    Status s = decrypt_container(in, out, password);
    ::close(in);
    ::close(out);
    if (!s) return s.failure();
    return read_file(dir_ / "opened");
  }
  test::TempDir dir_;
};

TEST_F(ContainerStream, SizeFollowsTheFormulaAndRoundTrips) {
  for (std::size_t n : {1u, 15u, 16u, 17u, 32u, 33u, 1000u}) {
    std::string plain(n, '\0');
    for (std::size_t i = 0; i < n; ++i) plain[i] = static_cast<char>(i * 31);
    auto sealed = seal(plain, 16).value();
    // Header, plain text, and a 16-byte tag for each chunk begun. For n = 17 that is 42 + 17 + 32
    // = 91; for n = 16 it is 74, as a full last chunk gets no empty record after it.
    EXPECT_EQ(sealed.size(), 42 + n + 16 * ((n + 15) / 16)) << n;
    EXPECT_EQ(sealed.substr(0, 8), "ORVENENC");
    EXPECT_EQ(unseal(sealed).value(), plain) << n;
    EXPECT_EQ(unseal(sealed, "rahasia-2").error(), kBackupCryptoContainerWrongPassword) << n;
  }
}

TEST_F(ContainerStream, DamageIsDetectedAndNothingOfABadRecordIsWritten) {
  // 83 bytes make six records: five of 32 bytes and a last one of 3 + 16 = 19, so the sealed file
  // has 221 bytes.
  std::string plain(16 * 5 + 3, 'p');
  std::string sealed = seal(plain, 16).value();
  const std::size_t r = 32;  // record: chunk + tag
  auto with_byte = [&](std::size_t at, char v) {
    std::string s = sealed;
    s[at] = v;
    return s;
  };
  // The count is little-endian at offsets 10 to 13, so 999 (0x3E7) is written as E7 03 00 00.
  auto iterations = [&](std::uint32_t v) {
    std::string s = sealed;
    for (int i = 0; i < 4; ++i) s[10 + i] = static_cast<char>(v >> (8 * i));
    return s;
  };
  auto chunk = [&](std::uint32_t v) {
    std::string s = sealed;
    for (int i = 0; i < 4; ++i) s[38 + i] = static_cast<char>(v >> (8 * i));
    return s;
  };
  // Exchanges records 2 and 3. Both are whole and of equal length, so only their being bound to a
  // position gives the swap away.
  std::string swapped =
      sealed.substr(0, 42 + r) + sealed.substr(42 + 2 * r, r) + sealed.substr(42 + r, r) + sealed.substr(42 + 3 * r);
  // The message shows how far opening got. Cut after record 1, that record fails because it was
  // not sealed as the last one; cut after record 2, record 1 opens first, so the answer is damage.
  // 1001 iterations passes the range check but derives another key.
  struct Case {
    const char* what;
    std::string file;
    std::string message;
  } cases[] = {
      {"41 bytes", sealed.substr(0, 41), kTooShort},
      {"42 bytes", sealed.substr(0, 42), kRecordCut},
      {"cut after record 1", sealed.substr(0, 42 + r), kBackupCryptoContainerWrongPassword},
      {"cut after record 2", sealed.substr(0, 42 + 2 * r), kDamaged},
      {"15 bytes of the last record", sealed.substr(0, sealed.size() - 4), kRecordCut},
      {"a byte appended", sealed + 'x', kDamaged},
      {"records swapped", swapped, kDamaged},
      {"a byte of record 3 flipped", with_byte(42 + 2 * r + 5, static_cast<char>(sealed[42 + 2 * r + 5] ^ 1)),
       kDamaged},
      {"byte 8 is 2", with_byte(8, 2),
       "Versi enkripsi backup v2 tidak dikenal oleh aplikasi ini — perbarui aplikasi terlebih dahulu"},
      {"byte 9 is 2", with_byte(9, 2), "Metode kunci backup tidak dikenal — perbarui aplikasi terlebih dahulu"},
      {"999 iterations", iterations(999), kHeaderInvalid},
      {"1001 iterations", iterations(1001), kBackupCryptoContainerWrongPassword},
      {"chunk 15", chunk(15), kHeaderInvalid},
      {"salt changed", with_byte(14, static_cast<char>(sealed[14] ^ 1)), kBackupCryptoContainerWrongPassword},
      {"nonce prefix changed", with_byte(30, static_cast<char>(sealed[30] ^ 1)), kBackupCryptoContainerWrongPassword},
  };
  for (const Case& c : cases) {
    auto opened = unseal(c.file);
    ASSERT_FALSE(opened.ok()) << c.what;
    EXPECT_EQ(opened.error(), c.message) << c.what;
  }
  // Records before the damaged one are written; the damaged one is not.
  auto opened = unseal(sealed.substr(0, 42 + 2 * r));
  EXPECT_EQ(read_file(dir_ / "opened"), plain.substr(0, 16));
}

TEST_F(ContainerStream, OracleOpensWhatTheProgramSealsAndTheProgramOpensWhatTheOracleSeals) {
  std::string plain(16 * 3 + 5, '\0');
  for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<char>(i * 7 + 3);
  write_file(dir_ / "sealed", seal(plain, 16).value());
  ASSERT_EQ(run_oracle(fmt::format("decrypt {} {} rahasia-1", (dir_ / "sealed").string(), (dir_ / "o").string())), 0);
  EXPECT_EQ(read_file(dir_ / "o"), plain);

  // 53 leaves a last chunk of 5 bytes, 16 and 4096 fill one chunk exactly, and 17 and 4097 spill a
  // single byte into a second.
  struct Case {
    std::size_t size;
    std::uint32_t chunk;
  } cases[] = {{53, 16}, {16, 16}, {17, 16}, {1, 16}, {4096, 4096}, {4097, 4096}};
  for (const Case& c : cases) {
    write_file(dir_ / "in", plain.substr(0, std::min(c.size, plain.size())) +
                                std::string(c.size > plain.size() ? c.size - plain.size() : 0, 'q'));
    // The password is quoted because run_oracle goes through a shell. Its non-ASCII letter checks
    // that both programs derive the key from the same bytes.
    ASSERT_EQ(run_oracle(fmt::format("encrypt {} {} 'kata sandi ü' {} 1000", (dir_ / "in").string(),
                                     (dir_ / "by-oracle").string(), c.chunk)),
              0);
    auto opened = unseal(read_file(dir_ / "by-oracle"), "kata sandi ü");
    ASSERT_TRUE(opened.ok()) << c.size << ": " << opened.error();
    EXPECT_EQ(*opened, read_file(dir_ / "in")) << c.size;
  }
}

}  // namespace
}  // namespace orven::db
