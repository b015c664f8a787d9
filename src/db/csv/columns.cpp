// The import entities, their column sets and header aliases: one table that
// the preview and the import both read.

#include <charconv>

#include "db/codec/unicode_text.h"
#include "db/csv.h"

namespace orven::db {

// The order matters as much as the names: produk_layout copies the first nine entries as its
// header and fills the row cells in the same sequence, so moving or inserting a name among them
// would put exported values under the wrong heading.
const std::array<std::string_view, 19> kProdukCsvColumns = {
    "kode_produk", "nama_produk", "kategori",     "merk",         "satuan_dasar", "harga_beli",   "harga_jual",
    "barcode",     "stok_awal",   "satuan_2",     "konversi_2",   "harga_beli_2", "harga_jual_2", "barcode_2",
    "satuan_3",    "konversi_3",  "harga_beli_3", "harga_jual_3", "barcode_3"};

namespace {

// check_csv_headers reports each of these that a file lacks. The import also wants a filled cell
// in each one for a product it creates or updates.
constexpr std::string_view kCsvProdukRequired[] = {"kode_produk", "nama_produk", "satuan_dasar", "harga_beli",
                                                   "harga_jual"};
constexpr std::string_view kCsvProdukOptional[] = {
    "kategori",     "merk",      "barcode",  "stok_awal",  "satuan_2",     "konversi_2",   "harga_beli_2",
    "harga_jual_2", "barcode_2", "satuan_3", "konversi_3", "harga_beli_3", "harga_jual_3", "barcode_3"};
constexpr std::string_view kCsvMemberRequired[] = {"nama"};
// A member row without kode_member is still imported; the import then gives it the next free code.
constexpr std::string_view kCsvMemberOptional[] = {"kode_member", "alamat", "telepon"};
constexpr std::string_view kCsvSupplierRequired[] = {"nama"};
constexpr std::string_view kCsvSupplierOptional[] = {"alamat", "telepon"};
constexpr std::string_view kCsvKategoriRequired[] = {"nama_kategori"};
constexpr std::string_view kCsvKategoriOptional[] = {"urutan"};

struct CsvAlias {
  CsvEntity entity;
  std::string_view key;
  std::string_view column;
};

// Keys are stored in the form normalize_csv_header produces, lower case with underscores; a key
// written any other way would never match. The entity is part of the match because one key can
// mean different columns: "kode" is kode_produk for products but kode_member for members. No
// target is itself a key of the same entity, so normalizing a result again leaves it unchanged.
constexpr CsvAlias kCsvAliases[] = {
    {CsvEntity::Produk, "sku", "kode_produk"},
    {CsvEntity::Produk, "kode", "kode_produk"},
    {CsvEntity::Produk, "kode_barang", "kode_produk"},
    {CsvEntity::Produk, "nama", "nama_produk"},
    {CsvEntity::Produk, "produk", "nama_produk"},
    {CsvEntity::Produk, "nama_barang", "nama_produk"},
    {CsvEntity::Produk, "hpp", "harga_beli"},
    {CsvEntity::Produk, "harga_pokok", "harga_beli"},
    {CsvEntity::Produk, "harga_modal", "harga_beli"},
    {CsvEntity::Produk, "harga", "harga_jual"},
    {CsvEntity::Produk, "satuan", "satuan_dasar"},
    {CsvEntity::Produk, "stok", "stok_awal"},
    {CsvEntity::Produk, "kategori_produk", "kategori"},
    {CsvEntity::Member, "kode", "kode_member"},
    {CsvEntity::Member, "member", "nama"},
    {CsvEntity::Member, "nama_member", "nama"},
    {CsvEntity::Member, "hp", "telepon"},
    {CsvEntity::Member, "telp", "telepon"},
    {CsvEntity::Member, "no_hp", "telepon"},
    {CsvEntity::Member, "no_telp", "telepon"},
    {CsvEntity::Member, "no_telepon", "telepon"},
    {CsvEntity::Supplier, "supplier", "nama"},
    {CsvEntity::Supplier, "nama_supplier", "nama"},
    {CsvEntity::Supplier, "hp", "telepon"},
    {CsvEntity::Supplier, "telp", "telepon"},
    {CsvEntity::Supplier, "no_hp", "telepon"},
    {CsvEntity::Supplier, "no_telp", "telepon"},
    {CsvEntity::Supplier, "no_telepon", "telepon"},
    {CsvEntity::Kategori, "kategori", "nama_kategori"},
    {CsvEntity::Kategori, "nama", "nama_kategori"},
};

struct CsvEntityName {
  CsvEntity entity;
  std::string_view name;
};
constexpr CsvEntityName kCsvEntityNames[] = {{CsvEntity::Produk, "produk"},
                                             {CsvEntity::Member, "member"},
                                             {CsvEntity::Supplier, "supplier"},
                                             {CsvEntity::Kategori, "kategori"}};

// The prefixes of the unit groups beyond the template's; the group number
// follows after "_".
constexpr std::string_view kCsvUnitGroupPrefixes[] = {"satuan", "konversi", "harga_beli", "harga_jual", "barcode"};
// Group 1 is the base unit, whose columns carry no number.
constexpr std::uint64_t kCsvUnitGroupFirst = 2;
// Must agree with the last group the import reads and with kProdukMaxSlots in the export;
// otherwise a column could pass as known and never be read.
constexpr std::uint64_t kCsvUnitGroupLast = 20;

constexpr std::string_view kCsvByteOrderMark = "\xEF\xBB\xBF";

bool in_list(std::span<const std::string_view> list, std::string_view key) {
  for (std::string_view c : list) {
    if (c == key) return true;
  }
  return false;
}

// Digits only after at most one "+", leading zeros allowed, from 2 to 20.
bool is_unit_group_number(std::string_view text) {
  // std::from_chars accepts no leading plus sign, so it is removed here; a second one still fails
  // the parse.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return false;
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // The end check refuses "2x", where from_chars succeeds but stops at the "x"; a number too large
  // for 64 bits arrives as an error code.
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  return n >= kCsvUnitGroupFirst && n <= kCsvUnitGroupLast;
}

}  // namespace

Result<CsvEntity> parse_csv_entity(std::string_view name) {
  for (const auto& e : kCsvEntityNames) {
    // The comparison is exact, so "Produk" with a capital is refused.
    if (e.name == name) return e.entity;
  }
  return fail("Jenis data tidak dikenal");
}

std::string_view csv_entity_name(CsvEntity entity) {
  for (const auto& e : kCsvEntityNames) {
    if (e.entity == entity) return e.name;
  }
  return {};
}

CsvColumns csv_columns(CsvEntity entity) {
  switch (entity) {
    case CsvEntity::Produk:
      return {kCsvProdukRequired, kCsvProdukOptional};
    case CsvEntity::Member:
      return {kCsvMemberRequired, kCsvMemberOptional};
    case CsvEntity::Supplier:
      return {kCsvSupplierRequired, kCsvSupplierOptional};
    case CsvEntity::Kategori:
      // Kategori leaves the switch and takes the return below, so each path returns a value.
      break;
  }
  return {kCsvKategoriRequired, kCsvKategoriOptional};
}

std::string normalize_csv_header(CsvEntity entity, std::string_view cell) {
  std::string_view text = trim_white_space(cell);
  while (text.starts_with(kCsvByteOrderMark)) text.remove_prefix(kCsvByteOrderMark.size());
  // Lower case comes before the alias lookup: " Harga-Pokok " is trimmed, becomes "harga-pokok",
  // then "harga_pokok", and the alias turns it into "harga_beli".
  std::string key = to_lower(text);
  for (char& c : key) {
    if (c == ' ' || c == '-' || c == '.') c = '_';
  }
  for (const auto& alias : kCsvAliases) {
    if (alias.entity == entity && alias.key == key) return std::string(alias.column);
  }
  // A key without an alias is returned as it is, either a column name already or something for
  // is_unknown_csv_column to judge.
  return key;
}

std::vector<std::string> check_csv_headers(CsvEntity entity, ParsedCsv& parsed) {
  // The headers are rewritten in place because import_csv_rows builds its column map from them and
  // looks up only the canonical names, so this has to run before the import. Two headers may end
  // up equal, such as "harga" and "harga_jual"; the import then uses the leftmost.
  for (std::string& h : parsed.headers) h = normalize_csv_header(entity, h);
  std::vector<std::string> missing;
  for (std::string_view column : csv_columns(entity).required) {
    bool found = false;
    for (const std::string& h : parsed.headers) found = found || h == column;
    if (!found) missing.emplace_back(column);
  }
  // Empty when the file has all required columns; otherwise the names follow the order of the
  // required list.
  return missing;
}

bool is_unknown_csv_column(const CsvColumns& columns, std::string_view key) {
  // Expects a key that is already normalized. A blank header is not reported as unknown.
  if (key.empty() || in_list(columns.required, key) || in_list(columns.optional, key)) return false;
  for (std::string_view prefix : kCsvUnitGroupPrefixes) {
    // The size test comes first so that the index after the prefix stays inside the key.
    // "harga_beli_4" leaves "4" and is known, while "harga_beli_21" is out of range and stays
    // unknown.
    if (key.size() > prefix.size() && key.starts_with(prefix) && key[prefix.size()] == '_' &&
        is_unit_group_number(key.substr(prefix.size() + 1))) {
      return false;
    }
  }
  return true;
}

}  // namespace orven::db
