/*
 * Handles UTF-8 text one character at a time. Trimming, the white-space search, lower-casing and
 * counting all walk the text through one decoder and advance by the length it reports, which is at
 * least one byte, so each walk ends even on broken input. Lower-casing alone also encodes again,
 * and its case tables are loaded once and shared.
 */
#include "db/unicode_text.h"

#include <locale.h>
#include <wctype.h>

namespace orven::db {
namespace {

struct Decoded {
  char32_t c;
  std::size_t len;
  bool valid;
};

// One character at pos; an invalid sequence gives its first byte alone.
Decoded decode_at(std::string_view s, std::size_t pos) {
  // The cast matters where char is signed: a byte such as 0xC3 would be negative and pass the
  // ASCII test below.
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char b0 = byte(pos);
  if (b0 < 0x80) return {b0, 1, true};
  std::size_t len = 0;
  char32_t c = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    c = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    c = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    c = b0 & 0x07;
  } else {
    return {b0, 1, false};
  }
  // A sequence cut off by the end of the text yields only its lead byte; the bytes after it are
  // then decoded on their own.
  if (pos + len > s.size()) return {b0, 1, false};
  for (std::size_t i = 1; i < len; ++i) {
    unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return {b0, 1, false};
    // Each following byte adds six bits: C3 A9 starts as 0x03 and becomes 0xE9.
    c = (c << 6) | (b & 0x3F);
  }
  // Indexed by length, the smallest value that needs that many bytes. C0 80 decodes to 0, below
  // 0x80, so this overlong form is invalid, as are surrogates.
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kMin[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {b0, 1, false};
  return {c, len, true};
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The C library's Unicode case tables; null when the locale is missing, and
// then only ASCII letters are lower-cased.
locale_t unicode_locale() {
  static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return loc;
}

char32_t lower_char(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
  locale_t loc = unicode_locale();
  if (!loc) return c;
  // Maps one character to one character, though its encoded length may change.
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), loc));
}

}  // namespace

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    Decoded d = decode_at(text, begin);
    if (!d.valid || !is_white_space(d.c)) break;
    begin += d.len;
  }
  // Scan forward so multi-byte characters are read whole; remember where the
  // last non-white character ends.
  std::size_t end = begin;
  // For " a b " the end moves past a, stays over the inner space and moves past b.
  for (std::size_t pos = begin; pos < text.size();) {
    Decoded d = decode_at(text, pos);
    pos += d.len;
    if (!d.valid || !is_white_space(d.c)) end = pos;
  }
  return text.substr(begin, end - begin);
}

bool contains_white_space(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    Decoded d = decode_at(text, pos);
    if (d.valid && is_white_space(d.c)) return true;
    pos += d.len;
  }
  return false;
}

std::string to_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    Decoded d = decode_at(text, pos);
    if (d.valid) {
      append_utf8(out, lower_char(d.c));
    } else {
      // An invalid byte is copied as it stands; encoding its value would turn it into two bytes.
      out += text[pos];
    }
    pos += d.len;
  }
  return out;
}

std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < text.size(); ++n) pos += decode_at(text, pos).len;
  return n;
}

}  // namespace orven::db
