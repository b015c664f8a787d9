#pragma once
// The one CSV format of the program: UTF-8 with a byte-order mark, ";"
// between cells, CR LF after every line, a data cell in double quotes when it
// holds ";", a double quote or a line break, and an apostrophe before free
// text that a spreadsheet would read as a formula.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/write_target.h"

namespace orven::db {

// Free text typed by users, without its hidden characters (controls other
// than tab, LF and CR, format characters, noncharacters: see
// without_hidden_characters): "'" before a text starting with "=", "+", "@", a
// tab, a carriage return, or with "-" not followed by a plain number (ASCII
// digits with at most one "." or "," among them, the first a digit); anything
// else unchanged.
std::string csv_safe_cell(std::string_view text);

// The cell without the apostrophe that csv_safe_cell put before it: a cell
// that is "'" followed by a text the guard would mark loses that one
// apostrophe; any other cell is unchanged. An exported file reads back as the
// values it was written from.
std::string_view csv_unguarded_cell(std::string_view cell);

// A data cell as it is written: quoted (inner quotes doubled) when it holds
// ";", a double quote, LF or CR; otherwise unchanged.
std::string csv_quote_cell(std::string_view cell);

// The whole file's bytes: the mark, the header cells as given, then each row
// with its cells quoted.
std::string csv_file_bytes(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows);

// Writes the file the caller named, refused first by check_write_target
// (`own`: the program's folders), as a file put in place when complete, so a
// failed write leaves an existing file as it was; a refusal or failure answers
// "Gagal menulis {path}: {text}".
Status write_csv_file(const std::filesystem::path& path, const OwnFolders& own, const std::vector<std::string>& header,
                      const std::vector<std::vector<std::string>>& rows);

}  // namespace orven::db
