#pragma once
// The CSV files of the program, one face for all of them: the one format
// every file is written in, reading a file that users pick for an import,
// the templates and preview that help prepare one, the import itself and the
// export of the shop's data. The parts live in src/db/csv/.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/command.h"
#include "base/json.h"
#include "base/result.h"
#include "base/write_target.h"
#include "db/store/database.h"
#include "db/store/road_bounds.h"

namespace orven::db {

class OwnFiles;
enum class Road;

// ---- The format -----------------------------------------------------------
// The one CSV format of the program: UTF-8 with a byte-order mark, ";"
// between cells, CR LF after every line, a data cell in double quotes when it
// holds ";", a double quote or a line break, and an apostrophe before free
// text that a spreadsheet would read as a formula.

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

// ---- Reading --------------------------------------------------------------
// Reading CSV files that users pick for an import: the file into text, the
// text into records, header cells into column keys, and number cells written
// the way Indonesian shops write them. Plain functions without state; each
// failure is one message that the command hands to the page unchanged.

// The most data records one import takes (the largest file read is the
// front door's, kCsvReadMaxBytes in db/store/road_bounds.h).
inline constexpr std::size_t kCsvReadMaxRows = 20000;

enum class CsvEntity { Produk, Member, Supplier, Kategori };

// One data record: its cells as parsed (quotes removed, not trimmed) and the
// 1-based line on which it starts.
struct CsvRow {
  std::vector<std::string> cells;
  std::uint64_t line = 0;
};

struct ParsedCsv {
  std::vector<std::string> headers;  // trimmed cells; column keys after check_csv_headers
  std::vector<CsvRow> rows;
  char delimiter = ';';  // ';', ',' or '\t'
};

// The columns an entity's import reads, each list in its fixed order.
struct CsvColumns {
  std::span<const std::string_view> required;
  std::span<const std::string_view> optional;
};

// The product columns in file order: the header of the product template.
extern const std::array<std::string_view, 19> kProdukCsvColumns;

// The whole file as text, read through the front door on `road`: valid
// UTF-8 as it is, anything else decoded byte by byte as ISO-8859-1. "Gagal
// membaca file: {}", "File tidak ditemukan" (anything but a regular file, a
// link included), "File terlalu besar (maksimal 20 MB)" or the door's own
// refusal of the program's own files.
Result<std::string> read_csv_text(Road road, const OwnFiles& own, const std::filesystem::path& path);

// Header and data records; "File CSV kosong", the header-only message or the
// too-many-rows message.
Result<ParsedCsv> parse_csv_file(std::string_view text);

// Exactly "produk", "member", "supplier" or "kategori"; else "Jenis data tidak dikenal".
Result<CsvEntity> parse_csv_entity(std::string_view name);
std::string_view csv_entity_name(CsvEntity entity);

CsvColumns csv_columns(CsvEntity entity);

// One header cell as a column key: trimmed, leading byte-order marks removed,
// lower-cased, space, "-" and "." each made "_", then the entity's alias.
std::string normalize_csv_header(CsvEntity entity, std::string_view cell);

// Replaces the headers by their keys; answers the required columns that no
// key equals, in the order of the required list.
std::vector<std::string> check_csv_headers(CsvEntity entity, ParsedCsv& parsed);

// A non-empty key that is neither a column of the entity nor a further unit
// column (satuan_, konversi_, harga_beli_, harga_jual_, barcode_ with 2..20).
bool is_unknown_csv_column(const CsvColumns& columns, std::string_view key);

// The cell's number: "Rp", spaces, thousands dots or commas and a decimal
// comma understood; "{label} harus berupa angka (contoh 12500 atau 12.500)".
Result<double> parse_csv_number(std::string_view cell, std::string_view label);

// Whole rupiah from 0 to 9,999,999,999, halves away from zero;
// "{label} di luar batas wajar".
Result<std::int64_t> parse_csv_money(std::string_view cell, std::string_view label);

// A whole number within [lowest, highest]; "{label} harus bilangan bulat" or
// "{label} harus antara {lowest} dan {highest}".
Result<std::int64_t> parse_csv_int(std::string_view cell, std::string_view label, std::int64_t lowest,
                                   std::int64_t highest);

// ---- Templates and preview ------------------------------------------------
// The two commands that help prepare an import without touching the
// database: a ready-to-fill template per entity, and how a picked file will
// be understood.

// The header and the two sample rows of the entity's template.
struct CsvTemplate {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
};
CsvTemplate csv_template(CsvEntity entity);

// db_csv_template, db_csv_preview.
std::span<const CommandRow> csv_template_commands();

// ---- Import ---------------------------------------------------------------
// The CSV import: the rows of a parsed file applied to products, members,
// suppliers or categories through the master-data and product writers, first
// on a throw-away copy of the database (always rolled back), then, when no
// row failed there, on the live database in one transaction after a safety
// snapshot.

// The most row messages one report keeps; every failure is still counted.
inline constexpr std::size_t kCsvImportMaxErrors = 500;

struct CsvRowError {
  std::uint64_t line = 0;
  std::string message;
};

struct CsvImportReport {
  std::string entity;
  std::uint64_t total_rows = 0;
  std::uint64_t created = 0;
  std::uint64_t updated = 0;
  std::uint64_t skipped = 0;
  std::uint64_t kategori_dibuat = 0;
  std::uint64_t satuan_dibuat = 0;
  std::uint64_t error_count = 0;
  std::vector<CsvRowError> errors;  // the first kCsvImportMaxErrors in row order
  bool applied = false;
  std::optional<std::string> pre_import_backup;
};
void to_json(Json& j, const CsvImportReport& report);

// The lookups of the row rules, each on its case-insensitive index.
inline constexpr std::string_view kCsvFindKategoriSql =
    "SELECT id_kategori FROM kategori WHERE nama_kategori = ?1 COLLATE NOCASE";
inline constexpr std::string_view kCsvFindSatuanSql =
    "SELECT id_satuan FROM data_satuan WHERE nama_satuan = ?1 COLLATE NOCASE";
inline constexpr std::string_view kCsvFindSupplierSql =
    "SELECT id_supplier, alamat, telepon FROM supplier WHERE nama = ?1 COLLATE NOCASE";
inline constexpr std::string_view kCsvFindMemberSql =
    "SELECT id_member, alamat, telepon FROM member WHERE kode_member = ?1 COLLATE NOCASE";
inline constexpr std::string_view kCsvFindProdukSql =
    "SELECT id_produk FROM data_produk WHERE kode_produk = ?1 COLLATE NOCASE";

// The keys used so far in one file, lower-cased, with the line of first use.
using CsvDuplicateRegister = std::unordered_map<std::string, std::uint64_t>;

// Records the key; 'Duplikat: "{key}" sudah muncul di baris {line}' when an
// earlier row used it in any letter case (Unicode lower case).
Status check_csv_duplicate(CsvDuplicateRegister& seen, std::string_view key, std::uint64_t line);

// Applies every row inside the caller's open transaction and answers the
// counts and messages; a failing row never stops the run.
CsvImportReport import_csv_rows(Db& db, std::int64_t actor_id, CsvEntity entity, const ParsedCsv& parsed, bool update);

struct CsvImportPlaces {
  platform::OwnPath backup_dir;  // the program's own, receives the "pre-import" snapshot
  platform::OwnPath tmp_dir;     // the private temporary folder of the practice copy
  // Runs after the practice pass and before the snapshot; tests change the
  // live data here.
  std::function<void(Db&)> between_passes;
};

// Both passes for one file's text: the practice report when a row failed
// there (nothing written), else the applied report with the snapshot path.
Result<CsvImportReport> import_csv(Db& db, const CsvImportPlaces& places, std::int64_t actor_id,
                                   std::string_view entity_name, std::string_view text, bool update);

// Writes the throw-away copy the practice pass runs on: the whole file for
// products; for members, suppliers and categories every table, index and
// trigger, filled only where their rows read (the users and their own table).
// Answers the messages of copy_database_to_file.
Status write_csv_practice_copy(Db& live, CsvEntity entity, const platform::OwnPath& target);

// Deletes the database file and its "-wal", "-shm" and "-journal" companions,
// ignoring every failure.
void remove_temp_database(const std::filesystem::path& path);

// db_csv_import, on the blocking pool.
std::span<const CommandRow> csv_import_commands();

// ---- Export ---------------------------------------------------------------
// Export of the shop's data to the program's CSV layout: products (in this
// program's import layout and in the online edition's), stock, members,
// suppliers, categories, and within a date range sales, sale lines and
// purchases. Only an Admin exports; the export reads every row first, then
// writes the whole file through the one CSV writer and one audit row.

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
