#pragma once
// Random version-4 UUIDs (RFC 4122) from the operating system's random source:
// fresh names for temporary files and the seed of per-file random values.

#include <array>
#include <cstdint>
#include <string>

namespace orven::platform {

using UuidBytes = std::array<std::uint8_t, 16>;

// A fresh version-4 UUID in its standard byte order. Throws std::system_error
// when the random source fails.
UuidBytes random_uuid();

// The 36-character lower-case hyphenated form.
std::string uuid_text(const UuidBytes& uuid);

inline std::string random_uuid_text() { return uuid_text(random_uuid()); }

}  // namespace orven::platform
