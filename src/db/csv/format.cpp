#include "db/csv.h"

#include <fmt/format.h>

#include "db/text_rules.h"
#include "platform/private_files.h"

namespace orven::db {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Digits with at most one "." or "," among them: a number a spreadsheet
// reads as a number, never as a formula.
bool is_plain_number(std::string_view text) {
  bool separator = false;
  for (char c : text) {
    if (is_digit(c)) continue;
    if ((c != '.' && c != ',') || separator) return false;
    separator = true;
  }
  return true;
}

}  // namespace

std::string csv_safe_cell(std::string_view text) {
  // Hidden characters go first, so that none hides a formula from the guard
  // ("\u200B=cmd") and none reverses the rest of the line (U+202E).
  std::string shown = without_hidden_characters(text);
  if (shown.empty()) return shown;
  char first = shown.front();
  // "-2+3+cmd|…" starts like a negative number but is a formula; a spreadsheet
  // skips a leading tab or carriage return and reads the formula behind it.
  bool guard = first == '=' || first == '+' || first == '@' || first == '\t' || first == '\r' ||
               (first == '-' && (shown.size() < 2 || !is_digit(shown[1]) || !is_plain_number(shown.substr(1))));
  return guard ? "'" + shown : shown;
}

std::string_view csv_unguarded_cell(std::string_view cell) {
  if (!cell.starts_with('\'')) return cell;
  std::string_view rest = cell.substr(1);
  return csv_safe_cell(rest) == cell ? rest : cell;
}

std::string csv_quote_cell(std::string_view cell) {
  if (cell.find_first_of(";\"\n\r") == std::string_view::npos) return std::string(cell);
  std::string out = "\"";
  for (char c : cell) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string csv_file_bytes(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows) {
  std::string out = "\xEF\xBB\xBF";
  auto line = [&](const std::vector<std::string>& cells, bool quote) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (i) out += ';';
      out += quote ? csv_quote_cell(cells[i]) : cells[i];
    }
    out += "\r\n";
  };
  line(header, false);
  for (const auto& row : rows) line(row, true);
  return out;
}

Status write_csv_file(const std::filesystem::path& path, const OwnFolders& own, const std::vector<std::string>& header,
                      const std::vector<std::vector<std::string>>& rows) {
  auto failed = [&](std::error_code ec) {
    return fail(fmt::format("Gagal menulis {}: {}", path.string(), ec.message()));
  };
  if (std::error_code ec = check_write_target(path, own)) return failed(ec);
  std::string bytes = csv_file_bytes(header, rows);
  platform::PartialFile file(path);
  if (file.error()) return failed(file.error());
  if (std::error_code ec = file.write_all(bytes)) return failed(ec);
  if (std::error_code ec = file.commit(platform::PartialFile::Mode::Replace)) return failed(ec);
  return ok();
}

}  // namespace orven::db
