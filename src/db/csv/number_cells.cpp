// Number cells as shops type them: "Rp 12.500", "12,5", "1.234,56".

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "db/codec/unicode_text.h"
#include "db/csv.h"

namespace orven::db {
namespace {

// Turns one typed cell into a number for the import. parse_csv_number strips currency text and
// spaces, settles which separator is the decimal mark and converts the result; parse_csv_money and
// parse_csv_int build on it and add their own range and whole-number rules. Failures carry the
// caller's label, so the message names the column. This bound is inclusive and is tested before
// rounding.
constexpr double kCsvMoneyMax = 9999999999.0;

// The search resumes where the erased piece stood, so text that only joins up across the gap
// stays. An empty piece would loop forever.
void erase_all(std::string& text, std::string_view what) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) text.erase(at, what.size());
}

std::size_t count_of(std::string_view text, char c) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), c));
}

// A single separator standing once, with other than three characters after
// it, is a decimal mark; any other use of it groups thousands.
bool is_decimal_mark(std::string_view text, char mark) {
  return count_of(text, mark) == 1 && text.size() - text.find(mark) - 1 != 3;
}

// Digits with at most one "." and at least one digit.
bool is_plain_decimal(std::string_view text) {
  bool digit = false, point = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digit;
}

}  // namespace

Result<double> parse_csv_number(std::string_view cell, std::string_view label) {
  auto not_a_number = [&] { return fail(fmt::format("{} harus berupa angka (contoh 12500 atau 12.500)", label)); };
  std::string text = to_lower(trim_white_space(cell));
  erase_all(text, "rp");
  erase_all(text, " ");
  erase_all(text, "\xC2\xA0");
  // A cell holding only "Rp" is empty by now and fails here. Signs and exponents fail too, so no
  // result is ever negative.
  if (text.empty() || text.find_first_not_of("0123456789.,") != std::string::npos) return not_a_number();

  bool dot = text.find('.') != std::string::npos;
  bool comma = text.find(',') != std::string::npos;
  if (dot && comma) {
    // With both marks present, the later one is the decimal: "1.234,56" becomes "1234.56", and so
    // does "1,234.56".
    if (text.rfind(',') > text.rfind('.')) {
      erase_all(text, ".");
      std::replace(text.begin(), text.end(), ',', '.');
    } else {
      erase_all(text, ",");
    }
  } else if (comma) {
    if (is_decimal_mark(text, ',')) {
      std::replace(text.begin(), text.end(), ',', '.');
    } else {
      erase_all(text, ",");
    }
  } else if (dot && !is_decimal_mark(text, '.')) {
    erase_all(text, ".");
  }
  // Catches what the separator step leaves over, such as "1.234,5,6" turned into "1234.5.6", or a
  // lone ".".
  if (!is_plain_decimal(text)) return not_a_number();

  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  if (ec == std::errc::result_out_of_range) {
    // Beyond a double: infinite when the whole part holds a non-zero digit,
    // else the smallest fraction, which is still not a whole number.
    std::string_view whole = std::string_view(text).substr(0, text.find('.'));
    return whole.find_first_not_of('0') != std::string_view::npos ? std::numeric_limits<double>::infinity()
                                                                  : std::numeric_limits<double>::denorm_min();
  }
  if (ec != std::errc() || end != text.data() + text.size()) return not_a_number();
  return value;
}

Result<std::int64_t> parse_csv_money(std::string_view cell, std::string_view label) {
  ORVEN_TRY(double value, parse_csv_number(cell, label));
  // Infinity from an oversized cell stops here, before the cast below, which needs a value that
  // fits.
  if (!std::isfinite(value) || value < 0 || value > kCsvMoneyMax) {
    return fail(fmt::format("{} di luar batas wajar", label));
  }
  // Halves round away from zero: "12,5" gives 13.
  return static_cast<std::int64_t>(std::round(value));
}

Result<std::int64_t> parse_csv_int(std::string_view cell, std::string_view label, std::int64_t lowest,
                                   std::int64_t highest) {
  ORVEN_TRY(double value, parse_csv_number(cell, label));
  // Infinity skips this test, so a huge whole number gets the range message instead.
  if (std::isfinite(value) && value != std::trunc(value)) return fail(fmt::format("{} harus bilangan bulat", label));
  // Saturating: 2^63 is the first double beyond the type.
  constexpr double kCsvIntLimit = 9223372036854775808.0;
  // Casting a double outside the type's range is undefined, so both ends are clamped first.
  std::int64_t n = value >= kCsvIntLimit    ? std::numeric_limits<std::int64_t>::max()
                   : value <= -kCsvIntLimit ? std::numeric_limits<std::int64_t>::min()
                                            : static_cast<std::int64_t>(value);
  if (n < lowest || n > highest) return fail(fmt::format("{} harus antara {} dan {}", label, lowest, highest));
  return n;
}

}  // namespace orven::db
