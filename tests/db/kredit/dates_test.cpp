/*
 * Checks that typed dates are turned into one canonical text or refused, and that today's date
 * already has that form. Payments and due dates rely on the form because such texts can be
 * compared directly.
 */
#include <gtest/gtest.h>

#include "db/kredit.h"

namespace orven::db {
namespace {

TEST(KreditDates, TypedDatesComeBackInTheirOneForm) {
  const std::pair<const char*, const char*> accepted[] = {
      {" \t2024-01-31\n", "2024-01-31"},
      {"2024-1-5", "2024-01-05"},
      {"2024-02-29", "2024-02-29"},
      {"2000-02-29", "2000-02-29"},
      {"\u00a02030-12-1\u3000", "2030-12-01"},
      {"24-3-5", "0024-03-05"},
      {"+2024-03-05", "2024-03-05"},
      {"+12024-03-05", "+12024-03-05"},
      {"-1-01-01", "-0001-01-01"},
  };
  // Blanks around the text go, Unicode ones included, and month and day are padded to two digits.
  // "24" stays the year 24, and a year of five digits needs its sign.
  for (const auto& [text, canonical] : accepted) {
    auto r = parse_date_ymd(text, "Jatuh tempo");
    ASSERT_TRUE(r) << text << ": " << r.error();
    EXPECT_EQ(*r, canonical) << text;
  }
  // 1900 was no leap year while 2000 was, so 29 February is refused only for the former. The label
  // passed in opens the message.
  for (const char* text :
       {"2023-02-29", "1900-02-29", "2024-13-01", "2024-04-31", "2024-00-10", "2024-01-00", "31-12-2024", "2024/01/31",
        "2024-01-31 10:00:00", "", "   ", "2024-001-05", "12345-01-01", "abcd-01-01", "2024--01-05", "2024-1-5-"}) {
    auto r = parse_date_ymd(text, "Tanggal");
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error(), "Tanggal tidak valid (format YYYY-MM-DD)") << text;
  }
}

TEST(KreditDates, TodayIsTheLocalDateInTheSameForm) {
  std::string today = today_ymd();
  EXPECT_EQ(today, local_today_text());
  EXPECT_EQ(parse_date_ymd(today, "Tanggal").value(), today);
}

}  // namespace
}  // namespace orven::db
