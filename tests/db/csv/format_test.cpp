/*
 * Checks how cells and whole files are written as CSV and how a guarded cell is read back. A text
 * goes through the formula guard first and through quoting second, and taking the guard off must
 * give the original text again. The file tests write into a temporary folder, compare the result
 * byte by byte, and then check that a refused write leaves the folder's entries as they were.
 */
#include "db/csv.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "test_support/temp_dir.h"

namespace orven::db {
namespace {

// A leading minus stays bare only before a plain number with at most one separator: "-12,5"
// passes, while "-1,5.0" and "-1e5" get the apostrophe. Quoting is a separate decision, made for a
// semicolon, a quote, CR or LF, but not for a comma or a tab.
TEST(CsvCell, GuardThenQuote) {
  struct Case {
    std::string text;
    std::string guarded;
    std::string written;
  } cases[] = {
      {"", "", ""},
      {"=1+1", "'=1+1", "'=1+1"},
      {"+62812", "'+62812", "'+62812"},
      {"@x", "'@x", "'@x"},
      {"-", "'-", "'-"},
      {"-a", "'-a", "'-a"},
      {"-.5", "'-.5", "'-.5"},
      {"--", "'--", "'--"},
      {"- 1", "'- 1", "'- 1"},
      {"-\xC3\xA9", "'-\xC3\xA9", "'-\xC3\xA9"},
      {"-12", "-12", "-12"},
      {"-12.5", "-12.5", "-12.5"},
      {"-12,5", "-12,5", "-12,5"},
      {"-12.", "-12.", "-12."},
      // A negative number's start before a formula: guarded.
      {"-2+3+cmd|' /C calc'!A0", "'-2+3+cmd|' /C calc'!A0", "'-2+3+cmd|' /C calc'!A0"},
      {"-1.234.567", "'-1.234.567", "'-1.234.567"},
      {"-1,5.0", "'-1,5.0", "'-1,5.0"},
      {"-1 ", "'-1 ", "'-1 "},
      {"-1e5", "'-1e5", "'-1e5"},
      {"2+3", "2+3", "2+3"},
      {" =1", " =1", " =1"},
      // A spreadsheet skips a leading tab or carriage return and reads on.
      {"\t=1", "'\t=1", "'\t=1"},
      {"\r=1+1", "'\r=1+1", "\"'\r=1+1\""},
      {"\tteks", "'\tteks", "'\tteks"},
      {"\r\n@x", "'\r\n@x", "\"'\r\n@x\""},
      {"a\"b", "a\"b", "\"a\"\"b\""},
      {"a,b\tc", "a,b\tc", "a,b\tc"},
      {"x;y", "x;y", "\"x;y\""},
      {"=HYPERLINK(1;2)", "'=HYPERLINK(1;2)", "\"'=HYPERLINK(1;2)\""},
      {"dua\nbaris", "dua\nbaris", "\"dua\nbaris\""},
      {"cr\r", "cr\r", "\"cr\r\""},
      {"'kutip", "'kutip", "'kutip"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(csv_safe_cell(c.text), c.guarded) << c.text;
    // Guarding before quoting puts the apostrophe inside the quotes, as in "'\r=1+1".
    EXPECT_EQ(csv_quote_cell(csv_safe_cell(c.text)), c.written) << c.text;
    // What the guard put on comes off again.
    EXPECT_EQ(csv_unguarded_cell(csv_safe_cell(c.text)), c.text) << c.text;
  }
}

// The apostrophe goes only if the guard would have marked what follows it. "'-12" keeps its own,
// because -12 is a number that the guard leaves bare.
TEST(CsvCell, OnlyTheGuardsOwnApostropheComesOff) {
  struct Case {
    std::string cell;
    std::string read;
  } cases[] = {
      {"'=1+1", "=1+1"},
      {"'+62812", "+62812"},
      {"'@x", "@x"},
      {"'-", "-"},
      {"'-ABC", "-ABC"},
      {"'-2+3", "-2+3"},
      {"'+1+cmd|' /C calc'!A0", "+1+cmd|' /C calc'!A0"},
      {"'\t=1", "\t=1"},
      {"'\r=1+1", "\r=1+1"},
      // An apostrophe the guard would not have put there stays.
      {"'-12", "'-12"},
      {"'kutip", "'kutip"},
      {"'", "'"},
      {"''=1", "''=1"},
      {"' =1", "' =1"},
      {"x'=1", "x'=1"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(csv_unguarded_cell(c.cell), c.read) << c.cell;
}

TEST(CsvFile, HasTheMarkAnUnquotedHeaderAndCrLfAfterEveryLine) {
  test::TempDir dir;
  auto path = dir.path() / "a.csv";
  const OwnFolders own{dir / "data", dir / "logs"};
  ASSERT_TRUE(write_csv_file(path, own, {"A;B", "C"}, {}));
  // Header names are joined without quoting, so the name "A;B" reads as two columns. An empty row
  // list still gives the mark and the header.
  EXPECT_EQ(test::read_file(path),
            "\xEF\xBB\xBF"
            "A;B;C\r\n");
  ASSERT_TRUE(write_csv_file(path, own, {"A", "B"}, {{"1", ""}, {"a\"b", "x\ny"}}));
  EXPECT_EQ(test::read_file(path),
            "\xEF\xBB\xBF"
            "A;B\r\n1;\r\n\"a\"\"b\";\"x\ny\"\r\n");
}

TEST(CsvFile, ALongerOldFileIsFullyReplacedAndAFailureLeavesItAlone) {
  test::TempDir dir;
  auto path = dir.path() / "laporan.csv";
  // The old content is longer than the new, so a write over it without truncation would leave x
  // characters at the end.
  std::ofstream(path) << std::string(1000, 'x');
  const OwnFolders own{dir / "data", dir / "logs"};
  ASSERT_TRUE(write_csv_file(path, own, {"H"}, {{"1"}}));
  EXPECT_EQ(test::read_file(path),
            "\xEF\xBB\xBF"
            "H\r\n1\r\n");

  auto missing = dir.path() / "tidak-ada" / "x.csv";
  auto r = write_csv_file(missing, own, {"H"}, {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Gagal menulis " + missing.string() + ": No such file or directory");

  // A folder in the way: refused, the old entry stays, nothing is left beside it.
  auto folder = dir.path() / "folder.csv";
  std::filesystem::create_directory(folder);
  EXPECT_EQ(write_csv_file(folder, own, {"H"}, {}).error(), "Gagal menulis " + folder.string() + ": Bukan file biasa");
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  // The two entries are laporan.csv and folder.csv; a leftover temporary file would make three.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 2);
}

}  // namespace
}  // namespace orven::db
