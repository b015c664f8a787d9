#include "db/unicode_text.h"

#include <gtest/gtest.h>

namespace orven::db {
namespace {

TEST(UnicodeText, TrimRemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  // no-break space, ideographic space, tab and line feed around; two spaces inside stay
  EXPECT_EQ(trim_white_space("\u00A0\u3000\t Budi  Santoso\n\u2003"), "Budi  Santoso");
  EXPECT_EQ(trim_white_space(" \u00A0 "), "");
  EXPECT_EQ(trim_white_space("é"), "é");
}

TEST(UnicodeText, LowerCasingReachesBeyondAscii) {
  EXPECT_EQ(to_lower("ÀDMIN Ünal ΣΟΦΙΑ"), "àdmin ünal σοφια");
  EXPECT_EQ(to_lower("KASIR_1.x"), "kasir_1.x");
}

TEST(UnicodeText, CountsCharactersNotBytes) {
  EXPECT_EQ(char_count("abc"), 3u);
  EXPECT_EQ(char_count("ñandú"), 5u);
  EXPECT_EQ(char_count("😀😀"), 2u);
  EXPECT_EQ(char_count("\xff\xfe"), 2u);  // invalid bytes count one each
}

TEST(UnicodeText, FindsWhiteSpaceInside) {
  EXPECT_TRUE(contains_white_space("a\u00A0b"));
  EXPECT_FALSE(contains_white_space("a.b@c.id"));
}

}  // namespace
}  // namespace orven::db
