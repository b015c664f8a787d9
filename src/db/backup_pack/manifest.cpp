// The manifest, the photo name rule and the checksum of the package.

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <memory>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "db/backup_pack.h"
#include "db/codec/unicode_text.h"
#include "platform/fd.h"
#include "platform/private_files.h"

namespace orven::db {

namespace fs = std::filesystem;

namespace {

// Converts the package manifest to JSON text and back, decides which photo names may be packed or
// unpacked, and computes SHA-256 digests. The writer and the reader share these functions, so a
// name accepted when packing is judged by the same rule when unpacking. A digest object is fed
// through update() and ended by one hex() call. An OpenSSL failure at any step is remembered and
// shows up only there, as an empty result.
constexpr const char* kManifestInvalid = "manifest.json paket tidak valid";
// Counts bytes, extension included, so a name in multi-byte UTF-8 reaches the limit with fewer
// characters.
constexpr std::size_t kMaxPhotoNameBytes = 200;
constexpr std::size_t kHashBlockBytes = 262'144;

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// An unsigned whole number no larger than `max`; a negative, fractional or
// textual value is not one.
std::optional<std::uint64_t> read_unsigned(const nlohmann::json& v, std::uint64_t max) {
  // The unsigned case must come first, because is_number_integer() is true for unsigned values
  // too. A value above `max` falls through to none.
  if (v.is_number_unsigned()) {
    auto n = v.get<std::uint64_t>();
    if (n <= max) return n;
  } else if (v.is_number_integer()) {
    auto n = v.get<std::int64_t>();
    // The sign is tested before the cast: -1 would otherwise become 18446744073709551615 and pass
    // a 64-bit `max`.
    if (n >= 0 && static_cast<std::uint64_t>(n) <= max) return static_cast<std::uint64_t>(n);
  }
  return std::nullopt;
}

std::optional<std::int64_t> read_signed(const nlohmann::json& v) {
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
  // 9223372036854775808 is one past the signed maximum and is refused here; a plain conversion
  // would turn it negative.
  if (v.is_number_unsigned() && v.get<std::uint64_t>() <= std::numeric_limits<std::int64_t>::max()) {
    return static_cast<std::int64_t>(v.get<std::uint64_t>());
  }
  return std::nullopt;
}

}  // namespace

bool is_safe_photo_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxPhotoNameBytes) return false;
  // Two dots are refused anywhere, so "a..jpg" fails even though it is no path step.
  if (name.front() == '.' || name.find("..") != std::string_view::npos) return false;
  if (name.find_first_of("/\\:") != std::string_view::npos) return false;
  // A NUL or a control character in a file name only ever hides what it is.
  if (contains_control(name)) return false;
  // Lowered for the comparison only: "A.JPG" passes and keeps its spelling.
  std::string lower = lower_ascii(name);
  for (std::string_view ext : {".jpg", ".jpeg", ".png", ".webp"}) {
    if (lower.size() > ext.size() && lower.ends_with(ext)) return true;
  }
  return false;
}

std::string manifest_text(const PackManifest& m) {
  // The ordered type keeps the keys in the order set below; plain json would sort them.
  nlohmann::ordered_json j;
  j["format"] = m.format;
  j["app_version"] = m.app_version;
  j["schema_version"] = m.schema_version;
  j["created_at"] = m.created_at;
  j["media_files"] = m.media_files;
  j["db_sha256"] = m.db_sha256 ? nlohmann::ordered_json(*m.db_sha256) : nlohmann::ordered_json(nullptr);
  // With the replace handler, invalid UTF-8 in a string becomes U+FFFD; the default handler would
  // throw.
  return j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Result<PackManifest> parse_manifest(std::string_view bytes) {
  // The input is the object alone: not even a byte-order mark before it.
  if (bytes.starts_with("\xEF\xBB\xBF")) return fail(kManifestInvalid);
  // Exceptions are off, so bad syntax, a cut-off text or trailing bytes give a discarded value,
  // tested next.
  nlohmann::json j = nlohmann::json::parse(bytes, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return fail(kManifestInvalid);
  auto field = [&](const char* key) -> const nlohmann::json* {
    auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
  };
  const auto* format = field("format");
  const auto* app_version = field("app_version");
  const auto* schema_version = field("schema_version");
  const auto* created_at = field("created_at");
  const auto* media_files = field("media_files");
  const auto* db_sha256 = field("db_sha256");
  // db_sha256 is not required: missing or null leaves the field empty, and unpack_package_zip then
  // compares no checksum.
  if (!format || !app_version || !schema_version || !created_at || !media_files) return fail(kManifestInvalid);

  PackManifest m;
  // The bound makes the later narrowing exact: 4294967296 is refused instead of turning into
  // format 0.
  auto f = read_unsigned(*format, std::numeric_limits<std::uint32_t>::max());
  auto schema = read_signed(*schema_version);
  auto media = read_unsigned(*media_files, std::numeric_limits<std::uint64_t>::max());
  if (!f || !schema || !media || !app_version->is_string() || !created_at->is_string()) return fail(kManifestInvalid);
  if (db_sha256 && !db_sha256->is_null() && !db_sha256->is_string()) return fail(kManifestInvalid);
  m.format = static_cast<std::uint32_t>(*f);
  m.app_version = app_version->get<std::string>();
  m.schema_version = *schema;
  m.created_at = created_at->get<std::string>();
  m.media_files = *media;
  if (db_sha256 && db_sha256->is_string()) m.db_sha256 = db_sha256->get<std::string>();
  return m;
}

struct Sha256::Context {
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx{EVP_MD_CTX_new(), EVP_MD_CTX_free};
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
  ok_ = context_->ctx && EVP_DigestInit_ex(context_->ctx.get(), EVP_sha256(), nullptr) == 1;
}

// Defined here because unique_ptr needs the complete Context to delete it.
Sha256::~Sha256() = default;

void Sha256::update(std::string_view bytes) {
  // After one failure ok_ stays false, so later pieces are skipped and hex() answers none.
  if (ok_) ok_ = EVP_DigestUpdate(context_->ctx.get(), bytes.data(), bytes.size()) == 1;
}

std::optional<std::string> Sha256::hex() {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int len = 0;
  if (!ok_ || EVP_DigestFinal_ex(context_->ctx.get(), digest.data(), &len) != 1) return std::nullopt;
  // The context is finalized, so a second hex() answers none and a late update() does nothing.
  ok_ = false;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < len; ++i) {
    // High half first: byte 0xAF becomes "af", and 32 bytes give 64 digits.
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0x0F];
  }
  return hex;
}

Result<std::string> file_sha256_hex(const platform::OwnPath& path) {
  auto unreadable = [&](int err) {
    return fail(
        fmt::format("Gagal membaca {}: {}", path.string(), std::error_code(err, std::system_category()).message()));
  };
  platform::Fd fd(-1);
  if (std::error_code ec = platform::open_own_file(path, fd)) return unreadable(ec.value());
  Sha256 hash;
  std::vector<char> block(kHashBlockBytes);
  for (;;) {
    ssize_t n = ::read(fd.get(), block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return unreadable(errno);
    if (n == 0) break;
    // Only the n bytes just read are fed, so a short read does no harm.
    hash.update(std::string_view(block.data(), static_cast<std::size_t>(n)));
  }
  std::optional<std::string> hex = hash.hex();
  // A failed hash leaves no errno of its own, so ENOMEM supplies the message text.
  if (!hex) return unreadable(ENOMEM);
  return *hex;
}

}  // namespace orven::db
