// The intake's rule of each column: read from the program's own schema as a
// fresh file gets it, with the columns whose readers or writers depart from
// what the declared type says named here.

#include "db/intake/columns.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <mutex>
#include <string_view>

#include "db/produk.h"
#include "db/schema.h"
#include "db/store/money.h"
#include "db/user.h"

namespace orven::db::intake {
namespace {

struct IntakeReadApart {
  std::string_view table;
  std::string_view column;
  Read read;
};

// The columns whose readers do not read them as the declared type says: the
// whole numbers read at 32 bits (Query::int32), the INTEGER columns that
// hold text ("80mm", "thermal", as the first-run setup writes them), and
// SQLite's counters, declared without a type. A reader that reads a column
// of a file brought in so names it here.
constexpr IntakeReadApart kIntakeReadsApart[] = {
    {"data_produk", "is_active", Read::Whole32},   {"penjualan", "total_item", Read::Whole32},
    {"penjualan_detail", "jumlah", Read::Whole32}, {"pembelian", "total_item", Read::Whole32},
    {"pembelian_detail", "jumlah", Read::Whole32}, {"promos", "prioritas", Read::Whole32},
    {"promos", "is_active", Read::Whole32},        {"promo_rules", "beli_qty", Read::Whole32},
    {"promo_bonuses", "bonus_qty", Read::Whole32}, {"promo_bonuses", "is_multiple", Read::Whole32},
    {"setting", "lebar_kertas", Read::Text},       {"setting", "tipe_nota", Read::Text},
    {"sqlite_sequence", "seq", Read::Whole64},
};

// Every figure the page shows or sends back stays a whole number it holds
// exactly; ids, positions and counters so bounded leave room for the next.
constexpr Bound kIntakeFigure{-kMaxRupiah, kMaxRupiah};
constexpr Bound kIntakeWhole32{std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};

struct IntakeBoundApart {
  std::string_view table;
  std::string_view column;
  Bound bound;
};

// The columns whose writer keeps a narrower bound than every figure's: a
// product's unit prices, conversion and discount, and the price of the unit
// bought on a purchase line, as the product and purchase writers take them.
constexpr IntakeBoundApart kIntakeBoundsApart[] = {
    {"data_produk_satuan", "harga_beli", {0, kMaxHarga}},  {"data_produk_satuan", "harga_jual", {0, kMaxHarga}},
    {"data_produk_satuan", "konversi", {1, kMaxKonversi}}, {"data_produk_satuan", "diskon", {0, 100}},
    {"pembelian_detail", "harga_beli", {0, kMaxHarga}},
};

struct IntakeNameApart {
  std::string_view table;
  std::string_view column;
  NameRule rule;
};

// The names and codes the writers put through their character check, and
// the copies of them that documents keep.
constexpr IntakeNameApart kIntakeNames[] = {
    {"kategori", "nama_kategori", NameRule::NeverBlank},
    {"data_satuan", "nama_satuan", NameRule::NeverBlank},
    {"data_produk", "kode_produk", NameRule::NeverBlank},
    {"data_produk", "nama_produk", NameRule::NeverBlank},
    {"data_produk", "merk", NameRule::MayBeBlank},
    {"data_produk_satuan", "kode_produk", NameRule::MayBeBlank},
    {"supplier", "nama", NameRule::MayBeBlank},
    {"member", "kode_member", NameRule::MayBeBlank},
    {"member", "nama", NameRule::MayBeBlank},
    {"promos", "kode", NameRule::MayBeBlank},
    {"promos", "nama", NameRule::MayBeBlank},
    {"point_hadiah", "nama_hadiah", NameRule::MayBeBlank},
    {"users", "name", NameRule::MayBeBlank},
    {"users", "username", NameRule::MayBeBlank},
    {"setting", "nama_perusahaan", NameRule::MayBeBlank},
    {"pengeluaran", "kategori", NameRule::MayBeBlank},
    {"pembelian", "no_faktur", NameRule::MayBeBlank},
    {"pembelian_detail", "nama_produk_copy", NameRule::MayBeBlank},
    {"pembelian_detail", "nama_satuan_copy", NameRule::MayBeBlank},
};

template <class Entry>
const Entry* intake_find_apart(const auto& list, std::string_view table, std::string_view column) {
  for (const Entry& e : list) {
    if (e.table == table && e.column == column) return &e;
  }
  return nullptr;
}

// The read a declared type gives by its affinity (INTEGER: whole numbers;
// REAL: numbers; anything else is read as text or through a CAST).
Read intake_read_of_type(const std::string& declared) {
  switch (affinity_of(declared)) {
    case Affinity::Integer:
      return Read::Whole64;
    case Affinity::Real:
      return Read::Number;
    default:
      return Read::Text;
  }
}

ColumnRule intake_column_rule(std::string_view table, std::string name, const std::string& declared) {
  ColumnRule rule;
  const auto* read = intake_find_apart<IntakeReadApart>(kIntakeReadsApart, table, name);
  rule.read = read ? read->read : intake_read_of_type(declared);
  const auto* bound = intake_find_apart<IntakeBoundApart>(kIntakeBoundsApart, table, name);
  rule.bound = bound ? bound->bound : rule.read == Read::Whole32 ? kIntakeWhole32 : kIntakeFigure;
  const auto* named = intake_find_apart<IntakeNameApart>(kIntakeNames, table, name);
  rule.name_rule = named ? named->rule : NameRule::None;
  rule.name = std::move(name);
  return rule;
}

std::vector<TableRule> make_intake_rules() {
  Db fresh = Db::open(":memory:");
  apply_schema_steps(fresh, LATEST_SCHEMA_VERSION);
  // The one table the start-up keeps beside the steps that is no derived data.
  ensure_ticket_nonce_table(fresh);
  std::vector<TableRule> tables;
  auto names = fresh.query_uncached("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid");
  while (names.step()) tables.push_back({names.text(0), {}});
  for (TableRule& table : tables) {
    // The name is one of the fresh file's own.
    auto columns = fresh.query_uncached(fmt::format("PRAGMA main.table_info(\"{}\")", table.name));
    while (columns.step()) table.columns.push_back(intake_column_rule(table.name, columns.text(1), columns.text(2)));
  }
  return tables;
}

}  // namespace

Affinity affinity_of(std::string declared) {
  std::transform(declared.begin(), declared.end(), declared.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  auto holds = [&](std::string_view part) { return declared.find(part) != std::string::npos; };
  if (holds("INT")) return Affinity::Integer;
  if (holds("CHAR") || holds("CLOB") || holds("TEXT")) return Affinity::Text;
  if (holds("BLOB") || declared.empty()) return Affinity::Blob;
  if (holds("REAL") || holds("FLOA") || holds("DOUB")) return Affinity::Real;
  return Affinity::Numeric;
}

const std::vector<TableRule>& table_rules() {
  static std::once_flag once;
  static std::vector<TableRule> rules;
  std::call_once(once, [] { rules = make_intake_rules(); });
  return rules;
}

}  // namespace orven::db::intake
