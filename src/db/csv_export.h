#pragma once
// Export of the shop's data to the program's CSV layout: products (in this
// program's import layout and in the online edition's), stock, members,
// suppliers, categories, and within a date range sales, sale lines and
// purchases. Only an Admin exports; the export reads every row first, then
// writes the whole file through the one CSV writer and one audit row.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/command.h"
#include "base/result.h"
#include "base/write_target.h"
#include "db/store/database.h"

namespace orven::db {

struct CsvExportRequest {
  std::string entity;  // one of the nine kinds, case as written
  std::filesystem::path path;
  std::optional<std::string> date_start;  // read by the dated kinds only
  std::optional<std::string> date_end;
  // The folders the file must stay out of (check_write_target).
  OwnFolders own_folders;
};

struct CsvExportResult {
  std::string path;  // as the caller passed it
  std::uint64_t rows = 0;
};

Result<CsvExportResult> export_csv(Db& db, std::int64_t actor_id, const CsvExportRequest& request);

// The cell of a result column by its stored type: NULL and blob empty, an
// integer in decimal, a whole real without a point (saturated at the 64-bit
// limits), any other real as the shortest plain decimal that reads back the
// same, text with ill-formed UTF-8 replaced by U+FFFD. A column past the
// row's last is empty.
std::string cell_text(const Query& row, int col);
std::string real_cell_text(double value);

// The bounds of the dated kinds: "YYYY-MM-DD 00:00:00" and "YYYY-MM-DD
// 23:59:59"; an absent or blank start is 1970-01-01, an absent or blank end
// 2999-12-31.
Result<std::pair<std::string, std::string>> export_date_range(const std::optional<std::string>& start,
                                                              const std::optional<std::string>& end);

// A cell of a column that is not free text (telephones, statuses, numbers,
// dates): without its hidden characters and guarded as csv_safe_cell does,
// except that a telephone number in international form (one "+" at the
// start, then only digits, spaces, "-", "(" and ")": digits alone, or groups
// of which two stand side by side with only spaces between them, as in
// "+62 812-3456") keeps its first character.
// Valid numbers, dates and telephones are never changed; anything else that
// a spreadsheet would read as a formula is.
std::string csv_safe_plain_cell(std::string_view text);

// The rows of a query as cell texts: the guarded (free-text) columns through
// csv_safe_cell, every other column through csv_safe_plain_cell.
std::vector<std::vector<std::string>> query_text_rows(Query& q, int column_count, std::span<const int> guarded);

// db_csv_export, on the blocking pool.
std::span<const CommandRow> csv_export_commands();

}  // namespace orven::db
