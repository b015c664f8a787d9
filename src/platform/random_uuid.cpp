/*
 * Draws 16 bytes from getrandom, stamps the version and variant bits over them, and spells them as
 * hex with hyphens.
 */
#include "platform/random_uuid.h"

#include <sys/random.h>

#include <cerrno>
#include <system_error>

namespace orven::platform {

UuidBytes random_uuid() {
  UuidBytes uuid{};
  std::size_t have = 0;
  while (have < uuid.size()) {
    // May deliver fewer bytes than asked, so the loop continues after those it has.
    ssize_t n = ::getrandom(uuid.data() + have, uuid.size() - have, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::system_error(errno, std::system_category(), "getrandom");
    have += static_cast<std::size_t>(n);
  }
  // The high half becomes 4: 0xAB turns into 0x4B.
  uuid[6] = static_cast<std::uint8_t>((uuid[6] & 0x0F) | 0x40);
  // The top two bits become 10: 0xFF turns into 0xBF.
  uuid[8] = static_cast<std::uint8_t>((uuid[8] & 0x3F) | 0x80);
  return uuid;
}

std::string uuid_text(const UuidBytes& uuid) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < uuid.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kHex[uuid[i] >> 4];
    text += kHex[uuid[i] & 0x0F];
  }
  return text;
}

}  // namespace orven::platform
