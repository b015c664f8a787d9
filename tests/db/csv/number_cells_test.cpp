/*
 * Checks how typed CSV cells and column titles become numbers, entities and column keys.
 * parse_csv_number reads shop-written forms; parse_csv_money and parse_csv_int take the same
 * notation and add rounding, whole-number and range rules. The column tests follow a title through
 * normalize_csv_header to a key, then ask which required keys are missing and which keys are
 * unknown. Refusals are compared by their full message, label included.
 */
#include <gtest/gtest.h>

#include <limits>

#include "db/csv.h"

namespace orven::db {
namespace {

constexpr const char* kCsvTestNotANumber = "Harga harus berupa angka (contoh 12500 atau 12.500)";

// A lone dot or comma before exactly three digits groups thousands, so 12.500 is 12500 and even
// 0.125 is 125; before one or two digits it is a decimal mark. When both marks occur, the last is
// the decimal: 1.234,56 gives 1234.56. Spaces and Rp are dropped wherever they stand.
TEST(CsvNumber, ShopWrittenNumbers) {
  // Some literals are split because a hex escape swallows every hex digit after it, so \xA0 and
  // 500 cannot be written as one piece.
  const std::pair<std::string, double> cases[] = {
      {"12500", 12500},
      {"12.500", 12500},
      {"12,500", 12500},
      {"1.234.567", 1234567},
      {"Rp 12.500", 12500},
      {"Rp. 12.500", 12500},
      {"RP12500", 12500},
      {"12 500", 12500},
      {"12\xC2\xA0"
       "500",
       12500},
      {"12,5", 12.5},
      {"12.5", 12.5},
      {"0.125", 125},
      {"1.234,56", 1234.56},
      {"1,234.56", 1234.56},
      {",5", 0.5},
      {"12,", 12},
      {"12rp500", 12500},
      {" 7 ", 7},
      {"1,234,567", 1234567},
      {"0,125", 125},
      {"12.50", 12.5},
      {"\xE2\x80\x83"
       "3\xE3\x80\x80",
       3},
  };
  for (const auto& [cell, value] : cases) {
    Result<double> r = parse_csv_number(cell, "Harga");
    ASSERT_TRUE(r.ok()) << cell << ": " << r.error();
    EXPECT_DOUBLE_EQ(r.value(), value) << cell;
  }
  for (std::string cell : {".", "", "   ", "rp", "-5", "1e3", "12a", "+5", "1.2,3,4", "12_500", "Rp -1"}) {
    Result<double> r = parse_csv_number(cell, "Harga");
    ASSERT_FALSE(r.ok()) << cell;
    EXPECT_EQ(r.error(), kCsvTestNotANumber) << cell;
  }
}

// 12.500,50 is 12500.5 and gives 12501, and 0,5 gives 1; rounding halves to even would give 12500
// and 0.
TEST(CsvNumber, MoneyBoundsAndHalvesAwayFromZero) {
  const std::pair<std::string, std::int64_t> cases[] = {
      {"0", 0}, {"12.500,50", 12501}, {"12.500,49", 12500}, {"0,5", 1}, {"9.999.999.999", 9999999999},
  };
  for (const auto& [cell, value] : cases) {
    Result<std::int64_t> r = parse_csv_money(cell, "Harga beli");
    ASSERT_TRUE(r.ok()) << cell << ": " << r.error();
    EXPECT_EQ(r.value(), value) << cell;
  }
  std::string huge(400, '9');
  // 9999999999,4 would round down to an accepted amount, so its refusal shows that the limit
  // applies before rounding.
  for (std::string cell : {std::string("10.000.000.000"), std::string("9999999999,4"), huge}) {
    Result<std::int64_t> r = parse_csv_money(cell, "Harga beli");
    ASSERT_FALSE(r.ok()) << cell;
    EXPECT_EQ(r.error(), "Harga beli di luar batas wajar") << cell;
  }
  EXPECT_EQ(parse_csv_money("x", "Harga beli").error(), "Harga beli harus berupa angka (contoh 12500 atau 12.500)");
}

// Whole is judged by value, not notation: 2,0 gives 2 and 2,5 is refused. Both ends belong to the
// range, so 12 passes with highest 12.
TEST(CsvNumber, WholeNumbersInARange) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  struct Case {
    std::string cell;
    std::int64_t lowest, highest;
    std::string message;  // empty: accepted
    std::int64_t value;
  } cases[] = {
      {"1.000", 0, 9999, "", 1000},
      {"12", 1, 12, "", 12},
      {"2,0", 1, 10, "", 2},
      {"2,5", 0, 9999, "Stok awal harus bilangan bulat", 0},
      {"0,125", 0, 9999, "", 125},
      {"10000", 0, 9999, "Stok awal harus antara 0 dan 9999", 0},
      {"0", 1, 1000000, "Stok awal harus antara 1 dan 1000000", 0},
      // Beyond the 64-bit range: saturated, then measured against the range.
      {std::string(30, '9'), 0, kMax, "", kMax},
      {std::string(400, '9'), 0, kMax, "", kMax},
      {std::string(30, '9'), 0, kMax - 1, "Stok awal harus antara 0 dan 9223372036854775806", 0},
      // Too small for a double, yet not whole.
      {"0," + std::string(400, '0') + "1", 0, 5, "Stok awal harus bilangan bulat", 0},
      // Empty groups between dots still group thousands.
      {"1..2", 0, 99, "", 12},
  };
  for (const auto& c : cases) {
    Result<std::int64_t> r = parse_csv_int(c.cell, "Stok awal", c.lowest, c.highest);
    if (c.message.empty()) {
      ASSERT_TRUE(r.ok()) << c.cell << ": " << r.error();
      EXPECT_EQ(r.value(), c.value) << c.cell;
    } else {
      ASSERT_FALSE(r.ok()) << c.cell;
      EXPECT_EQ(r.error(), c.message) << c.cell;
    }
  }
}

TEST(CsvColumnsTable, EntitiesByExactName) {
  for (std::string_view name : {"produk", "member", "supplier", "kategori"}) {
    Result<CsvEntity> e = parse_csv_entity(name);
    ASSERT_TRUE(e.ok()) << name;
    EXPECT_EQ(csv_entity_name(e.value()), name);
  }
  for (std::string_view name : {"Produk", "produk_web", " produk", "", "PRODUK"}) {
    EXPECT_EQ(parse_csv_entity(name).error(), "Jenis data tidak dikenal") << name;
  }
}

// Each space, dot or dash becomes its own underscore and runs are not merged, so No. HP gives
// no__hp and misses the telepon alias that No HP reaches. Aliases depend on the entity: Kode is
// kode_member for members but kode for suppliers.
TEST(CsvColumnsTable, HeaderKeysAndAliases) {
  struct Case {
    CsvEntity entity;
    std::string cell;
    std::string key;
  } cases[] = {
      {CsvEntity::Produk, "Harga Modal", "harga_beli"},
      {CsvEntity::Produk, "Kode Barang", "kode_produk"},
      {CsvEntity::Produk, "SKU", "kode_produk"},
      {CsvEntity::Produk, " \xEF\xBB\xBF\xEF\xBB\xBFHPP", "harga_beli"},
      {CsvEntity::Produk, "Nama-Barang", "nama_produk"},
      {CsvEntity::Produk, "kategori.produk", "kategori"},
      {CsvEntity::Produk, "Stok", "stok_awal"},
      {CsvEntity::Produk, "No HP", "no_hp"},
      {CsvEntity::Member, "No HP", "telepon"},
      {CsvEntity::Member, "No. HP", "no__hp"},
      {CsvEntity::Member, "Kode", "kode_member"},
      {CsvEntity::Member, "Nama Member", "nama"},
      {CsvEntity::Supplier, "No Telepon", "telepon"},
      {CsvEntity::Supplier, "Nama Supplier", "nama"},
      {CsvEntity::Supplier, "Kode", "kode"},
      {CsvEntity::Kategori, "Kategori", "nama_kategori"},
      {CsvEntity::Kategori, "Nama", "nama_kategori"},
      {CsvEntity::Kategori, "", ""},
      {CsvEntity::Produk, "HARGA  JUAL", "harga__jual"},
      {CsvEntity::Produk,
       "\xC3\x89"
       "TIKET",
       "\xC3\xA9tiket"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_csv_header(c.entity, c.cell), c.key) << c.cell;
}

TEST(CsvColumnsTable, MissingRequiredColumnsInTheirOrder) {
  ParsedCsv parsed{{"kode", "nama", "harga"}, {}, ';'};
  // The call also rewrites parsed.headers from titles to keys in place, so the next check must
  // come after it.
  EXPECT_EQ(check_csv_headers(CsvEntity::Produk, parsed), (std::vector<std::string>{"satuan_dasar", "harga_beli"}));
  EXPECT_EQ(parsed.headers, (std::vector<std::string>{"kode_produk", "nama_produk", "harga_jual"}));
  ParsedCsv member{{"Nama Member", "HP"}, {}, ';'};
  // No code column is given, so the empty answer also shows that a member's code is not required.
  EXPECT_TRUE(check_csv_headers(CsvEntity::Member, member).empty());
}

TEST(CsvColumnsTable, UnknownColumns) {
  CsvColumns produk = csv_columns(CsvEntity::Produk);
  ASSERT_EQ(produk.required.size() + produk.optional.size(), kProdukCsvColumns.size());
  // true means unknown. Numbered unit columns are known from 2 to 20, leading zeros or one plus
  // sign allowed: 07 and +2 pass, 1, 21 and ++2 do not. Keys are expected, not titles, so nama is
  // unknown although its alias leads to nama_produk.
  const std::pair<std::string, bool> cases[] = {
      {"", false},           {"kode_produk", false}, {"barcode_3", false},     {"satuan_4", false},
      {"barcode_20", false}, {"satuan_07", false},   {"harga_jual_+2", false}, {"konversi_0020", false},
      {"satuan_1", true},    {"satuan_21", true},    {"satuan_+", true},       {"satuan_++2", true},
      {"satuan_-2", true},   {"satuan_2a", true},    {"satuan", true},         {"satuan_", true},
      {"harga_2", true},     {"catatan", true},      {"nama", true},           {"satuan_99999999999999999999999", true},
  };
  for (const auto& [key, unknown] : cases) EXPECT_EQ(is_unknown_csv_column(produk, key), unknown) << key;
  // The unit rule holds whatever the entity.
  CsvColumns kategori = csv_columns(CsvEntity::Kategori);
  EXPECT_FALSE(is_unknown_csv_column(kategori, "satuan_5"));
  EXPECT_TRUE(is_unknown_csv_column(kategori, "kode_produk"));
  EXPECT_FALSE(is_unknown_csv_column(kategori, "urutan"));
}

}  // namespace
}  // namespace orven::db
