// The character classes of the text rules at their edges: which characters a
// name refuses, which of them free text keeps, and what the export drops.

#include "db/text_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orven::db {
namespace {

TEST(TextRules, EachCharacterMeetsTheNameTheFreeTextAndTheExportRules) {
  struct Case {
    std::string what;
    std::string character;
    bool name_ok;       // "Ko" + character + "pi" as a name
    bool free_text_ok;  // ... as free text
    bool exported;      // kept by the export
  };
  const Case cases[] = {
      {"tab", "\t", false, true, true},
      {"line feed", "\n", false, true, true},
      {"carriage return", "\r", false, true, true},
      {"vertical tab", "\v", false, false, false},
      {"form feed", "\f", false, false, false},
      {"escape", "\x1b", false, false, false},
      {"delete", "\x7f", false, false, false},
      {"U+0085 next line", "\xC2\x85", false, false, false},
      {"U+009F", "\xC2\x9F", false, false, false},
      {"U+00AD soft hyphen", "\u00AD", false, false, false},
      {"U+200B zero-width space", "\u200B", false, false, false},
      {"U+200D zero-width joiner", "\u200D", false, false, false},
      {"U+202E right-to-left override", "\u202E", false, false, false},
      {"U+2066 left-to-right isolate", "\u2066", false, false, false},
      {"U+FEFF byte-order mark", "\uFEFF", false, false, false},
      {"U+FDD0 noncharacter", "\xEF\xB7\x90", false, false, false},
      {"U+FFFE noncharacter", "\xEF\xBF\xBE", false, false, false},
      {"U+FFFF noncharacter", "\xEF\xBF\xBF", false, false, false},
      {"U+10FFFF noncharacter", "\xF4\x8F\xBF\xBF", false, false, false},
      {"U+E0001 language tag", "\xF3\xA0\x80\x81", false, false, false},
      // Shown characters and white space that is no control stay.
      {"space", " ", true, true, true},
      {"U+00A0 no-break space", "\u00A0", true, true, true},
      {"U+2028 line separator", "\u2028", true, true, true},
      {"U+FFFD replacement", "\uFFFD", true, true, true},
      {"U+FFFC object replacement", "\uFFFC", true, true, true},
      {"e with acute", "\u00E9", true, true, true},
      {"emoji", "\xF0\x9F\x98\x80", true, true, true},
      // A byte that is no UTF-8 is judged by the UTF-8 checks, not here.
      {"byte FF", "\xFF", true, true, true},
  };
  for (const Case& c : cases) {
    std::string text = "Ko" + c.character + "pi";
    EXPECT_EQ(check_name_chars(text, "Nama").ok(), c.name_ok) << c.what;
    EXPECT_EQ(contains_hidden_character(text), !c.name_ok) << c.what;
    EXPECT_EQ(check_free_text(text, "Catatan").ok(), c.free_text_ok) << c.what;
    EXPECT_EQ(without_hidden_characters(text), c.exported ? text : "Kopi") << c.what;
  }
}

TEST(TextRules, AnOptionalNameIsTrimmedBlankIsNoneAndHiddenIsRefused) {
  struct Case {
    std::optional<std::string> value;
    std::string outcome;  // the stored value, "<none>", or the refusal
  };
  const Case cases[] = {
      {std::nullopt, "<none>"},
      {"", "<none>"},
      {" \u00A0 ", "<none>"},
      {"\t", "<none>"},
      {"  Kapal Api ", "Kapal Api"},
      {"Kapal Api\n", "Merk tidak boleh berisi karakter kontrol"},
      {"\u200B", "Merk tidak boleh berisi karakter kontrol"},
      {"Kapal\u202EApi", "Merk tidak boleh berisi karakter kontrol"},
      {std::string("Kapal\0Api", 9), "Merk tidak boleh berisi karakter kontrol"},
      {"Kapal\x07", "Merk tidak boleh berisi karakter kontrol"},
      {std::string(11, 'x'), "Merk maksimal 10 karakter"},
  };
  for (const Case& c : cases) {
    auto r = optional_name(c.value, "Merk", 10);
    std::string outcome = !r ? r.error() : *r ? **r : "<none>";
    EXPECT_EQ(outcome, c.outcome) << c.value.value_or("<null>");
  }
}

}  // namespace
}  // namespace orven::db
