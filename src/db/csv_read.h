#pragma once
// Reading CSV files that users pick for an import: the file into text, the
// text into records, header cells into column keys, and number cells written
// the way Indonesian shops write them. Plain functions without state; each
// failure is one message that the command hands to the page unchanged.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace orven::db {

class OwnFiles;
enum class Road;

// The largest file read, and the most data records one import takes.
inline constexpr std::uintmax_t kCsvReadMaxBytes = 20u * 1024u * 1024u;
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

}  // namespace orven::db
