/*
 * Checks the way from a file's bytes to CSV records: read_csv_text limits the size and yields
 * UTF-8 text, and parse_csv_file picks the separator, splits records and refuses input without
 * data or with too many rows. Most parser tests pass text straight in, while the CsvReadFile tests
 * write a real file first. The last tests feed huge cells and random bytes, where the answer must
 * be rows or a known message.
 */
#include <gtest/gtest.h>

#include <random>

#include "db/csv.h"
#include "db/store/front_door.h"
#include "db/store/own_files.h"
#include "test_support/temp_dir.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;

using Cells = std::vector<std::string>;

constexpr const char* kCsvTestEmpty = "File CSV kosong";
constexpr const char* kCsvTestHeaderOnly = "File CSV hanya berisi baris judul — tidak ada data untuk diimpor";

// ASSERT macros need a void function, so a failure here is only recorded and the caller goes on
// with an empty ParsedCsv.
ParsedCsv parsed_ok(std::string_view text) {
  Result<ParsedCsv> r = parse_csv_file(text);
  EXPECT_TRUE(r.ok()) << r.error();
  return r.ok() ? r.value() : ParsedCsv{};
}

// The separator seen most often outside quotes wins: a;b,c,d has two commas against one semicolon,
// so it splits on commas. Ties fall in the order semicolon, comma, TAB, which also gives a
// one-column file the semicolon.
TEST(CsvSeparator, TheFirstNonBlankLineDecides) {
  struct Case {
    std::string text;
    char separator;
  } cases[] = {
      {"a;b,c\n1;2\n", ';'},
      {"a;b,c,d\n1,2\n", ','},
      {"a\tb,c\n1,2\n", ','},
      {"a\tb\tc,d\n1\t2\n", '\t'},
      {"a\tb\n1\t2\n", '\t'},
      {"a;b\tc\n1;2\n", ';'},            // a tie goes to ";"
      {"a,b\tc\n1,2\n", ','},            // a tie between "," and TAB goes to ","
      {"kode\n1\n", ';'},                // one column
      {"\"a;b\",c\n1,2\n", ','},         // the only ";" stands inside quotes
      {"\r\n   \n\t\na,b\n1,2\n", ','},  // blank lines before the header
  };
  for (const auto& c : cases) EXPECT_EQ(parsed_ok(c.text).delimiter, c.separator) << c.text;
}

TEST(CsvRecords, CellsAndTheLineEachRecordStartsOn) {
  struct Case {
    std::string name;
    std::string text;
    std::vector<std::pair<Cells, std::uint64_t>> rows;
  } cases[] = {
      {"doubled quotes", "h\n\"say \"\"hi\"\"\"\n", {{{"say \"hi\""}, 2}}},
      {"empty quoted cell", "a;b\n\"\";x\n", {{{"", "x"}, 2}}},
      {"CR LF inside quotes", "a;b\n\"1\r\n2\";x\ny;z\n", {{{"1\r\n2", "x"}, 2}, {{"y", "z"}, 4}}},
      {"LF inside quotes", "a;b\n\"1\n2\n3\";x\ny;z\n", {{{"1\n2\n3", "x"}, 2}, {{"y", "z"}, 5}}},
      {"lone CR ends lines", "a;b\r1;2\r3;4", {{{"1", "2"}, 2}, {{"3", "4"}, 3}}},
      {"CR LF is one line end", "a;b\r\n1;2\r\n\r\n3;4\r\n", {{{"1", "2"}, 2}, {{"3", "4"}, 4}}},
      {"blank lines counted", "a;b\n1;2\n;;\n   \n\n3;4\n", {{{"1", "2"}, 2}, {{"3", "4"}, 6}}},
      {"trailing separator", "a;b\n1;\n", {{{"1", ""}, 2}}},
      {"no final line end", "a;b\n1;2", {{{"1", "2"}, 2}}},
      {"text after a closing quote", "a\n\"ab\"cd;e\n", {{{"abcd", "e"}, 2}}},
      {"quote inside a field", "a\nab\"c;d\n", {{{"ab\"c", "d"}, 2}}},
      {"cells kept untrimmed", "a;b\n 1 ; 2\n", {{{" 1 ", " 2"}, 2}}},
      {"ragged rows", "a;b;c\n1\n1;2;3;4\n", {{{"1"}, 2}, {{"1", "2", "3", "4"}, 3}}},
      {"unclosed quote runs to the end", "a;b\n\"1;2\n3;4\n", {{{"1;2\n3;4\n"}, 2}}},
      {"comma separated with quoted comma", "a,b\n\"1,5\",x\n", {{{"1,5", "x"}, 2}}},
  };
  for (const auto& c : cases) {
    ParsedCsv p = parsed_ok(c.text);
    ASSERT_EQ(p.rows.size(), c.rows.size()) << c.name;
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      EXPECT_EQ(p.rows[i].cells, c.rows[i].first) << c.name;
      EXPECT_EQ(p.rows[i].line, c.rows[i].second) << c.name;
    }
  }
}

// Titles lose byte order marks and outer spaces, the no-break space included, while data cells
// keep theirs.
TEST(CsvRecords, HeaderCellsAreTrimmedAndMarksRemoved) {
  ParsedCsv one = parsed_ok("\xEF\xBB\xBF kode ;\xC2\xA0nama\t\n1;2\n");
  EXPECT_EQ(one.headers, (Cells{"kode", "nama"}));
  ParsedCsv two = parsed_ok("\xEF\xBB\xBF\xEF\xBB\xBFkode;nama\n1;2\n");
  EXPECT_EQ(two.headers, (Cells{"kode", "nama"}));
  EXPECT_EQ(two.rows[0].line, 2u);
}

TEST(CsvRecords, EmptyHeaderOnlyAndTooManyRows) {
  const std::pair<std::string, std::string> refusals[] = {
      {"", kCsvTestEmpty},
      {"\xEF\xBB\xBF", kCsvTestEmpty},
      {"\n ; ;\n\r\n", kCsvTestEmpty},
      {"kode;nama\n", kCsvTestHeaderOnly},
      {"kode;nama\n;\n  \n", kCsvTestHeaderOnly},
  };
  for (const auto& [text, message] : refusals) {
    Result<ParsedCsv> r = parse_csv_file(text);
    ASSERT_FALSE(r.ok()) << text;
    EXPECT_EQ(r.error(), message) << text;
  }

  std::string text = "kode;nama\n";
  for (int i = 0; i < 20000; ++i) text += "K" + std::to_string(i) + ";n\n";
  ParsedCsv p = parsed_ok(text);
  EXPECT_EQ(p.rows.size(), 20000u);
  EXPECT_EQ(p.rows.back().line, 20001u);
  text += "\n\nlagi;n\n";
  Result<ParsedCsv> r = parse_csv_file(text);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(),
            "Terlalu banyak baris (20001). Maksimal 20000 baris per impor — pecah file menjadi beberapa bagian.");
}

// The CSV reader as the preview reads a file, through the front door.
Result<std::string> read_csv_text(const fs::path& path) {
  return db::read_csv_text(Road::CsvPreview, OwnFiles(AppHandle{path.parent_path() / "data"}), path);
}

class CsvReadFile : public ::testing::Test {
 protected:
  // The name is the same each time, so a returned path holds only the latest bytes; read it before
  // the next put.
  fs::path put(const std::string& bytes) {
    fs::path p = dir_ / "data.csv";
    test::write_file(p, bytes);
    return p;
  }
  test::TempDir dir_;
};

// The choice is made for the whole file. In Latin-1 each byte becomes the character of the same
// number, so E9 turns into C3 A9, and a valid C3 A9 pair turns into two characters.
TEST_F(CsvReadFile, Utf8StaysAndAnythingElseIsLatin1) {
  const std::pair<std::string, std::string> cases[] = {
      {"nama\nKopi Caf\xC3\xA9\n", "nama\nKopi Caf\xC3\xA9\n"},
      {"\xEF\xBB\xBFnama\n", "\xEF\xBB\xBFnama\n"},
      // One byte that is no UTF-8 turns the whole file, the valid sequence too.
      {"nama\nCaf\xE9 \xC3\xA9\n", "nama\nCaf\xC3\xA9 \xC3\x83\xC2\xA9\n"},
      // C1 controls, not the letters some code pages put there.
      {"\x80\x9F\xFF", "\xC2\x80\xC2\x9F\xC3\xBF"},
  };
  for (const auto& [bytes, text] : cases) {
    Result<std::string> r = read_csv_text(put(bytes));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.value(), text);
  }
}

// The single E9 makes the file Latin-1, so the mark's three bytes become three visible characters.
// They stick to kode, which then matches no alias, and kode_produk is reported missing.
TEST_F(CsvReadFile, Latin1WithAByteOrderMarkKeepsItInTheFirstKey) {
  Result<std::string> text = read_csv_text(put("\xEF\xBB\xBFkode;nama;satuan;hpp;harga\nA;B\xE9;PCS;1;2\n"));
  ASSERT_TRUE(text.ok());
  ParsedCsv p = parsed_ok(text.value());
  std::vector<std::string> missing = check_csv_headers(CsvEntity::Produk, p);
  EXPECT_EQ(p.headers[0], "\xC3\xAF\xC2\xBB\xC2\xBFkode");
  EXPECT_EQ(missing, (Cells{"kode_produk"}));
}

TEST_F(CsvReadFile, SizeLimitAndPathRefusals) {
  // Plain ASCII stays the same length when read, so the text can be measured against the byte
  // limit.
  std::string at_limit(kCsvReadMaxBytes, 'a');
  Result<std::string> ok = read_csv_text(put(at_limit));
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(ok.value().size(), kCsvReadMaxBytes);
  Result<std::string> big = read_csv_text(put(at_limit + "a"));
  ASSERT_FALSE(big.ok());
  EXPECT_EQ(big.error(), "File terlalu besar (maksimal 20 MB)");

  Result<std::string> folder = read_csv_text(dir_.path());
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error(), "File tidak ditemukan");
  Result<std::string> missing = read_csv_text(dir_ / "tidak-ada.csv");
  ASSERT_FALSE(missing.ok());
  // The tail is the system's own wording for a missing file, so the test depends on it.
  EXPECT_EQ(missing.error(), "Gagal membaca file: No such file or directory");
}

TEST(CsvHostile, OneHugeCellAndAnUnclosedQuoteParse) {
  std::string cell(kCsvReadMaxBytes - 16, 'x');
  ParsedCsv p = parsed_ok("a;b\n" + cell + ";y\n");
  ASSERT_EQ(p.rows.size(), 1u);
  EXPECT_EQ(p.rows[0].cells[0].size(), cell.size());

  ParsedCsv q = parsed_ok("a;b\n\"" + cell);
  ASSERT_EQ(q.rows.size(), 1u);
  EXPECT_EQ(q.rows[0].cells, (Cells{cell}));
}

TEST(CsvHostile, RandomBytesGiveRowsOrOneMessage) {
  std::mt19937 gen(14101);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> length(0, 600);
  const std::string known[] = {kCsvTestEmpty, kCsvTestHeaderOnly};
  for (int round = 0; round < 400; ++round) {
    std::string bytes(static_cast<std::size_t>(length(gen)), '\0');
    // Odd rounds use any byte; even rounds favour separators, quotes, line ends and mark bytes.
    // The 13 includes the literal's closing NUL.
    for (char& c : bytes) c = static_cast<char>(round % 2 ? byte(gen) : "\";,\t\r\n ab\xEF\xBB\xBF"[byte(gen) % 13]);
    Result<ParsedCsv> r = parse_csv_file(bytes);
    if (r.ok()) {
      EXPECT_FALSE(r.value().rows.empty());
      for (const CsvRow& row : r.value().rows) EXPECT_GE(row.line, 1u);
    } else {
      // At most 600 bytes cannot hold 20001 rows, so the row limit's message is not expected here.
      EXPECT_TRUE(r.error() == known[0] || r.error() == known[1]) << r.error();
    }
  }
}

// Any bytes can be read as Latin-1, so reading must succeed each time. Round 0 writes an empty
// file, which only the parser refuses.
TEST_F(CsvReadFile, RandomFilesReadAndParseOrAnswerOneMessage) {
  std::mt19937 gen(14102);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 40; ++round) {
    std::string bytes(static_cast<std::size_t>(round * 37), '\0');
    for (char& c : bytes) c = static_cast<char>(byte(gen));
    Result<std::string> text = read_csv_text(put(bytes));
    ASSERT_TRUE(text.ok()) << text.error();
    Result<ParsedCsv> r = parse_csv_file(text.value());
    if (!r.ok()) {
      EXPECT_TRUE(r.error() == kCsvTestEmpty || r.error() == kCsvTestHeaderOnly) << r.error();
    }
  }
}

}  // namespace
}  // namespace orven::db
