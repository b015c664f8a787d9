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
#include <stdexcept>

#include <fmt/format.h>

namespace orven::app {
namespace {

constexpr std::size_t kKeyBytes = 32;
constexpr std::string_view kPrefix = "v1.";

std::runtime_error key_error(const std::filesystem::path& path, int err) {
  return std::runtime_error(fmt::format("Gagal menyiapkan kunci sesi {}: {}", path.string(), std::strerror(err)));
}

std::vector<std::uint8_t> read_key(int fd, const std::filesystem::path& path) {
  std::vector<std::uint8_t> key(kKeyBytes + 1);
  std::size_t got = 0;
  while (got < key.size()) {
    ssize_t n = ::read(fd, key.data() + got, key.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw key_error(path, errno);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got != kKeyBytes) throw std::runtime_error(fmt::format("Kunci sesi {} rusak", path.string()));
  key.resize(kKeyBytes);
  return key;
}

}  // namespace

ActorTickets ActorTickets::load_or_create(const std::filesystem::path& data_dir) {
  std::filesystem::path path = data_dir / kActorKeyFile;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    std::vector<std::uint8_t> key(kKeyBytes);
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) {
      ::close(fd);
      ::unlink(path.c_str());
      throw std::runtime_error("Gagal membuat kunci sesi: generator acak gagal");
    }
    bool written = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
    int err = errno;
    ::close(fd);
    if (!written) {
      ::unlink(path.c_str());
      throw key_error(path, err);
    }
    return ActorTickets(std::move(key));
  }
  if (errno != EEXIST) throw key_error(path, errno);
  fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw key_error(path, errno);
  // A key file that others can read is tightened rather than trusted as is.
  struct stat st {};
  if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0) ::fchmod(fd, 0600);
  try {
    auto key = read_key(fd, path);
    ::close(fd);
    return ActorTickets(std::move(key));
  } catch (...) {
    ::close(fd);
    throw;
  }
}

std::string ActorTickets::signature(std::int64_t user_id) const {
  std::string message = fmt::format("orven-actor:{}", user_id);
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), key_.data(), static_cast<int>(key_.size()), reinterpret_cast<const unsigned char*>(message.data()),
       message.size(), mac, &len);
  std::string hex;
  hex.reserve(len * 2);
  for (unsigned int i = 0; i < len; ++i) hex += fmt::format("{:02x}", mac[i]);
  return hex;
}

std::string ActorTickets::issue_actor_ticket(std::int64_t user_id) const {
  return fmt::format("{}{}.{}", kPrefix, user_id, signature(user_id));
}

std::optional<std::int64_t> ActorTickets::verify(std::string_view ticket) const {
  if (!ticket.starts_with(kPrefix)) return std::nullopt;
  ticket.remove_prefix(kPrefix.size());
  auto dot = ticket.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::int64_t id = 0;
  auto [end, ec] = std::from_chars(ticket.data(), ticket.data() + dot, id);
  if (ec != std::errc() || end != ticket.data() + dot) return std::nullopt;
  std::string expected = signature(id);
  std::string_view given = ticket.substr(dot + 1);
  if (given.size() != expected.size() || CRYPTO_memcmp(given.data(), expected.data(), expected.size()) != 0) {
    return std::nullopt;
  }
  // The id must be written as issued (no "+", no leading zeros).
  if (fmt::format("{}", id) != ticket.substr(0, dot)) return std::nullopt;
  return id;
}

}  // namespace orven::app
