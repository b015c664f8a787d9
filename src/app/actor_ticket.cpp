#include "app/actor_ticket.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "base/log.h"
#include "db/store/own_files.h"
#include "db/user.h"
#include "platform/private_files.h"

namespace orven::app {
namespace {

constexpr std::size_t kKeyBytes = 32;
constexpr std::string_view kPrefix = "v2.";

std::int64_t unix_seconds(ActorTickets::TimePoint t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

// Takes "<number>." from the front of the text; the number must be written as
// issued (digits only, no leading zeros, optionally a minus).
std::optional<std::int64_t> take_number(std::string_view& text) {
  auto dot = text.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + dot, value);
  if (ec != std::errc() || end != text.data() + dot) return std::nullopt;
  if (fmt::format("{}", value) != text.substr(0, dot)) return std::nullopt;
  text.remove_prefix(dot + 1);
  return value;
}

std::runtime_error key_error(const std::filesystem::path& path, int err) {
  return std::runtime_error(fmt::format("Gagal menyiapkan kunci sesi {}: {}", path.string(), std::strerror(err)));
}

// The key in the file, or none when the file does not hold exactly a key's bytes.
std::optional<std::vector<std::uint8_t>> read_key(int fd, const std::filesystem::path& path) {
  std::vector<std::uint8_t> key(kKeyBytes + 1);
  std::size_t got = 0;
  while (got < key.size()) {
    ssize_t n = ::read(fd, key.data() + got, key.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw key_error(path, errno);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got != kKeyBytes) return std::nullopt;
  key.resize(kKeyBytes);
  return key;
}

std::vector<std::uint8_t> new_key() {
  std::vector<std::uint8_t> key(kKeyBytes);
  if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) {
    throw std::runtime_error("Gagal membuat kunci sesi: generator acak gagal");
  }
  return key;
}

// Writes a new key under a temporary name and puts it in place: linked when
// no key file exists, so a key written meanwhile is never overwritten, or
// renamed over a damaged one. Answers EEXIST when linking found a key file.
std::error_code write_key(const std::filesystem::path& path, const std::vector<std::uint8_t>& key,
                          platform::PartialFile::Mode mode) {
  platform::PartialFile file(path);
  if (file.error()) return file.error();
  if (auto ec = file.write_all(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()))) return ec;
  return file.commit(mode);
}

}  // namespace

ActorTickets ActorTickets::load_or_create(const platform::OwnPath& data_dir) {
  platform::OwnPath path = data_dir / db::kActorKeyFile;
  platform::remove_stale_partials(data_dir);
  // A second round reads the key that another start linked in meanwhile.
  for (int round = 0; round < 2; ++round) {
    platform::Fd opened(-1);
    std::error_code open_ec = platform::open_own_file(path, opened);
    if (open_ec && open_ec != std::errc::no_such_file_or_directory) throw key_error(path, open_ec.value());
    int fd = opened.release();
    auto mode = platform::PartialFile::Mode::NoClobber;
    if (fd >= 0) {
      // A key file that others can read is tightened rather than trusted as is.
      struct stat st {};
      if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0) ::fchmod(fd, 0600);
      std::optional<std::vector<std::uint8_t>> key;
      try {
        key = read_key(fd, path);
      } catch (...) {
        ::close(fd);
        throw;
      }
      ::close(fd);
      if (key) return ActorTickets(std::move(*key));
      // A damaged key must not stop every start: a new key only means that
      // open pages sign in again.
      log::warn(log::kAppTarget,
                "Kunci sesi {} rusak (ukuran {} byte, seharusnya {}); kunci baru dibuat, halaman yang terbuka perlu "
                "login ulang",
                path.string(), static_cast<std::int64_t>(st.st_size), kKeyBytes);
      mode = platform::PartialFile::Mode::Replace;
    }
    std::vector<std::uint8_t> key = new_key();
    std::error_code ec = write_key(path, key, mode);
    if (!ec) return ActorTickets(std::move(key));
    if (ec != std::errc::file_exists) throw key_error(path, ec.value());
  }
  throw key_error(path, EEXIST);
}

std::string ActorTickets::signature(std::int64_t user_id, std::int64_t expires, std::string_view nonce) const {
  std::string message = fmt::format("orven-actor:v2:{}:{}:{}", user_id, expires, nonce);
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), key_.data(), static_cast<int>(key_.size()), reinterpret_cast<const unsigned char*>(message.data()),
       message.size(), mac, &len);
  std::string hex;
  hex.reserve(len * 2);
  for (unsigned int i = 0; i < len; ++i) hex += fmt::format("{:02x}", mac[i]);
  return hex;
}

std::string ActorTickets::issue_actor_ticket(std::int64_t user_id, std::string_view nonce, TimePoint now) const {
  std::int64_t expires = unix_seconds(now + kTicketLifetime);
  return fmt::format("{}{}.{}.{}", kPrefix, user_id, expires, signature(user_id, expires, nonce));
}

std::optional<std::int64_t> ActorTickets::verify(std::string_view ticket, const NonceOf& nonce_of,
                                                 TimePoint now) const {
  if (!ticket.starts_with(kPrefix)) return std::nullopt;
  ticket.remove_prefix(kPrefix.size());
  auto id = take_number(ticket);
  auto expires = take_number(ticket);
  if (!id || !expires) return std::nullopt;
  // Expired, or issued for longer than a ticket lives (a clock set back).
  std::int64_t at = unix_seconds(now);
  if (*expires <= at || *expires - at > kTicketLifetime.count()) return std::nullopt;
  std::optional<std::string> nonce = nonce_of(*id);
  if (!nonce) return std::nullopt;
  std::string expected = signature(*id, *expires, *nonce);
  if (ticket.size() != expected.size() || CRYPTO_memcmp(ticket.data(), expected.data(), expected.size()) != 0) {
    return std::nullopt;
  }
  return id;
}

std::string ActorTickets::issue(db::Db& db, std::int64_t user_id) const {
  return issue_actor_ticket(user_id, db::ticket_nonce_for_issue(db, user_id));
}

std::optional<std::int64_t> ActorTickets::verify(db::Db& db, std::string_view ticket) const {
  return verify(ticket, [&db](std::int64_t id) { return db::ticket_nonce(db, id); });
}

}  // namespace orven::app
