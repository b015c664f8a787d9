// The source's values checked, before anything is copied, by how the
// program's readers read each column: whole numbers within the width they are
// read at, reals as numbers, texts as anything. A value that does not fit
// would be imported as it is, and every screen that reads the row would fail
// after.

#include <sqlite3.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/import.h"

namespace orven::db {
namespace {

constexpr const char* kLegacyNotWhole =
    "Gagal mengimpor tabel '{}': baris {} kolom '{}' bukan bilangan bulat. Rapikan data di sumber lalu coba lagi — "
    "tidak ada yang berubah.";

// How the program reads a column's values.
enum class LegacyRead {
  Whole64,  // Query::int64
  Whole32,  // Query::int32: a larger whole number throws
  Number,   // Query::real: an integer or a real
  Text,     // as text, or through a CAST: anything
};

struct LegacyColumnRead {
  std::string_view table;
  std::string_view column;
  LegacyRead read;
};

// The columns whose readers do not read them as the declared type says: the
// whole numbers read at 32 bits (Query::int32), and the INTEGER columns that
// hold text ("80mm", "thermal", as the first-run setup writes them). A reader
// that reads a copied column so names it here.
constexpr std::array<LegacyColumnRead, 22> kLegacyReadsApart = {{
    {"kategori", "id_kategori", LegacyRead::Whole32},    {"kategori", "urutan", LegacyRead::Whole32},
    {"data_satuan", "id_satuan", LegacyRead::Whole32},   {"data_satuan", "urutan", LegacyRead::Whole32},
    {"data_produk", "id_produk", LegacyRead::Whole32},   {"data_produk", "id_kategori", LegacyRead::Whole32},
    {"data_produk", "is_active", LegacyRead::Whole32},   {"data_produk_satuan", "id_satuan", LegacyRead::Whole32},
    {"supplier", "id_supplier", LegacyRead::Whole32},    {"member", "id_member", LegacyRead::Whole32},
    {"penjualan", "total_item", LegacyRead::Whole32},    {"penjualan_detail", "id_satuan", LegacyRead::Whole32},
    {"penjualan_detail", "jumlah", LegacyRead::Whole32}, {"pembelian", "total_item", LegacyRead::Whole32},
    {"pembelian_detail", "jumlah", LegacyRead::Whole32}, {"promos", "prioritas", LegacyRead::Whole32},
    {"promos", "is_active", LegacyRead::Whole32},        {"promo_rules", "beli_qty", LegacyRead::Whole32},
    {"promo_bonuses", "bonus_qty", LegacyRead::Whole32}, {"promo_bonuses", "is_multiple", LegacyRead::Whole32},
    {"setting", "lebar_kertas", LegacyRead::Text},       {"setting", "tipe_nota", LegacyRead::Text},
}};

// The column's read: named above, or by the affinity of its declared type
// (INTEGER: whole numbers; REAL: numbers; anything else is read as text or
// through a CAST).
LegacyRead read_of(std::string_view table, std::string_view column, std::string declared) {
  for (const LegacyColumnRead& r : kLegacyReadsApart) {
    if (r.table == table && r.column == column) return r.read;
  }
  std::transform(declared.begin(), declared.end(), declared.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  if (declared.find("INT") != std::string::npos) return LegacyRead::Whole64;
  if (declared.find("CHAR") != std::string::npos || declared.find("CLOB") != std::string::npos ||
      declared.find("TEXT") != std::string::npos)
    return LegacyRead::Text;
  if (declared.find("REAL") != std::string::npos || declared.find("FLOA") != std::string::npos ||
      declared.find("DOUB") != std::string::npos)
    return LegacyRead::Number;
  return LegacyRead::Text;
}

// A real that SQLite keeps as an integer in such a column: whole and inside
// the 64-bit range, both ends left out as SQLite leaves them out.
bool legacy_whole_real(double value) {
  constexpr double kTwoTo63 = 9223372036854775808.0;
  return value > -kTwoTo63 && value < kTwoTo63 && std::trunc(value) == value;
}

// The value as SQLite converts a text for a numeric column (" 12 ", "12.0",
// "1e3" become numbers; "12abc" stays text), applied to a copy; a value of
// another class as it is.
template <class Look>
auto converted(sqlite3_value* value, Look&& look) {
  if (sqlite3_value_type(value) != SQLITE_TEXT) return look(value, sqlite3_value_type(value));
  std::unique_ptr<sqlite3_value, decltype(&sqlite3_value_free)> copy(sqlite3_value_dup(value), sqlite3_value_free);
  if (copy == nullptr) throw std::bad_alloc();
  int type = sqlite3_value_numeric_type(copy.get());
  return look(copy.get(), type);
}

// The whole number the value is once stored into a column of INTEGER
// affinity (NULL: 0, which fits every width); none when it stays no whole
// number (a fraction, a text that is none, a blob).
std::optional<std::int64_t> stored_whole(sqlite3_value* value) {
  return converted(value, [](sqlite3_value* v, int type) -> std::optional<std::int64_t> {
    switch (type) {
      case SQLITE_NULL:
        return 0;
      case SQLITE_INTEGER:
        return sqlite3_value_int64(v);
      case SQLITE_FLOAT: {
        double d = sqlite3_value_double(v);
        if (!legacy_whole_real(d)) return std::nullopt;
        return static_cast<std::int64_t>(d);
      }
      default:
        return std::nullopt;
    }
  });
}

// Whether the value reads as the program reads its column.
bool fits_read(sqlite3_value* value, LegacyRead read) {
  switch (read) {
    case LegacyRead::Whole64:
      return stored_whole(value).has_value();
    case LegacyRead::Whole32: {
      std::optional<std::int64_t> whole = stored_whole(value);
      return whole && *whole >= std::numeric_limits<std::int32_t>::min() &&
             *whole <= std::numeric_limits<std::int32_t>::max();
    }
    case LegacyRead::Number:
      return converted(value, [](sqlite3_value*, int type) {
        return type == SQLITE_NULL || type == SQLITE_INTEGER || type == SQLITE_FLOAT;
      });
    case LegacyRead::Text:
      return true;
  }
  return false;
}

// What SQL finds the rows that may not fit: every one that does not is among
// them; a shop's clean file finds none.
std::string suspect_condition(const std::string& expr, LegacyRead read) {
  switch (read) {
    case LegacyRead::Whole64:
      return fmt::format("typeof({0}) NOT IN ('integer', 'null')", expr);
    case LegacyRead::Whole32:
      return fmt::format("typeof({0}) NOT IN ('integer', 'null') OR {0} < -2147483648 OR {0} > 2147483647", expr);
    case LegacyRead::Number:
      return fmt::format("typeof({0}) NOT IN ('integer', 'real', 'null')", expr);
    case LegacyRead::Text:
      break;
  }
  return {};
}

struct LegacyCheckedColumn {
  std::string name;
  std::string expr;  // what the copy reads for it
  LegacyRead read;
};

// The columns of the table that the copy fills and whose values need a look.
Result<std::vector<LegacyCheckedColumn>> checked_columns(Db& db, std::string_view table) {
  ORVEN_TRY(std::vector<std::string> source, table_columns(db, "legacy", table));
  std::vector<LegacyCheckedColumn> columns;
  // The name comes from a fixed list.
  Query q = db.query_uncached(fmt::format("PRAGMA main.table_info({})", table));
  while (q.step()) {  // cid, name, type, ...
    std::string name = q.text(1);
    LegacyRead read = read_of(table, name, q.text(2));
    if (read == LegacyRead::Text) continue;
    if (std::find(source.begin(), source.end(), name) == source.end()) continue;
    columns.push_back({name, legacy_select_expr(table, name), read});
  }
  return columns;
}

// The first value of the table that does not read as its column is read,
// by its row's place in the table (1 for the first row).
Status check_legacy_table(Db& db, std::string_view table) {
  if (db.query("SELECT COUNT(*) FROM legacy.sqlite_master WHERE type='table' AND name=?1")
          .bind_all(table)
          .single_int64() == 0)
    return ok();
  ORVEN_TRY(std::vector<LegacyCheckedColumn> columns, checked_columns(db, table));
  if (columns.empty()) return ok();
  std::string select;
  std::string suspect;
  for (const LegacyCheckedColumn& c : columns) {
    select += (select.empty() ? "" : ", ") + c.expr;
    suspect += fmt::format("{}({})", suspect.empty() ? "" : " OR ", suspect_condition(c.expr, c.read));
  }
  // One pass inside SQLite finds whether any value needs a closer look; a
  // shop's clean file ends here.
  if (!db.query_uncached(fmt::format("SELECT 1 FROM legacy.{} WHERE {} LIMIT 1", table, suspect)).step()) return ok();
  // The table's own order, never an index's, so that the row's place is the
  // one a viewer of the file shows.
  Query rows = db.query_uncached(fmt::format("SELECT {} FROM legacy.{} NOT INDEXED", select, table));
  for (std::int64_t place = 1; rows.step(); ++place) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (!fits_read(rows.value(static_cast<int>(i)), columns[i].read)) {
        return fail(fmt::format(kLegacyNotWhole, table, place, columns[i].name));
      }
    }
  }
  return ok();
}

}  // namespace

Status check_legacy_numbers(Db& db) {
  return db_errors_as_failure([&]() -> Status {
    for (std::string_view table : LEGACY_TABLES) ORVEN_CHECK(check_legacy_table(db, table));
    return ok();
  });
}

}  // namespace orven::db
