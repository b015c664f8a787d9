// bcrypt password hashes through the system's crypt library, and the
// recovery key: its format, normalised form and storage.

#include <crypt.h>
#include <fmt/format.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>

#include "db/user.h"
#include "db/user/user_internal.h"

namespace orven::db {

using namespace user_detail;

namespace {

constexpr std::string_view kHashFailed = "Gagal memproses password: ";
// The cost is a power of two: 12 means 4096 rounds. Stored hashes carry their own cost, so raising
// it affects new hashes only.
constexpr int kBcryptCost = 12;
constexpr std::size_t kSaltBytes = 16;
// bcrypt reads at most this many bytes of a password; the rest never mattered.
constexpr std::size_t kBcryptMaxBytes = 72;
// For "$2b$12$" that is 7 characters, then 22 of salt and 31 of digest: 60.
constexpr std::size_t kBcryptHashLength = 60;
constexpr std::size_t kRecoveryKeySymbols = 24;

bool random_bytes(unsigned char* out, std::size_t n) { return RAND_bytes(out, static_cast<int>(n)) == 1; }

// What bcrypt actually reads of a password.
std::string bcrypt_input(std::string_view password) {
  // The cut is by bytes and may split a UTF-8 character. That does no harm, as hashing and
  // checking cut at the same place.
  return std::string(password.substr(0, std::min(password.size(), kBcryptMaxBytes)));
}

// New hashes start with "$2b$"; the other two prefixes are accepted so that such stored hashes
// still verify.
bool is_bcrypt_hash(std::string_view stored) {
  if (stored.size() != kBcryptHashLength) return false;
  std::string_view prefix = stored.substr(0, 4);
  return prefix == "$2a$" || prefix == "$2b$" || prefix == "$2y$";
}

// crypt_r over the setting; an empty text when the library refuses.
std::string run_crypt(const std::string& input, const char* setting) {
  // The work area is large, so it lives on the heap, and make_unique zeroes it as crypt_r requires
  // before first use.
  auto data = std::make_unique<crypt_data>();
  const char* out = crypt_r(input.c_str(), setting, data.get());
  // The library may report failure as a text starting with '*' instead of a null pointer. The
  // result is copied out before the work area is wiped.
  std::string result = (out && out[0] != '*') ? std::string(out) : std::string();
  OPENSSL_cleanse(data.get(), sizeof(crypt_data));
  return result;
}

}  // namespace

Result<std::string> hash_password(std::string_view password) {
  if (password.find('\0') != std::string_view::npos) {
    // A NUL would end the C text early and silently shorten the password.
    return fail(fmt::format("{}password berisi karakter NUL", kHashFailed));
  }
  std::array<unsigned char, kSaltBytes> salt{};
  if (!random_bytes(salt.data(), salt.size())) {
    return fail(fmt::format("{}sumber acak sistem tidak tersedia", kHashFailed));
  }
  std::array<char, CRYPT_GENSALT_OUTPUT_SIZE> setting{};
  if (!crypt_gensalt_rn("$2b$", static_cast<unsigned long>(kBcryptCost), reinterpret_cast<const char*>(salt.data()),
                        static_cast<int>(salt.size()), setting.data(), static_cast<int>(setting.size()))) {
    return fail(fmt::format("{}salt bcrypt tidak dapat dibuat", kHashFailed));
  }
  std::string input = bcrypt_input(password);
  std::string hash = run_crypt(input, setting.data());
  OPENSSL_cleanse(input.data(), input.size());
  // A refusal by run_crypt arrives as an empty text and is caught here by its length.
  if (hash.size() != kBcryptHashLength) return fail(fmt::format("{}bcrypt gagal", kHashFailed));
  return hash;
}

bool verify_password(std::string_view password, std::string_view stored_hash) {
  // hash_password refuses a NUL, so no password containing one can match.
  if (!is_bcrypt_hash(stored_hash) || password.find('\0') != std::string_view::npos) return false;
  std::string input = bcrypt_input(password);
  // The stored hash itself serves as the setting: crypt_r reads variant, cost and salt from its
  // front and repeats the same computation.
  std::string computed = run_crypt(input, std::string(stored_hash).c_str());
  OPENSSL_cleanse(input.data(), input.size());
  // The lengths are compared first because CRYPTO_memcmp reads the same number of bytes from both
  // sides. Its time does not depend on where they differ.
  return computed.size() == stored_hash.size() &&
         CRYPTO_memcmp(computed.data(), stored_hash.data(), stored_hash.size()) == 0;
}

// Built once per process, by the first caller; call_once makes other threads wait until it is
// ready.
const std::string& dummy_password_hash() {
  static std::once_flag once;
  static std::string hash;
  std::call_once(once, [] {
    auto built = hash_password("timing-filler1");
    if (built) hash = std::move(built).value();
  });
  return hash;
}

Result<std::string> generate_recovery_key() {
  // Two version-4 UUIDs; the bytes holding their fixed version and variant
  // bits (positions 6 and 8) are left out.
  std::string bytes;
  // Each round keeps 14 of 16 bytes, so two rounds give 28, enough for the 24 symbols below.
  for (int u = 0; u < 2; ++u) {
    std::array<unsigned char, 16> uuid{};
    if (!random_bytes(uuid.data(), uuid.size())) {
      return fail(fmt::format("{}sumber acak sistem tidak tersedia", kHashFailed));
    }
    uuid[6] = static_cast<unsigned char>((uuid[6] & 0x0F) | 0x40);
    uuid[8] = static_cast<unsigned char>((uuid[8] & 0x3F) | 0x80);
    for (std::size_t i = 0; i < uuid.size(); ++i) {
      if (i != 6 && i != 8) bytes += static_cast<char>(uuid[i]);
    }
    OPENSSL_cleanse(uuid.data(), uuid.size());
  }
  std::string key;
  for (std::size_t i = 0; i < kRecoveryKeySymbols; ++i) {
    if (i > 0 && i % 4 == 0) key += '-';
    // The low five bits pick one of 32 symbols, so the alphabet must have at least 32. Byte 71
    // gives index 7. As 256 is a multiple of 32, no index is favoured; 24 symbols carry 120 bits.
    key += RECOVERY_KEY_ALPHABET[static_cast<unsigned char>(bytes[i]) & 31];
  }
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return key;
}

// Drops whatever is not an ASCII letter or digit and raises lower case, so "ab3d-ef 7" becomes
// "AB3DEF7".
std::string normalize_recovery_key(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c >= 'a' && c <= 'z') {
      out += static_cast<char>(c - 'a' + 'A');
    } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      out += c;
    }
  }
  return out;
}

Result<std::string> store_new_recovery_key(Db& db) {
  ORVEN_TRY(std::string key, generate_recovery_key());
  // The hash is made from the normalised form, so recovery must normalise the typed key the same
  // way. The returned key keeps its dashes, and no plain copy is stored.
  ORVEN_TRY(std::string hash, hash_password(normalize_recovery_key(key)));
  ORVEN_CHECK(set_app_secret(db, kRecoveryHashKey, hash));
  return key;
}

}  // namespace orven::db
