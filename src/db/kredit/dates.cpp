// The two date rules of due dates and payment dates: a typed date back in its
// one text form, and today's local date in the same form.

#include <fmt/format.h>

#include <cstdint>
#include <optional>

#include "db/codec/unicode_text.h"
#include "db/kredit.h"

namespace orven::db {
namespace {

// The calendar's range of years; a year outside it is no date.
constexpr std::int64_t kMaxYear = 262143;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads min_digits..max_digits digits at pos; nullopt when there are fewer.
std::optional<std::int64_t> read_number(std::string_view s, std::size_t& pos, std::size_t min_digits,
                                        std::size_t max_digits) {
  std::size_t start = pos;
  std::int64_t value = 0;
  while (pos < s.size() && pos - start < max_digits && is_digit(s[pos])) {
    value = value * 10 + (s[pos] - '0');
    if (value > kMaxYear) return std::nullopt;
    ++pos;
  }
  if (pos - start < min_digits) return std::nullopt;
  return value;
}

// A year of one to four digits, or a sign followed by any number of digits.
std::optional<std::int64_t> read_year(std::string_view s, std::size_t& pos) {
  if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    bool negative = s[pos] == '-';
    ++pos;
    auto v = read_number(s, pos, 1, s.size());
    if (!v) return std::nullopt;
    return negative ? -*v : *v;
  }
  return read_number(s, pos, 1, 4);
}

bool is_leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

std::int64_t days_in_month(std::int64_t y, std::int64_t m) {
  constexpr std::int64_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

std::optional<std::string> canonical_date(std::string_view s) {
  std::size_t pos = 0;
  auto year = read_year(s, pos);
  if (!year || pos >= s.size() || s[pos++] != '-') return std::nullopt;
  auto month = read_number(s, pos, 1, 2);
  if (!month || pos >= s.size() || s[pos++] != '-') return std::nullopt;
  auto day = read_number(s, pos, 1, 2);
  if (!day || pos != s.size()) return std::nullopt;
  if (*month < 1 || *month > 12 || *day < 1 || *day > days_in_month(*year, *month)) return std::nullopt;
  // Years outside 0..9999 carry their sign, so the text still reads back.
  std::string y = *year >= 0 && *year <= 9999 ? fmt::format("{:04}", *year) : fmt::format("{:+05}", *year);
  return fmt::format("{}-{:02}-{:02}", y, *month, *day);
}

}  // namespace

Result<std::string> parse_date_ymd(std::string_view text, std::string_view label) {
  if (auto date = canonical_date(trim_white_space(text))) return *date;
  return fail(fmt::format("{} tidak valid (format YYYY-MM-DD)", label));
}

std::string today_ymd() { return local_today_text(); }

}  // namespace orven::db
