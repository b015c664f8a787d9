// The one reading of the stored backup times, which the reminder and the
// daily backup share.

#include <ctime>

#include "db/backup/parts.h"

namespace orven::db {
namespace {

constexpr const char* kLocalTimeFormat = "%Y-%m-%d %H:%M:%S";

}  // namespace

std::int64_t wall_seconds(std::tm tm) { return static_cast<std::int64_t>(timegm(&tm)); }

std::int64_t wall_now() {
  std::time_t now = clock_now();
  std::tm local{};
  localtime_r(&now, &local);
  return wall_seconds(local);
}

std::optional<std::int64_t> parse_local_time(const std::string& text) {
  std::tm tm{};
  const char* end = strptime(text.c_str(), kLocalTimeFormat, &tm);
  if (end == nullptr || *end != '\0') return std::nullopt;
  // The same text again, or it named no real moment (a 30th of February) or
  // wrote a field with fewer digits ("2026-1-5 1:2:3").
  std::tm normal = tm;
  timegm(&normal);
  char again[32];
  std::size_t n = std::strftime(again, sizeof again, kLocalTimeFormat, &normal);
  if (std::string_view(again, n) != text) return std::nullopt;
  return wall_seconds(tm);
}

}  // namespace orven::db
