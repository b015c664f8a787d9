/*
 * Covers the rules for member codes: checking a typed code, formatting a number as MBR- plus
 * digits, and finding the next number from the codes already stored. Number lookups read the
 * member table, so the tests fill it with direct inserts.
 */
#include <gtest/gtest.h>

#include "db/master_data.h"
#include "db/master_fixture.h"
#include "db/member.h"

namespace orven::db {
namespace {

TEST(ValidateMemberCode, TrimsUpperCasesAndAppliesTheOneRule) {
  const std::string kRule = "Kode member 3–30 karakter: huruf, angka, strip, garis bawah, atau titik (tanpa spasi)";
  struct Case {
    std::string input;
    std::string expected;  // empty: refused
  };
  // Upper-casing comes before the character check, and "straße" passes because it turns into plain
  // "STRASSE". "ÉLAN" stays outside ASCII and is refused. The no-break space is trimmed at the
  // end, while a space or tab inside the code is an error.
  const std::vector<Case> cases = {
      {"  vip-007 \u00A0", "VIP-007"},
      {"a_b.c", "A_B.C"},
      {"straße", "STRASSE"},
      {std::string(30, 'k'), std::string(30, 'K')},
      {"ab", ""},
      {std::string(31, 'k'), ""},
      {"VIP 007", ""},
      {"VIP\t007", ""},
      {"VIP/007", ""},
      {"KOPI☕", ""},
      {"ÉLAN", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    auto r = validate_member_code(c.input);
    if (c.expected.empty()) {
      ASSERT_FALSE(r) << c.input;
      EXPECT_EQ(r.error(), kRule);
    } else {
      ASSERT_TRUE(r) << c.input << ": " << r.error();
      EXPECT_EQ(*r, c.expected);
    }
  }
}

TEST(FormatMemberCode, PadsToSixDigitsAndWritesLargerNumbersInFull) {
  EXPECT_EQ(format_member_code(1), "MBR-000001");
  EXPECT_EQ(format_member_code(999999), "MBR-999999");
  EXPECT_EQ(format_member_code(1000000), "MBR-1000000");
  // Six digits is a minimum width, so the largest 64-bit value is written whole, without wrapping
  // or cutting.
  EXPECT_EQ(format_member_code(UINT64_MAX), "MBR-18446744073709551615");
}

class MemberCodes : public test::MasterTest {
 protected:
  // Skips validation, which lets a test store codes such as "MBR-" or lower-case ones.
  void add_member(std::int64_t id, const char* code) {
    db_.query("INSERT INTO member (id_member, kode_member, nama) VALUES (?1, ?2, 'M')").bind_all(id, code).run();
  }
};

TEST_F(MemberCodes, AnEmptyTableStartsAtOne) {
  EXPECT_EQ(max_member_code_number(db_), 0u);
  EXPECT_EQ(generate_member_code(db_), "MBR-000001");
}

TEST_F(MemberCodes, OnlyMbrCodesOfDigitsCountAnyLetterCaseAndAnyPadding) {
  add_member(1, "MBR-000041");
  add_member(2, "MBR-42");
  add_member(3, "MBR-9X");
  add_member(4, "VIP-0100");
  add_member(5, "MBR-");
  // 41 and 42 count, the latter despite its missing padding. "MBR-9X", "VIP-0100" and the bare
  // prefix are passed over.
  EXPECT_EQ(max_member_code_number(db_), 42u);
  EXPECT_EQ(generate_member_code(db_), "MBR-000043");
  add_member(6, "mbr-000050");
  EXPECT_EQ(generate_member_code(db_), "MBR-000051");
}

TEST_F(MemberCodes, TheSeventhDigitFollowsNineHundredNinetyNineThousandNineHundredNinetyNine) {
  add_member(1, "MBR-999999");
  EXPECT_EQ(generate_member_code(db_), "MBR-1000000");
  // Codes must be compared as numbers. As text "MBR-999999" sorts after "MBR-1000000", and the
  // taken code would be offered again.
  add_member(2, "MBR-1000000");
  EXPECT_EQ(generate_member_code(db_), "MBR-1000001");
}

TEST_F(MemberCodes, TheFreeCodeSearchSkipsTakenCodesAndAdvancesTheCounter) {
  add_member(1, "MBR-000003");
  add_member(2, "mbr-000004");
  // The search starts after the counter: 3 is taken, 4 is taken in lower case, 5 is free. The
  // second call gives 6 although 5 was never stored, so the counter alone keeps codes of one run
  // apart.
  std::uint64_t counter = 2;
  EXPECT_EQ(next_free_member_code(db_, counter), "MBR-000005");
  EXPECT_EQ(counter, 5u);
  EXPECT_EQ(next_free_member_code(db_, counter), "MBR-000006");
}

TEST_F(MemberCodes, TakenIgnoresAsciiCaseAndLeavesOutTheGivenMember) {
  add_member(1, "MBR-000001");
  // The last argument is the member to leave out; 0 matches none of the rows here.
  EXPECT_TRUE(member_code_taken(db_, "mbr-000001", 0));
  EXPECT_FALSE(member_code_taken(db_, "mbr-000001", 1));
  EXPECT_FALSE(member_code_taken(db_, "MBR-000002", 0));
}

TEST_F(MemberCodes, ASuggestionIsNotReserved) {
  // Nothing is stored between the calls, so both get the same code.
  EXPECT_EQ(generate_member_code(db_), "MBR-000001");
  EXPECT_EQ(generate_member_code(db_), "MBR-000001");
}

}  // namespace
}  // namespace orven::db
