#pragma once
// Text rules that count characters rather than bytes: Unicode white space,
// trimming, collapsing, full case mapping and character counts of UTF-8 text.
// Bytes that are not valid UTF-8 count as one character each and are kept.

#include <cstddef>
#include <string>
#include <string_view>

namespace orven::db {

// True for the characters of Unicode's White_Space property.
bool is_white_space(char32_t c);

// The text without white space at either end.
std::string_view trim_white_space(std::string_view text);

// True when any character of the text is white space.
bool contains_white_space(std::string_view text);

// The words of the text joined by single spaces: every run of white space
// becomes one U+0020 and none is left at either end.
std::string collapse_white_space(std::string_view text);

// True when the text holds a control character (general category Cc:
// U+0000–U+001F and U+007F–U+009F, the white space among them included).
bool contains_control(std::string_view text);

// True when the text shows nothing: only white space and format characters
// (general category Cf, such as U+200B and U+FEFF), or nothing at all.
bool is_blank(std::string_view text);

// The text with full Unicode case mapping (one character may become several).
std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);

// True when the text holds U+0000, which no name or label may hold.
inline bool contains_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// The number of characters (Unicode scalar values) of the text.
std::size_t char_count(std::string_view text);

// True when the text is well-formed UTF-8 (no surrogates, no overlong forms).
bool is_valid_utf8(std::string_view text);

// Equal when the letters A to Z are compared without regard to case (other
// bytes as they are).
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// The text with every byte sequence that is not well-formed UTF-8 (overlong
// forms and surrogates included) replaced by U+FFFD, one per byte.
std::string lossy_utf8(std::string_view raw);

// The first `count` characters of the text (all of it when it is shorter).
std::string_view first_chars(std::string_view text, std::size_t count);

}  // namespace orven::db
