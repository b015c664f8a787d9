/*
 * Trims, searches, counts, cuts and changes the case of UTF-8 text that may hold invalid bytes.
 * The character scans step through the text with decode_at, which reports an invalid byte as a
 * one-byte unit with a negative code point, so a scan always moves on and decides for itself what
 * such a byte means. The case functions hand the valid stretches between invalid bytes to ICU. Two
 * functions work on raw bytes instead: the ASCII comparison, and lossy_utf8, which checks the
 * encoding by hand and replaces what does not fit.
 */
#include "db/codec/unicode_text.h"

#include <algorithm>

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace orven::db {
namespace {

struct Decoded {
  UChar32 c;        // negative for a byte that starts no valid character
  std::size_t len;  // bytes taken: 1 for an invalid byte
};

Decoded decode_at(std::string_view s, std::size_t pos) {
  std::size_t i = pos;
  UChar32 c = 0;
  U8_NEXT(s.data(), i, s.size(), c);
  // U8_NEXT may have moved past several bytes of a broken sequence; taking just one lets the scan
  // try again at the next byte, which may start a valid character.
  if (c < 0) return {-1, 1};
  return {c, i - pos};
}

bool white_at(const Decoded& d) { return d.c >= 0 && is_white_space(static_cast<char32_t>(d.c)); }

using Mapper = void (*)(std::string_view, std::string&);

void map_lower(std::string_view run, std::string& out) {
  icu::StringByteSink<std::string> sink(&out);
  UErrorCode status = U_ZERO_ERROR;
  icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(run.data(), static_cast<int32_t>(run.size())), sink, nullptr,
                            status);
  if (U_FAILURE(status)) out.append(run);
}

void map_upper(std::string_view run, std::string& out) {
  icu::StringByteSink<std::string> sink(&out);
  UErrorCode status = U_ZERO_ERROR;
  icu::CaseMap::utf8ToUpper("", 0, icu::StringPiece(run.data(), static_cast<int32_t>(run.size())), sink, nullptr,
                            status);
  if (U_FAILURE(status)) out.append(run);
}

// Maps each run of valid UTF-8 as a whole (so context such as a final sigma
// is seen) and copies invalid bytes unchanged.
std::string map_case(std::string_view text, Mapper mapper) {
  std::string out;
  out.reserve(text.size());
  std::size_t run_start = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    Decoded d = decode_at(text, pos);
    // For the bytes A, B, FF, C the run AB is mapped, FF is copied and run_start becomes 3, so the
    // call after the loop maps C.
    if (d.c < 0) {
      mapper(text.substr(run_start, pos - run_start), out);
      out += text[pos];
      run_start = pos + 1;
    }
    pos += d.len;
  }
  mapper(text.substr(run_start), out);
  return out;
}

}  // namespace

// Follows Unicode's White_Space property, which includes the no-break space U+00A0 but not the
// zero width space U+200B.
bool is_white_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    Decoded d = decode_at(text, begin);
    if (!white_at(d)) break;
    begin += d.len;
  }
  // Scan forward so multi-byte characters are read whole; remember where the
  // last character that is not white space ends.
  std::size_t end = begin;
  for (std::size_t pos = begin; pos < text.size();) {
    Decoded d = decode_at(text, pos);
    pos += d.len;
    if (!white_at(d)) end = pos;
  }
  return text.substr(begin, end - begin);
}

bool contains_white_space(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    Decoded d = decode_at(text, pos);
    if (white_at(d)) return true;
    pos += d.len;
  }
  return false;
}

std::string collapse_white_space(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool pending_space = false;
  for (std::size_t pos = 0; pos < text.size();) {
    Decoded d = decode_at(text, pos);
    if (white_at(d)) {
      // White space is held back until another character follows, so a run becomes one space and
      // none is left at either end.
      pending_space = !out.empty();
    } else {
      if (pending_space) out += ' ';
      pending_space = false;
      out.append(text.substr(pos, d.len));
    }
    pos += d.len;
  }
  return out;
}

bool contains_control(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    Decoded d = decode_at(text, pos);
    if (d.c >= 0 && u_charType(d.c) == U_CONTROL_CHAR) return true;
    pos += d.len;
  }
  return false;
}

bool is_blank(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    Decoded d = decode_at(text, pos);
    // Format characters such as U+200B count as blank too, an invalid byte does not, and empty
    // text is blank.
    if (!white_at(d) && (d.c < 0 || u_charType(d.c) != U_FORMAT_CHAR)) return false;
    pos += d.len;
  }
  return true;
}

std::string to_lower(std::string_view text) { return map_case(text, map_lower); }

std::string to_upper(std::string_view text) { return map_case(text, map_upper); }

std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < text.size(); ++n) pos += decode_at(text, pos).len;
  return n;
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    Decoded d = decode_at(text, pos);
    if (d.c < 0) return false;
    pos += d.len;
  }
  return true;
}

std::string_view first_chars(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < count && pos < text.size(); ++n) pos += decode_at(text, pos).len;
  return text.substr(0, pos);
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  // The sizes are compared first because std::equal reads as many bytes from b as a has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return fold(x) == fold(y); });
}

std::string lossy_utf8(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  std::size_t i = 0;
  while (i < raw.size()) {
    auto c = static_cast<unsigned char>(raw[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    // A sequence cut off by the end of the input is invalid, and this test keeps the loop below
    // from reading past it.
    bool valid = len > 0 && i + len <= raw.size();
    for (std::size_t k = 1; valid && k < len; ++k) valid = (static_cast<unsigned char>(raw[i + k]) >> 6) == 0x2;
    if (valid && len > 1) {
      // Reject overlong forms and surrogates.
      auto c1 = static_cast<unsigned char>(raw[i + 1]);
      if ((len == 2 && c < 0xC2) || (len == 3 && c == 0xE0 && c1 < 0xA0) || (len == 3 && c == 0xED && c1 >= 0xA0) ||
          (len == 4 && c == 0xF0 && c1 < 0x90) || (len == 4 && (c > 0xF4 || (c == 0xF4 && c1 >= 0x90)))) {
        valid = false;
      }
    }
    if (valid) {
      out.append(raw.substr(i, len));
      i += len;
    } else {
      // Appends U+FFFD and steps one byte only, so the overlong pair C0 80 gives two of them: C0
      // fails the check above, and 80 cannot start a character.
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

}  // namespace orven::db
