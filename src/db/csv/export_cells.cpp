// Cells of the CSV export: a stored value as text by its storage class, the
// rows of a query as such cells, and the date bounds of the dated kinds.

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "db/codec/unicode_text.h"
#include "db/csv.h"
#include "db/kredit.h"
#include "db/text_rules.h"

namespace orven::db {
namespace {

Result<std::string> parse_export_date(std::string_view text, std::string_view label) {
  Result<std::string> date = parse_date_ymd(text, label);
  if (!date) return fail(fmt::format("Tanggal {} tidak valid (gunakan YYYY-MM-DD)", label));
  return date;
}

bool has_date(const std::optional<std::string>& text) { return text && !trim_white_space(*text).empty(); }

bool is_digit_char(char c) { return c >= '0' && c <= '9'; }

// Whether two groups of the text stand side by side with only spaces between
// them ("62 812", "62 (21)"): no formula reads that, so a spreadsheet keeps
// the cell as text.
bool has_side_by_side_groups(std::string_view text) {
  char last = 0;
  bool spaced = false;
  for (char c : text) {
    if (c == ' ') {
      spaced = last != 0;
      continue;
    }
    if (spaced && (is_digit_char(last) || last == ')') && (is_digit_char(c) || c == '(')) return true;
    last = c;
    spaced = false;
  }
  return false;
}

}  // namespace

std::string csv_safe_plain_cell(std::string_view stored) {
  // Judged as it is written: without the hidden characters the guard drops.
  std::string shown = without_hidden_characters(stored);
  std::string_view text = shown;
  // "+1+cmd|' /C calc'!A0", "+1+1" and "+1 - 1" start like a telephone number
  // but are formulas: only one "+" at the start, before one number or before
  // groups that no formula reads, keeps its place.
  auto telephone_char = [](char c) { return is_digit_char(c) || c == ' ' || c == '-' || c == '(' || c == ')'; };
  std::string_view rest = text.starts_with('+') ? text.substr(1) : std::string_view();
  bool telephone = !rest.empty() && std::all_of(rest.begin(), rest.end(), telephone_char) &&
                   (std::all_of(rest.begin(), rest.end(), is_digit_char) || has_side_by_side_groups(rest));
  if (telephone) return std::string(text);
  return csv_safe_cell(text);
}

std::string real_cell_text(double value) {
  if (std::trunc(value) == value) {
    // 2^63 is the first whole double past the signed 64-bit range.
    constexpr double kTwoTo63 = 9223372036854775808.0;
    if (value >= kTwoTo63) return std::to_string(std::numeric_limits<std::int64_t>::max());
    if (value < -kTwoTo63) return std::to_string(std::numeric_limits<std::int64_t>::min());
    return std::to_string(static_cast<std::int64_t>(value));
  }
  // The shortest fixed notation that reads back the same; a fraction of a
  // double never needs more than 1100 characters.
  char buf[1100];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (ec != std::errc()) return fmt::format("{}", value);
  return std::string(buf, end);
}

std::string cell_text(const Query& row, int col) {
  if (col >= row.column_count()) return std::string();
  switch (row.storage_class(col)) {
    case SQLITE_INTEGER:
      return std::to_string(row.int64(col));
    case SQLITE_FLOAT:
      return real_cell_text(row.real(col));
    case SQLITE_TEXT:
      return lossy_utf8(row.text(col));
    default:  // NULL, blob
      return std::string();
  }
}

std::vector<std::vector<std::string>> query_text_rows(Query& q, int column_count, std::span<const int> guarded) {
  std::vector<std::vector<std::string>> rows;
  while (q.step()) {
    std::vector<std::string> cells;
    cells.reserve(static_cast<std::size_t>(column_count));
    for (int col = 0; col < column_count; ++col) {
      std::string cell = cell_text(q, col);
      bool free_text = std::find(guarded.begin(), guarded.end(), col) != guarded.end();
      cells.push_back(free_text ? csv_safe_cell(cell) : csv_safe_plain_cell(cell));
    }
    rows.push_back(std::move(cells));
  }
  return rows;
}

Result<std::pair<std::string, std::string>> export_date_range(const std::optional<std::string>& start,
                                                              const std::optional<std::string>& end) {
  std::string first = "1970-01-01";
  std::string last = "2999-12-31";
  if (has_date(start)) {
    ORVEN_TRY(first, parse_export_date(*start, "awal"));
  }
  if (has_date(end)) {
    ORVEN_TRY(last, parse_export_date(*end, "akhir"));
  }
  if (last < first) return fail("Tanggal akhir lebih awal dari tanggal awal");
  return std::pair{first + " 00:00:00", last + " 23:59:59"};
}

}  // namespace orven::db
