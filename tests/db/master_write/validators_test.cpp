/*
 * Checks the text, phone, position and usage-list rules as plain functions, then the helpers that
 * query the database. The text and phone validators have three possible answers: a value, no value
 * or an error. Outcome folds these into one comparable value, so their tests can be tables of
 * input and expected answer. The database helpers run on the fixture and get their rows by direct
 * inserts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/master_data.h"
#include "db/master_fixture.h"
#include "db/text_rules.h"

namespace orven::db {
namespace {

// What a validator answers, as one comparable value.
struct Outcome {
  std::optional<std::string> value;  // none: no value (for the optional validators)
  std::string error;                 // empty: success
  bool operator==(const Outcome&) const = default;
};

// gtest finds this operator by argument lookup and uses it to print both sides of a failed
// comparison. The quotes make leading and trailing blanks visible.
std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  if (!o.error.empty()) return os << "error \"" << o.error << "\"";
  return os << (o.value ? "\"" + *o.value + "\"" : std::string("none"));
}

Outcome value(std::string v) { return {std::move(v), ""}; }
Outcome none() { return {std::nullopt, ""}; }
Outcome error(std::string e) { return {std::nullopt, std::move(e)}; }

// For a string result the value is wrapped directly. For other types *r has to convert to an
// optional string, so a success that holds no value compares equal to none().
template <class T>
Outcome outcome_of(const Result<T>& r) {
  if (!r) return error(r.error());
  if constexpr (std::is_same_v<T, std::string>) {
    return value(*r);
  } else {
    return {*r, ""};
  }
}

// Here n counts pieces, not bytes: repeat("é", 100) is 200 bytes long.
std::string repeat(std::string_view piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

TEST(RequireText, CollapsesUnicodeWhiteSpaceAndCountsCharactersAgainstTheLimit) {
  struct Case {
    std::string input;
    std::size_t limit;
    Outcome expected;
  };
  // The limit applies to characters left after trimming, so 30 letters with blanks around them fit
  // a limit of 30, and "a 😀 b" counts as 5 although it takes 8 bytes. U+0000 makes a name count as
  // missing even between letters. Those inputs pass their length to std::string, since a plain
  // literal would end at the zero byte.
  const std::vector<Case> cases = {
      {" Kopi\t\n Susu\u00A0", 100, value("Kopi Susu")},
      {"Kopi   \u3000 Susu", 100, value("Kopi Susu")},
      {"\u2028Teh\u2003Manis\u0085", 100, value("Teh Manis")},
      {"", 100, error("Nama kategori wajib diisi")},
      {" \t\r\n\u00A0 ", 100, error("Nama kategori wajib diisi")},
      {std::string("\0", 1), 100, error("Nama kategori wajib diisi")},
      {std::string("Kopi\0Susu", 9), 100, error("Nama kategori wajib diisi")},
      // 100 letters of two bytes each pass a limit of 100; one more fails.
      {repeat("é", 100), 100, value(repeat("é", 100))},
      {repeat("é", 101), 100, error("Nama kategori maksimal 100 karakter")},
      {repeat("ア", 30), 30, value(repeat("ア", 30))},
      {"  " + repeat("x", 30) + "  ", 30, value(repeat("x", 30))},
      {repeat("x", 31), 30, error("Nama kategori maksimal 30 karakter")},
      {"a 😀 b", 5, value("a 😀 b")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome_of(require_text(c.input, "Nama kategori", c.limit)), c.expected) << c.input;
  }
}

TEST(OptionalText, TrimsTheEndsKeepsTheInsideAndTurnsBlankIntoNoValue) {
  struct Case {
    std::optional<std::string> input;
    Outcome expected;
  };
  // Trimming comes before the length check, so 255 letters plus two outer spaces still pass. The
  // double space and line break inside the address survive, unlike in a required name.
  const std::vector<Case> cases = {
      {std::nullopt, none()},
      {"", none()},
      {" \t\u00A0\n", none()},
      {"  Jl.  Merdeka\n No. 5  ", value("Jl.  Merdeka\n No. 5")},
      {repeat("ü", 255), value(repeat("ü", 255))},
      {" " + repeat("ü", 255) + " ", value(repeat("ü", 255))},
      {repeat("ü", 256), error("Alamat maksimal 255 karakter")},
  };
  for (const Case& c : cases) {
    auto r = optional_text(c.input, "Alamat", 255);
    // *r is itself an optional: empty without an error means that the blank input was accepted as
    // no value.
    Outcome got = r ? Outcome{*r, ""} : error(r.error());
    EXPECT_EQ(got, c.expected) << c.input.value_or("<none>");
  }
}

TEST(NormalizePhone, KeepsALeadingPlusAndTheDigitsAndRefusesAnythingElse) {
  const std::string kChars = "Nomor telepon hanya boleh berisi angka (boleh diawali +)";
  const std::string kDigits = "Nomor telepon harus 6–16 digit";
  struct Case {
    std::optional<std::string> input;
    Outcome expected;
  };
  // Spaces, brackets, hyphens and dots are dropped, and a plus is allowed only in front. Inside
  // the number a tab or no-break space is refused, though blanks at the ends are trimmed. The
  // character check runs before the count of 6 to 16 digits, and the plus is not counted: "+12345"
  // has five digits and fails, while "---" passes the first check and fails with none.
  const std::vector<Case> cases = {
      {std::nullopt, none()},
      {"", none()},
      {"  \t ", none()},
      {" +62 (812) 345-678.90 ", value("+6281234567890")},
      {"0812-3456-7890", value("081234567890")},
      {"62+812345", error(kChars)},
      {"++62812345", error(kChars)},
      {"0812 345a678", error(kChars)},
      {"0812/345678", error(kChars)},
      {"0812\t345678", error(kChars)},
      {"0812\u00A0345678", error(kChars)},
      {"٠٨١٢٣٤٥٦٧٨", error(kChars)},  // digits of another script
      {"---", error(kDigits)},
      {"+", error(kDigits)},
      {"12345", error(kDigits)},
      {"+12345", error(kDigits)},
      {"123456", value("123456")},
      {"1234567890123456", value("1234567890123456")},
      {"12345678901234567", error(kDigits)},
  };
  for (const Case& c : cases) {
    auto r = normalize_phone(c.input);
    Outcome got = r ? Outcome{*r, ""} : error(r.error());
    EXPECT_EQ(got, c.expected) << c.input.value_or("<none>");
  }
}

TEST(CheckUrutan, AcceptsZeroToNineThousandNineHundredNinetyNine) {
  for (std::int64_t v : {0, 1, 9999}) EXPECT_EQ(*check_urutan(v), v);
  // The extreme values guard against a range check that narrows or overflows before comparing.
  for (std::int64_t v : {std::int64_t{-1}, std::int64_t{10000}, INT64_MIN, INT64_MAX}) {
    auto r = check_urutan(v);
    ASSERT_FALSE(r) << v;
    EXPECT_EQ(r.error(), "Urutan harus antara 0 dan 9999");
  }
}

TEST(FormatUsageList, ListsOnlyPositiveCountsInOrder) {
  // Zero and negative counts are both skipped, leaving 3 and 12 in array order with no stray
  // comma.
  const UsageItem mixed[] = {{3, "produk"}, {0, "baris penjualan"}, {12, "baris pembelian"}, {-1, "aturan promo"}};
  EXPECT_EQ(format_usage_list(mixed), "3 produk, 12 baris pembelian");
  const UsageItem zeros[] = {{0, "produk"}, {0, "bonus promo"}};
  EXPECT_EQ(format_usage_list(zeros), "");
  const UsageItem one[] = {{0, "produk"}, {2, "aturan promo"}};
  EXPECT_EQ(format_usage_list(one), "2 aturan promo");
}

using WriteHelpers = test::MasterTest;

TEST_F(WriteHelpers, NameExistsIgnoresAsciiCaseOnlyAndNeverMatchesTheRowItself) {
  db_.exec("INSERT INTO kategori (id_kategori, nama_kategori, urutan) VALUES (7, 'Kopi Susu', 1), (8, 'Élan', 2)");
  // The last argument is the row id to leave out of the search; 0 matches no row here, so nothing
  // is left out.
  EXPECT_TRUE(name_exists(db_, kKategoriNameColumn, "KOPI SUSU", 0));
  EXPECT_TRUE(name_exists(db_, kKategoriNameColumn, "kopi susu", 8));
  EXPECT_FALSE(name_exists(db_, kKategoriNameColumn, "kopi susu", 7));
  EXPECT_FALSE(name_exists(db_, kKategoriNameColumn, "élan", 0));  // accented letters compare exactly
  // Matches "Élan" because É is the same character in both and only the ASCII letters differ in
  // case.
  EXPECT_TRUE(name_exists(db_, kKategoriNameColumn, "ÉLAN", 0));
  // Inner spaces are compared as they are, so a caller has to collapse them before asking.
  EXPECT_FALSE(name_exists(db_, kKategoriNameColumn, "Kopi  Susu", 0));
}

TEST_F(WriteHelpers, NextUrutanIsOneMoreThanTheLargestEvenPastTheUserRange) {
  db_.exec("DELETE FROM data_satuan");
  EXPECT_EQ(next_urutan(db_, "data_satuan"), 1);
  EXPECT_EQ(next_urutan(db_, "kategori"), 1);
  // The NULL position is ignored: the largest of 7 and 3 is 7, so the next is 8.
  db_.exec("INSERT INTO kategori (nama_kategori, urutan) VALUES ('A', 7), ('B', NULL), ('C', 3)");
  EXPECT_EQ(next_urutan(db_, "kategori"), 8);
  db_.exec("INSERT INTO kategori (nama_kategori, urutan) VALUES ('D', 9999)");
  EXPECT_EQ(next_urutan(db_, "kategori"), 10000);
}

TEST_F(WriteHelpers, CountUsageAnswersTheCountAndADatabaseFailureThrowsItsText) {
  add_product(4);
  // The product added with false counts as well, giving 2.
  add_product(4, false);
  add_product(5);
  EXPECT_EQ(count_usage(db_, "SELECT COUNT(*) FROM data_produk WHERE id_kategori = ?1", 4), 2);
  EXPECT_EQ(count_usage(db_, "SELECT COUNT(*) FROM data_produk WHERE id_kategori = ?1", 6), 0);
  // Caught by hand rather than with EXPECT_THROW, so that the message can be compared too.
  try {
    count_usage(db_, "SELECT COUNT(*) FROM tabel_hilang WHERE id = ?1", 1);
    FAIL() << "no error";
  } catch (const DbError& e) {
    EXPECT_STREQ(e.what(), "no such table: tabel_hilang");
  }
}

}  // namespace
}  // namespace orven::db
