/*
 * Decides which characters a text may hold and brings accepted text into the form that is stored.
 * Every scan for hidden characters walks the text through for_each_char and asks
 * is_hidden_character, so a change to either reaches the names, the free text and the export
 * alike. The check functions only pass or refuse, while the require and optional functions also
 * return the cleaned text. They differ mainly in whether the characters are checked before or
 * after white space is cleaned, which decides if a stray tab or line break is refused or quietly
 * dropped.
 */
#include "db/text_rules.h"

#include <fmt/format.h>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "db/codec/unicode_text.h"

namespace orven::db {
namespace {

std::string too_long(std::string_view label, std::size_t limit) {
  return fmt::format("{} maksimal {} karakter", label, limit);
}

std::string holds_control(std::string_view label) {
  return fmt::format("{} tidak boleh berisi karakter kontrol", label);
}

bool is_line_break_or_tab(char32_t c) { return c == U'\t' || c == U'\n' || c == U'\r'; }

// Calls visit(character, bytes) for each character of the text; a byte that
// starts no valid UTF-8 character is passed alone with a negative character.
template <typename Visit>
void for_each_char(std::string_view text, Visit visit) {
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t next = pos;
    UChar32 c = 0;
    U8_NEXT(text.data(), next, text.size(), c);
    // U8_NEXT may step over several bytes of a broken sequence; going back to one byte lets the
    // rest be read afresh. For E2 82 41, E2 and 82 are each passed alone, then 41 as the letter A.
    if (c < 0) next = pos + 1;
    visit(c, text.substr(pos, next - pos));
    pos = next;
  }
}

bool contains_hidden_other_than_line_breaks(std::string_view text) {
  bool found = false;
  for_each_char(text, [&](UChar32 c, std::string_view) {
    // A negative c is a byte that is not UTF-8, not a character, so it never counts as hidden.
    if (c >= 0 && is_hidden_character(static_cast<char32_t>(c)) && !is_line_break_or_tab(static_cast<char32_t>(c)))
      found = true;
  });
  return found;
}

}  // namespace

bool is_hidden_character(char32_t c) {
  auto code = static_cast<UChar32>(c);
  int8_t type = u_charType(code);
  return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR || u_hasBinaryProperty(code, UCHAR_NONCHARACTER_CODE_POINT);
}

bool contains_hidden_character(std::string_view text) {
  bool found = false;
  for_each_char(text, [&](UChar32 c, std::string_view) {
    if (c >= 0 && is_hidden_character(static_cast<char32_t>(c))) found = true;
  });
  return found;
}

Status check_name_chars(std::string_view text, std::string_view label) {
  // A name holding U+0000 is no name: SQLite's comparisons stop at it.
  if (is_blank(text) || contains_nul(text)) return fail(fmt::format("{} wajib diisi", label));
  if (contains_hidden_character(text)) return fail(holds_control(label));
  return ok();
}

Result<std::string> require_text(std::string_view value, std::string_view label, std::size_t limit) {
  // Collapsing comes first, so a tab between two words is already a space when the characters are
  // checked, and the limit counts the collapsed text.
  std::string text = collapse_white_space(value);
  ORVEN_CHECK(check_name_chars(text, label));
  if (char_count(text) > limit) return fail(too_long(label, limit));
  return text;
}

Result<std::string> require_name(std::string_view value, std::string_view label, std::size_t limit) {
  // The value is checked raw here and again, collapsed, in require_text. Without this first pass a
  // tab inside a name would become a space and be accepted.
  ORVEN_CHECK(check_name_chars(value, label));
  return require_text(value, label, limit);
}

Result<std::optional<std::string>> optional_name(const std::optional<std::string>& value, std::string_view label,
                                                 std::size_t limit) {
  if (!value) return std::optional<std::string>();
  std::string_view text = trim_white_space(*value);
  // Blank input leaves before the character check, so a lone line break means no value, while the
  // same line break after a word is refused below.
  if (text.empty()) return std::optional<std::string>();
  // Checked as typed: a line break or tab at either end is refused, not trimmed.
  ORVEN_CHECK(check_code_chars(*value, label));
  if (char_count(text) > limit) return fail(too_long(label, limit));
  return std::optional<std::string>(text);
}

Status check_code_chars(std::string_view text, std::string_view label) {
  if (contains_hidden_character(text)) return fail(holds_control(label));
  return ok();
}

Status check_free_text(std::string_view text, std::string_view label) {
  if (contains_hidden_other_than_line_breaks(text)) return fail(holds_control(label));
  return ok();
}

Status refuse_nul(std::string_view text, std::string_view label) {
  if (contains_nul(text)) return fail(holds_control(label));
  return ok();
}

Result<std::optional<std::string>> optional_text(const std::optional<std::string>& value, std::string_view label,
                                                 std::size_t limit) {
  if (!value) return std::optional<std::string>();
  std::string_view text = trim_white_space(*value);
  if (text.empty()) return std::optional<std::string>();
  // Checks the trimmed text, unlike optional_name, so line breaks at the ends are dropped; those
  // inside pass check_free_text and are stored.
  ORVEN_CHECK(check_free_text(text, label));
  if (char_count(text) > limit) return fail(too_long(label, limit));
  return std::optional<std::string>(text);
}

std::string without_hidden_characters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for_each_char(text, [&](UChar32 c, std::string_view bytes) {
    bool hidden =
        c >= 0 && is_hidden_character(static_cast<char32_t>(c)) && !is_line_break_or_tab(static_cast<char32_t>(c));
    // Copies the original bytes, not a re-encoded character, which keeps invalid bytes unchanged.
    // The letters a and b with U+200B between them come out as ab.
    if (!hidden) out.append(bytes);
  });
  return out;
}

}  // namespace orven::db
