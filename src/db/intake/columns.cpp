// The intake's rule of each column: read from the program's own schema as a
// fresh file gets it, with the columns whose readers depart from what the
// declared type says named here, and what its writer keeps taken from the
// writers' own rules (db/stored_rules.h).

#include "db/intake/columns.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <mutex>
#include <string_view>
#include <utility>

#include "db/codec/unicode_text.h"
#include "db/schema_steps.h"
#include "db/stored_rules.h"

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

// The columns whose schema takes a NULL that no writer stores and their
// readers do not read: a record's time a list shows, sorts or picks by, a
// sale's amounts the sales list reads as figures, a unit's prices the
// counter's search reads. A file holding one there is refused at the
// column, past its bound.
constexpr std::pair<std::string_view, std::string_view> kIntakeNullsUnread[] = {
    {"promos", "created_at"},
    {"promos", "updated_at"},
    {"pembelian", "created_at"},
    {"penjualan", "created_at"},
    {"penjualan", "diskon"},
    {"penjualan", "bayar"},
    {"penjualan", "diterima"},
    {"data_produk_satuan", "harga_beli"},
    {"data_produk_satuan", "harga_jual"},
};

bool intake_null_unread(std::string_view table, std::string_view column) {
  return std::find(std::begin(kIntakeNullsUnread), std::end(kIntakeNullsUnread), std::pair{table, column}) !=
         std::end(kIntakeNullsUnread);
}

// Every figure a writer stores is within kStoredFigureLow..kStoredFigureHigh,
// never below zero; ids, positions and counters so bounded leave room for the
// next. A whole number read at 32 bits stays within that width too.
constexpr Bound kIntakeFigure{kStoredFigureLow, kStoredFigureHigh};
constexpr Bound kIntakeWhole32{kStoredFigureLow, std::numeric_limits<std::int32_t>::max()};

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

// A flag is 0 or 1 whatever width it is read at.
constexpr Bound kIntakeFlag{0, 1};

ColumnRule intake_column_rule(std::string_view table, std::string name, const std::string& declared, bool nullable) {
  ColumnRule rule;
  rule.nullable = nullable;
  rule.null_refused = intake_null_unread(table, name);
  rule.domain = stored_domain(table, name);
  const auto* read = intake_find_apart<IntakeReadApart>(kIntakeReadsApart, table, name);
  rule.read = read ? read->read : intake_read_of_type(declared);
  const StoredRules& written = stored_rules();
  const auto* bound = intake_find_apart<StoredBound>(written.bounds, table, name);
  if (bound) {
    rule.bound = {bound->low, bound->high};
    rule.null_taken = bound->null_taken;
  } else {
    rule.bound = rule.read == Read::Whole32 ? kIntakeWhole32 : kIntakeFigure;
  }
  if (rule.domain && rule.domain->form == StoredForm::Flag) rule.bound = kIntakeFlag;
  if (rule.read == Read::Text) rule.written = intake_find_apart<StoredText>(written.texts, table, name);
  rule.name = std::move(name);
  return rule;
}

std::vector<TableRule> make_intake_rules() {
  std::vector<TableRule> tables;
  for (const SchemaTable& fresh : fresh_schema().tables) {
    TableRule& table = tables.emplace_back(TableRule{fresh.name, {}});
    for (const SchemaColumn& column : fresh.columns) {
      table.columns.push_back(intake_column_rule(table.name, column.name, column.type, !column.not_null));
    }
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

std::optional<std::string> file_column(Db& db, std::string_view schema, std::string_view table,
                                       std::string_view column) {
  Query q = db.query_uncached(fmt::format("PRAGMA {}.table_info(\"{}\")", schema, table));
  while (q.step()) {
    if (equals_ignoring_ascii_case(q.text(1), column)) return q.text(1);
  }
  return std::nullopt;
}

const std::vector<TableRule>& table_rules() {
  static std::once_flag once;
  static std::vector<TableRule> rules;
  std::call_once(once, [] { rules = make_intake_rules(); });
  return rules;
}

}  // namespace orven::db::intake
