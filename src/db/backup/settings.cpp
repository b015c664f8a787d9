// The backup settings kept in sync_metadata, read with their defaults and
// bounds: a bad stored value never fails a backup.

#include <algorithm>
#include <charconv>
#include <limits>

#include "db/backup.h"
#include "db/codec/unicode_text.h"
#include "db/store/metadata.h"

namespace orven::db {
namespace {

struct Bounds {
  std::uint64_t fallback;
  std::uint64_t low;
  std::uint64_t high;
};

constexpr Bounds kRetention{14, 3, 365};
constexpr Bounds kKdfIterations{600000, 1000, 5000000};

// An optional "+" then decimal digits only, fitting `max`; none otherwise.
std::optional<std::uint64_t> parse_whole(std::string_view text, std::uint64_t max) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value > max) return std::nullopt;
  return value;
}

// The default bypasses the clamp; only a stored number is clamped.
std::uint64_t read_bounded(Db& db, std::string_view key, const Bounds& bounds, std::uint64_t max) {
  auto stored = read_sync_metadata(db, key);
  if (!stored) return bounds.fallback;
  auto value = parse_whole(trim_white_space(*stored), max);
  if (!value) return bounds.fallback;
  return std::clamp(*value, bounds.low, bounds.high);
}

}  // namespace

std::optional<std::string> read_sync_metadata(Db& db, std::string_view key) {
  try {
    return read_metadata(db, key);
  } catch (const DbError&) {
    return std::nullopt;
  }
}

Status write_sync_metadata(Db& db, std::string_view key, std::string_view value) {
  return db_errors_as_failure([&]() -> Status {
    write_metadata(db, key, value);
    return ok();
  });
}

std::uint64_t backup_retention(Db& db) {
  return read_bounded(db, kRetentionKey, kRetention, std::numeric_limits<std::uint64_t>::max());
}

std::uint32_t backup_kdf_iterations(Db& db) {
  return static_cast<std::uint32_t>(
      read_bounded(db, kKdfIterationsKey, kKdfIterations, std::numeric_limits<std::uint32_t>::max()));
}

std::optional<std::filesystem::path> secondary_backup_dir(Db& db) {
  auto stored = read_sync_metadata(db, kSecondaryDirKey);
  if (!stored) return std::nullopt;
  std::string_view trimmed = trim_white_space(*stored);
  if (trimmed.empty()) return std::nullopt;
  return std::filesystem::path(std::string(trimmed));
}

}  // namespace orven::db
