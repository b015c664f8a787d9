#pragma once
// Text rules that count characters rather than bytes: Unicode white space,
// trimming, lower-casing beyond ASCII and character counts of UTF-8 text.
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

// The text with every letter lower-cased (ASCII and beyond).
std::string to_lower(std::string_view text);

// The number of characters (Unicode scalar values) of the text.
std::size_t char_count(std::string_view text);

}  // namespace orven::db
