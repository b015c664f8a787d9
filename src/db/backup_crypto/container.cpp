// The encrypted container: PBKDF2-HMAC-SHA256 key, AES-256-GCM records, each
// bound to the whole header, its index and whether it is the final one.

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "db/backup_crypto.h"
#include "platform/os_error.h"

namespace orven::db {

using platform::os_error_text;

namespace {

// Turns a file into a password-sealed container and back, streaming it one chunk at a time so that
// memory use depends on the chunk size, not on the file. Both directions derive the key from the
// password plus the salt and iteration count in the header, then walk the records with an index
// that feeds the nonce and the authenticated data. Sealing and opening must build these two
// identically, or no tag verifies. Each loop reads one buffer ahead, because a record has to be
// marked as final before it is sealed or opened.
constexpr const char* kNotAContainer = "Bukan berkas backup terenkripsi ORVEN POS";
constexpr const char* kUnknownVersion =
    "Versi enkripsi backup v{} tidak dikenal oleh aplikasi ini — perbarui aplikasi terlebih dahulu";
constexpr const char* kUnknownKeyMethod = "Metode kunci backup tidak dikenal — perbarui aplikasi terlebih dahulu";
constexpr const char* kHeaderInvalid =
    "Header backup terenkripsi tidak valid (berkas rusak atau bukan dari aplikasi ini)";
constexpr const char* kKeySetupFailed = "Gagal menyiapkan kunci enkripsi";
constexpr const char* kEncryptionFailed = "Enkripsi gagal";
constexpr const char* kTooLargeToEncrypt = "Berkas terlalu besar untuk dienkripsi";
// Covers a file that ends inside the header; `kRecordCut` is for a remainder too small to hold
// even a tag.
constexpr const char* kTooShort = "Berkas backup terlalu kecil atau terpotong";
constexpr const char* kRecordCut = "Berkas backup terpotong";
constexpr const char* kWrongPassword = "Kata sandi salah, atau berkas backup rusak";
constexpr const char* kBackupCryptoContainerDamaged = "Berkas backup rusak, terpotong, atau sudah diubah";
constexpr const char* kTooManyRecords = "Berkas backup tidak valid";
constexpr std::size_t kNonceSize = 12;
// The index fills four bytes of the nonce. One step further would wrap to 0 and reuse a nonce
// under the same key, which breaks GCM.
constexpr std::uint64_t kMaxRecordIndex = 4'294'967'295;

// Assembled byte by byte, so the container reads the same whatever the host's byte order: C0 27 09
// 00 gives 600000.
std::uint32_t le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
void put_le32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The key of one file, wiped when it goes.
struct Key {
  std::array<unsigned char, kKeySize> bytes{};
  // A plain memset before destruction could be optimised away; OPENSSL_cleanse is not. Being in
  // the destructor, it also covers each early return.
  ~Key() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

// Salt and iteration count come from the header, so decryption repeats exactly what encryption
// did. A wrong password still yields a key here and shows only when the first record fails to
// verify.
bool derive_key(const std::string& password, const ContainerHeader& header, Key& key) {
  return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), header.salt.data(),
                           static_cast<int>(header.salt.size()), static_cast<int>(header.kdf_iterations), EVP_sha256(),
                           static_cast<int>(key.bytes.size()), key.bytes.data()) == 1;
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)>;

// May hold null when allocation fails; `seal` and `open_record` test it before use.
CipherCtx new_ctx() { return CipherCtx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free); }

// The file's prefix followed by the index, high byte first: index 1 ends in 00 00 00 01. Nonces
// are thus distinct within one file; across files that relies on the salt and prefix differing.
std::array<unsigned char, kNonceSize> record_nonce(const ContainerHeader& header, std::uint32_t index) {
  std::array<unsigned char, kNonceSize> nonce{};
  std::memcpy(nonce.data(), header.nonce_prefix.data(), kNoncePrefixSize);
  for (int i = 0; i < 4; ++i) nonce[kNoncePrefixSize + i] = static_cast<unsigned char>(index >> (8 * (3 - i)));
  return nonce;
}

// The 42 header bytes, the index with its low byte first, then the final flag: 47 bytes that are
// authenticated but not stored with the record. A changed header, a moved record or a wrong final
// flag therefore makes the tag fail.
std::array<unsigned char, kContainerHeaderSize + 5> record_aad(const ContainerHeaderBytes& header_bytes,
                                                               std::uint32_t index, bool final_record) {
  std::array<unsigned char, kContainerHeaderSize + 5> aad{};
  std::memcpy(aad.data(), header_bytes.data(), kContainerHeaderSize);
  put_le32(aad.data() + kContainerHeaderSize, index);
  aad[kContainerHeaderSize + 4] = final_record ? 1 : 0;
  return aad;
}

// Reads until `want` bytes or the end of the file; answers how many came, or
// the error number.
std::variant<std::size_t, int> read_full(int fd, unsigned char* buf, std::size_t want) {
  // One read may return less than asked, so the loop goes on; a count below `want` then means the
  // end of the file and nothing else. The record loops depend on this to keep their boundaries.
  std::size_t have = 0;
  while (have < want) {
    ssize_t n = ::read(fd, buf + have, want - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  return have;
}

std::error_code write_full(int fd, const unsigned char* buf, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, buf, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::error_code(errno, std::system_category());
    buf += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

// Seals one chunk into `record` (ciphertext then tag).
bool seal(const Key& key, const ContainerHeader& header, const ContainerHeaderBytes& header_bytes, std::uint32_t index,
          bool final_record, const unsigned char* chunk, std::size_t size, std::vector<unsigned char>& record) {
  CipherCtx ctx = new_ctx();
  auto nonce = record_nonce(header, index);
  auto aad = record_aad(header_bytes, index, final_record);
  // Sized exactly, since the caller writes the whole vector: a short last chunk gives a shorter
  // record, an empty one just a tag.
  record.resize(size + kGcmTagSize);
  int len = 0;
  // The order matters: the nonce length is set before key and nonce are loaded, and the associated
  // data goes in, through a null output pointer, before any text.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.bytes.data(), nonce.data()) != 1 ||
      EVP_EncryptUpdate(ctx.get(), nullptr, &len, aad.data(), static_cast<int>(aad.size())) != 1) {
    return false;
  }
  int written = 0;
  if (size > 0 && EVP_EncryptUpdate(ctx.get(), record.data(), &written, chunk, static_cast<int>(size)) != 1) {
    return false;
  }
  if (EVP_EncryptFinal_ex(ctx.get(), record.data() + written, &len) != 1) return false;
  // The tag exists only after the final call, and lands right behind the ciphertext, where
  // `open_record` looks for it.
  return EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kGcmTagSize, record.data() + size) == 1;
}

// Opens one record (ciphertext then tag) into `plain`; false when it does not authenticate.
bool open_record(const Key& key, const ContainerHeader& header, const ContainerHeaderBytes& header_bytes,
                 std::uint32_t index, bool final_record, const unsigned char* record, std::size_t size,
                 std::vector<unsigned char>& plain) {
  // Needs `size` to be at least the tag size, or this subtraction wraps; `decrypt_container`
  // checks that first.
  std::size_t text = size - kGcmTagSize;
  CipherCtx ctx = new_ctx();
  auto nonce = record_nonce(header, index);
  auto aad = record_aad(header_bytes, index, final_record);
  plain.resize(text);
  int len = 0;
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.bytes.data(), nonce.data()) != 1 ||
      EVP_DecryptUpdate(ctx.get(), nullptr, &len, aad.data(), static_cast<int>(aad.size())) != 1) {
    return false;
  }
  int written = 0;
  // Skipped for a record that is only a tag: an empty vector may give a null pointer, which
  // OpenSSL would take as a request to add associated data.
  if (text > 0 && EVP_DecryptUpdate(ctx.get(), plain.data(), &written, record, static_cast<int>(text)) != 1) {
    return false;
  }
  // GCM hands the plaintext out before the tag is checked: it counts only after this.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kGcmTagSize, const_cast<unsigned char*>(record + text)) !=
      1) {
    return false;
  }
  return EVP_DecryptFinal_ex(ctx.get(), plain.data() + written, &len) == 1;
}

}  // namespace

// Layout: magic at 0, version at 8, key method at 9, iterations at 10, salt at 14, nonce prefix at
// 30, chunk size at 38. `parse_container_header` reads the same offsets, so the two must change
// together.
ContainerHeaderBytes container_header_bytes(const ContainerHeader& header) {
  ContainerHeaderBytes b{};
  std::memcpy(b.data(), kContainerMagic.data(), kContainerMagic.size());
  b[8] = kContainerVersion;
  b[9] = kContainerKeyMethod;
  put_le32(b.data() + 10, header.kdf_iterations);
  std::memcpy(b.data() + 14, header.salt.data(), kSaltSize);
  std::memcpy(b.data() + 30, header.nonce_prefix.data(), kNoncePrefixSize);
  put_le32(b.data() + 38, header.chunk_size);
  return b;
}

Result<ContainerHeader> parse_container_header(std::span<const std::uint8_t, kContainerHeaderSize> b) {
  if (std::memcmp(b.data(), kContainerMagic.data(), kContainerMagic.size()) != 0) return fail(kNotAContainer);
  if (b[8] != kContainerVersion) return fail(fmt::format(kUnknownVersion, b[8]));
  if (b[9] != kContainerKeyMethod) return fail(kUnknownKeyMethod);
  ContainerHeader header;
  header.kdf_iterations = le32(b.data() + 10);
  std::memcpy(header.salt.data(), b.data() + 14, kSaltSize);
  std::memcpy(header.nonce_prefix.data(), b.data() + 30, kNoncePrefixSize);
  header.chunk_size = le32(b.data() + 38);
  // These values come from the file before anything is authenticated. The bounds limit the key
  // derivation time and the size of the buffers allocated from them.
  if (header.kdf_iterations < kMinKdfIterations || header.kdf_iterations > kMaxKdfIterations ||
      header.chunk_size < kMinChunkSize || header.chunk_size > kMaxChunkSize) {
    return fail(kHeaderInvalid);
  }
  return header;
}

Status encrypt_container(int source_fd, int target_fd, const std::string& password, const ContainerHeader& header) {
  ContainerHeaderBytes header_bytes = container_header_bytes(header);
  // Puts the new header through the reader's own checks, so values that `decrypt_container` would
  // refuse are refused before anything is written.
  ORVEN_CHECK(parse_container_header(header_bytes));
  Key key;
  if (!derive_key(password, header, key)) return fail(kKeySetupFailed);
  auto not_written = [](std::error_code ec) { return fail(fmt::format("Gagal menulis backup: {}", ec.message())); };
  if (::lseek(source_fd, 0, SEEK_SET) < 0) return fail(fmt::format("Gagal membaca sumber: {}", os_error_text(errno)));
  if (auto ec = write_full(target_fd, header_bytes.data(), header_bytes.size())) return not_written(ec);

  std::vector<unsigned char> a(header.chunk_size), b(header.chunk_size), record;
  auto read_chunk = [&](std::vector<unsigned char>& buf) -> Result<std::size_t> {
    auto got = read_full(source_fd, buf.data(), buf.size());
    if (auto* err = std::get_if<int>(&got)) return fail(fmt::format("Gagal membaca sumber: {}", os_error_text(*err)));
    return std::get<std::size_t>(got);
  };
  ORVEN_TRY(std::size_t a_size, read_chunk(a));
  // The counter is 64 bits wide so that going past the last 32-bit index can be noticed instead of
  // wrapping.
  for (std::uint64_t i = 0;; ++i) {
    // Reading one chunk ahead tells whether this one is the last.
    ORVEN_TRY(std::size_t b_size, read_chunk(b));
    // A source of two and a half chunks gives three records, the third final. An exact multiple
    // gets no extra empty record, while an empty source still gets one final record holding only a
    // tag.
    bool final_record = b_size == 0;
    if (!seal(key, header, header_bytes, static_cast<std::uint32_t>(i), final_record, a.data(), a_size, record)) {
      return fail(kEncryptionFailed);
    }
    if (auto ec = write_full(target_fd, record.data(), record.size())) return not_written(ec);
    if (final_record) return ok();
    if (i + 1 > kMaxRecordIndex) return fail(kTooLargeToEncrypt);
    // Swapping exchanges the buffers without copying, and the chunk read ahead becomes the current
    // one.
    std::swap(a, b);
    a_size = b_size;
  }
}

// Records are written as they verify, so after a failure the target may already hold the earlier
// part of the plaintext; the caller must not use it as a result.
Status decrypt_container(int source_fd, int target_fd, const std::string& password) {
  ContainerHeaderBytes header_bytes{};
  if (::lseek(source_fd, 0, SEEK_SET) < 0) return fail(kTooShort);
  auto got = read_full(source_fd, header_bytes.data(), header_bytes.size());
  if (std::holds_alternative<int>(got) || std::get<std::size_t>(got) != header_bytes.size()) return fail(kTooShort);
  ORVEN_TRY(ContainerHeader header, parse_container_header(header_bytes));
  Key key;
  if (!derive_key(password, header, key)) return fail(kKeySetupFailed);

  // Each record but the last fills this size exactly, which is how boundaries are found without
  // stored lengths.
  std::size_t record_size = std::size_t{header.chunk_size} + kGcmTagSize;
  std::vector<unsigned char> a(record_size), b(record_size), plain;
  auto read_record = [&](std::vector<unsigned char>& buf) -> Result<std::size_t> {
    auto got = read_full(source_fd, buf.data(), buf.size());
    if (auto* err = std::get_if<int>(&got)) return fail(fmt::format("Gagal membaca backup: {}", os_error_text(*err)));
    return std::get<std::size_t>(got);
  };
  ORVEN_TRY(std::size_t a_size, read_record(a));
  for (std::uint64_t i = 0;; ++i) {
    // Also catches a file that ends right after its header, where `a_size` is 0.
    if (a_size < kGcmTagSize) return fail(kRecordCut);
    ORVEN_TRY(std::size_t b_size, read_record(b));
    // If the file was cut exactly between two records, the last one left is taken as final here
    // but was sealed as not final, so its tag fails and the cut is noticed.
    bool final_record = b_size == 0;
    if (!open_record(key, header, header_bytes, static_cast<std::uint32_t>(i), final_record, a.data(), a_size, plain)) {
      // At record 0 a wrong password and a damaged file look the same. Once that record has
      // verified, the key is right, so a later failure can only be damage.
      return fail(i == 0 ? kWrongPassword : kBackupCryptoContainerDamaged);
    }
    if (auto ec = write_full(target_fd, plain.data(), plain.size())) {
      return fail(fmt::format("Gagal menulis hasil dekripsi: {}", ec.message()));
    }
    if (final_record) return ok();
    if (i + 1 > kMaxRecordIndex) return fail(kTooManyRecords);
    std::swap(a, b);
    a_size = b_size;
  }
}

}  // namespace orven::db
