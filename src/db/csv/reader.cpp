// The file into text and the text into records.

#include <fmt/format.h>

#include "db/codec/unicode_text.h"
#include "db/csv.h"
#include "db/store/front_door.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCsvReaderMark = "\xEF\xBB\xBF";
constexpr DoorTexts kCsvFileTexts = {"Gagal membaca file: {}", "File tidak ditemukan",
                                     "File terlalu besar (maksimal {} MB)", "Gagal membaca file: {}"};

// Every byte as the character of the same code, written as UTF-8.
std::string latin1_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (char ch : bytes) {
    auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out += ch;
    } else {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

// The separator of the first non-blank line (up to LF): the most frequent of
// ";", TAB and "," outside quotes, ties to ";" and then ",".
char detect_csv_separator(std::string_view text) {
  std::string_view line;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view candidate = text.substr(start, end - start);
    if (candidate.ends_with('\r')) candidate.remove_suffix(1);
    if (!trim_white_space(candidate).empty()) {
      line = candidate;
      break;
    }
    start = end + 1;
  }
  std::size_t semicolons = 0, commas = 0, tabs = 0;
  bool quoted = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted) {
      semicolons += c == ';';
      commas += c == ',';
      tabs += c == '\t';
    }
  }
  if (semicolons > 0 && semicolons >= commas && semicolons >= tabs) return ';';
  if (tabs > 0 && tabs > commas) return '\t';
  if (commas > 0) return ',';
  return ';';
}

// The record parser's state between characters.
class CsvRecordParser {
 public:
  explicit CsvRecordParser(char separator) : separator_(separator) {}

  void feed(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      char c = text[i];
      if (quoted_) {
        if (c == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field_ += '"';
            ++i;
          } else {
            quoted_ = false;
          }
        } else {
          if (c == '\n') ++line_;
          field_ += c;
        }
        continue;
      }
      if (c == '"' && field_.empty()) {
        quoted_ = true;
        content_ = true;
      } else if (c == separator_) {
        record_.push_back(std::move(field_));
        field_.clear();
        content_ = true;
      } else if (c == '\n' || c == '\r') {
        // CR LF is one line end; a lone CR ends the line too.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        finish();
        ++line_;
        start_ = line_;
      } else {
        field_ += c;
        content_ = true;
      }
    }
    finish();
  }

  std::vector<CsvRow> take_rows() { return std::move(rows_); }

 private:
  void finish() {
    if (content_ || !field_.empty()) record_.push_back(std::move(field_));
    bool kept = false;
    for (const std::string& cell : record_) kept = kept || !trim_white_space(cell).empty();
    if (kept) rows_.push_back(CsvRow{std::move(record_), start_});
    record_.clear();
    field_.clear();
    content_ = false;
  }

  char separator_;
  std::string field_;
  std::vector<std::string> record_;
  bool content_ = false;
  bool quoted_ = false;
  std::uint64_t line_ = 1;
  std::uint64_t start_ = 1;
  std::vector<CsvRow> rows_;
};

}  // namespace

Result<std::string> read_csv_text(Road road, const OwnFiles& own, const fs::path& path) {
  // Read whole through the front door, until the end rather than by the size
  // seen first: a file that grew past the limit since then is refused, not cut.
  ORVEN_TRY(std::string bytes, read_outside_file(road, own, path, kCsvFileTexts));
  if (is_valid_utf8(bytes)) return bytes;
  return latin1_to_utf8(bytes);
}

Result<ParsedCsv> parse_csv_file(std::string_view text) {
  while (text.starts_with(kCsvReaderMark)) text.remove_prefix(kCsvReaderMark.size());
  ParsedCsv parsed;
  parsed.delimiter = detect_csv_separator(text);
  CsvRecordParser parser(parsed.delimiter);
  parser.feed(text);
  std::vector<CsvRow> records = parser.take_rows();
  if (records.empty()) return fail("File CSV kosong");
  for (const std::string& cell : records.front().cells) parsed.headers.emplace_back(trim_white_space(cell));
  std::size_t data_rows = records.size() - 1;
  if (data_rows == 0) return fail("File CSV hanya berisi baris judul — tidak ada data untuk diimpor");
  if (data_rows > kCsvReadMaxRows) {
    return fail(
        fmt::format("Terlalu banyak baris ({}). Maksimal {} baris per impor — pecah file menjadi beberapa bagian.",
                    data_rows, kCsvReadMaxRows));
  }
  parsed.rows.assign(std::make_move_iterator(records.begin() + 1), std::make_move_iterator(records.end()));
  return parsed;
}

}  // namespace orven::db
