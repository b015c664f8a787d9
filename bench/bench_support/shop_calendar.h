#pragma once
// Days of the generated shop's calendar, for the writers that date its
// records: a "YYYY-MM-DD" text read and written, and a local time as the
// program's clock takes it.

#include <fmt/format.h>

#include <chrono>
#include <ctime>
#include <string>
#include <string_view>

namespace orven::bench {

// The day a "YYYY-MM-DD…" text begins with.
inline std::chrono::sys_days parse_day(std::string_view text) {
  auto number = [&](std::size_t at, std::size_t n) { return std::stoi(std::string(text.substr(at, n))); };
  return std::chrono::year{number(0, 4)} / number(5, 2) / number(8, 2);
}

inline std::string ymd_text(std::chrono::sys_days day) {
  const std::chrono::year_month_day ymd{day};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                     static_cast<unsigned>(ymd.day()));
}

// The moment a local "YYYY-MM-DD HH:MM:SS" names.
inline std::time_t local_moment(const std::string& at) {
  std::tm tm{};
  strptime(at.c_str(), "%Y-%m-%d %H:%M:%S", &tm);
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

// The last day of the generated shop's years.
inline constexpr std::chrono::sys_days kShopLastDay{std::chrono::year{2025} / std::chrono::December / 31};

}  // namespace orven::bench
