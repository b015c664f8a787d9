#pragma once
// The character rules of every text a writer stores: names, codes and free
// text. A name or code may hold no character that hides or reorders what is
// shown (a control, a format character such as U+202E or U+200B, a
// noncharacter) and must show something; free text (an address, a note, a
// description) keeps its line breaks and tabs but holds no other such
// character. Every writer of a name, code or free text checks it here, and
// the CSV export drops what a stored text should never have held.
//
// The refusals name the field: "{label} wajib diisi" and
// "{label} tidak boleh berisi karakter kontrol".

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orven::db {

// True for a control character (general category Cc: U+0000–U+001F and
// U+007F–U+009F), a format character (Cf, such as U+202E, which reorders what
// follows it, or U+200B, which shows nothing) or a noncharacter (U+FDD0–U+FDEF,
// U+FFFE and U+FFFF of every plane).
bool is_hidden_character(char32_t c);

// True when any character of the text is hidden (see is_hidden_character).
bool contains_hidden_character(std::string_view text);

// ---- Names ----

// A name or code as typed: "{label} wajib diisi" when it shows nothing (only
// white space and format characters such as U+200B) or holds U+0000,
// "{label} tidak boleh berisi karakter kontrol" when it holds another control
// character (tab, line breaks and U+0085 included), a format character or a
// noncharacter.
Status check_name_chars(std::string_view text, std::string_view label);

// The value with every run of white space made one space and none at either
// end, checked by check_name_chars. Fails as it does, or with
// "{label} maksimal {limit} karakter" when it has more characters than limit.
// For a one-line text (a reason, a description), whose line breaks become spaces.
Result<std::string> require_text(std::string_view value, std::string_view label, std::size_t limit);

// A name as require_text gives it, refused as check_name_chars refuses the
// value as typed: a control character that is also white space (a tab, a
// line break, U+0085) is refused, not made a space.
Result<std::string> require_name(std::string_view value, std::string_view label, std::size_t limit);

// An optional name (a brand): the value trimmed at both ends, none for no
// value or a blank one; "{label} tidak boleh berisi karakter kontrol" when it
// holds a hidden character, "{label} maksimal {limit} karakter" when longer.
Result<std::optional<std::string>> optional_name(const std::optional<std::string>& value, std::string_view label,
                                                 std::size_t limit);

// A code kept as typed (one the record already holds, which the format rule
// for new codes no longer judges): "{label} tidak boleh berisi karakter
// kontrol" when it holds a hidden character.
Status check_code_chars(std::string_view text, std::string_view label);

// ---- Free text ----

// Free text: "{label} tidak boleh berisi karakter kontrol" when it holds a
// hidden character other than a tab, a line feed or a carriage return.
Status check_free_text(std::string_view text, std::string_view label);

// "{label} tidak boleh berisi karakter kontrol" when the text holds U+0000,
// at which SQLite's text functions stop; for a text copied from elsewhere.
Status refuse_nul(std::string_view text, std::string_view label);

// Optional free text: the value trimmed at both ends (inner white space and
// line breaks kept); none for no value or a blank one. Fails as
// check_free_text does, or with "{label} maksimal {limit} karakter".
Result<std::optional<std::string>> optional_text(const std::optional<std::string>& value, std::string_view label,
                                                 std::size_t limit);

// ---- Export ----

// The text without its hidden characters, tabs and line breaks kept: what a
// file written for people holds of a stored text. Bytes that are not UTF-8
// are kept as they are.
std::string without_hidden_characters(std::string_view text);

}  // namespace orven::db
