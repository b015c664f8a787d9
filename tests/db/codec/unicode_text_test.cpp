#include "db/codec/unicode_text.h"

#include <gtest/gtest.h>

#include <string>

namespace orven::db {
namespace {

TEST(UnicodeText, TrimRemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  // no-break space, ideographic space, tab and line feed around; two spaces inside stay
  EXPECT_EQ(trim_white_space("\u00A0\u3000\t Budi  Santoso\n\u2003"), "Budi  Santoso");
  EXPECT_EQ(trim_white_space(" \u00A0 "), "");
  EXPECT_EQ(trim_white_space("é"), "é");
  // U+200B (zero width space) is not white space
  EXPECT_EQ(trim_white_space("\u200Bx\u200B"), "\u200Bx\u200B");
}

TEST(UnicodeText, EveryWhiteSpaceCharacterIsRecognised) {
  for (char32_t c : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x2005, 0x200A, 0x2028, 0x2029,
                     0x202F, 0x205F, 0x3000}) {
    EXPECT_TRUE(is_white_space(c)) << static_cast<std::uint32_t>(c);
  }
  for (char32_t c : {0x00, 0x1F, 0x41, 0x180E, 0x200B, 0xFEFF}) EXPECT_FALSE(is_white_space(c)) << std::uint32_t(c);
}

TEST(UnicodeText, CollapsingLeavesSingleSpacesBetweenWords) {
  EXPECT_EQ(collapse_white_space(" box\u00A0\u00A0 besar\t\n kecil "), "box besar kecil");
  EXPECT_EQ(collapse_white_space("\u3000\u2029"), "");
  EXPECT_EQ(collapse_white_space("satu"), "satu");
}

TEST(UnicodeText, CaseMappingIsFullUnicode) {
  EXPECT_EQ(to_lower("ÀDMIN Ünal ΣΟΦΙΑ"), "àdmin ünal σοφια");
  EXPECT_EQ(to_lower("KASIR_1.x"), "kasir_1.x");
  EXPECT_EQ(to_upper("straße"), "STRASSE");
  EXPECT_EQ(to_upper("vip-007 ﬁ"), "VIP-007 FI");
  // bytes that are not UTF-8 are kept around the mapped text
  EXPECT_EQ(to_upper("a\xff"
                     "b"),
            "A\xff"
            "B");
}

TEST(UnicodeText, CountsCharactersNotBytes) {
  EXPECT_EQ(char_count("abc"), 3u);
  EXPECT_EQ(char_count("ñandú"), 5u);
  EXPECT_EQ(char_count("😀😀"), 2u);
  EXPECT_EQ(char_count("\xff\xfe"), 2u);  // invalid bytes count one each
  EXPECT_EQ(char_count("\xe2\x82"), 2u);  // a cut-off character too
}

TEST(UnicodeText, FindsWhiteSpaceInside) {
  EXPECT_TRUE(contains_white_space("a\u00A0b"));
  EXPECT_FALSE(contains_white_space("a.b@c.id"));
}

TEST(UnicodeText, ControlAndBlankTexts) {
  struct Case {
    std::string text;
    bool control;
    bool blank;
  };
  const Case cases[] = {
      {"", false, true},
      {" \t\u00A0", true, true},  // tab is a control and white space
      {"\u200B\uFEFF ", false, true},
      {"\u00AD", false, true},  // soft hyphen, a format character
      {"a\u200B", false, false},
      {std::string("a\0", 2), true, false},
      {"\x1b[31m", true, false},
      {"\x7f", true, false},
      {"\u0085", true, true},  // NEXT LINE: control and white space
      {"\u009B", true, false},
      {"\u00A0\u00E9", false, false},
      {"\xff", false, false},  // not UTF-8: neither
  };
  for (const Case& c : cases) {
    EXPECT_EQ(contains_control(c.text), c.control) << c.text;
    EXPECT_EQ(is_blank(c.text), c.blank) << c.text;
  }
  // Every character of the control category, and none beside it.
  for (unsigned c = 0; c <= 0xA0; ++c) {
    std::string text = c < 0x80 ? std::string(1, static_cast<char>(c))
                                : std::string{static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    EXPECT_EQ(contains_control("a" + text + "b"), c < 0x20 || (c >= 0x7F && c <= 0x9F)) << std::hex << c;
  }
}

}  // namespace
}  // namespace orven::db
