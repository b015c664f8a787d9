// The source's whole numbers checked before anything is copied. The program
// reads every column of INTEGER affinity (ids, prices, stock, quantities,
// flags) as a whole number; a fraction, a text or a blob there would be
// imported as it is, and every screen that reads the row would fail after.

#include <sqlite3.h>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "db/import.h"

namespace orven::db {
namespace {

constexpr const char* kLegacyNotWhole =
    "Gagal mengimpor tabel '{}': baris {} kolom '{}' bukan bilangan bulat. Rapikan data di sumber lalu coba lagi — "
    "tidak ada yang berubah.";

// A column's declared type gives INTEGER affinity when it contains "INT".
bool integer_affinity(std::string declared) {
  std::transform(declared.begin(), declared.end(), declared.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return declared.find("INT") != std::string::npos;
}

// A real that SQLite keeps as an integer in such a column: whole and inside
// the 64-bit range, both ends left out as SQLite leaves them out.
bool legacy_whole_real(double value) {
  constexpr double kTwoTo63 = 9223372036854775808.0;
  return value > -kTwoTo63 && value < kTwoTo63 && std::trunc(value) == value;
}

// Whether the value is an integer or NULL once stored into a column of
// INTEGER affinity: a text that reads as a whole number becomes one, as
// SQLite converts it (" 12 ", "12.0", "1e3"); a blob never does.
bool stays_whole(sqlite3_value* value) {
  switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
    case SQLITE_NULL:
      return true;
    case SQLITE_FLOAT:
      return legacy_whole_real(sqlite3_value_double(value));
    case SQLITE_TEXT: {
      sqlite3_value* copy = sqlite3_value_dup(value);
      if (copy == nullptr) throw std::bad_alloc();
      int type = sqlite3_value_numeric_type(copy);
      bool whole = type == SQLITE_INTEGER || (type == SQLITE_FLOAT && legacy_whole_real(sqlite3_value_double(copy)));
      sqlite3_value_free(copy);
      return whole;
    }
    default:
      return false;
  }
}

struct LegacyWholeColumn {
  std::string name;
  std::string expr;  // what the copy reads for it
};

// The columns of the table that the copy fills and the program reads as
// whole numbers.
Result<std::vector<LegacyWholeColumn>> whole_columns(Db& db, std::string_view table) {
  ORVEN_TRY(std::vector<std::string> source, table_columns(db, "legacy", table));
  std::vector<LegacyWholeColumn> columns;
  // The name comes from a fixed list.
  Query q = db.query_uncached(fmt::format("PRAGMA main.table_info({})", table));
  while (q.step()) {  // cid, name, type, ...
    std::string name = q.text(1);
    if (!integer_affinity(q.text(2))) continue;
    if (std::find(source.begin(), source.end(), name) == source.end()) continue;
    columns.push_back({name, legacy_select_expr(table, name)});
  }
  return columns;
}

// The first value of the table that would not stay whole, by its row's
// place in the table (1 for the first row); none when every value does.
Status check_legacy_table(Db& db, std::string_view table) {
  if (db.query("SELECT COUNT(*) FROM legacy.sqlite_master WHERE type='table' AND name=?1")
          .bind_all(table)
          .single_int64() == 0)
    return ok();
  ORVEN_TRY(std::vector<LegacyWholeColumn> columns, whole_columns(db, table));
  if (columns.empty()) return ok();
  std::string select;
  std::string suspect;
  for (const LegacyWholeColumn& c : columns) {
    select += (select.empty() ? "" : ", ") + c.expr;
    suspect += fmt::format("{}typeof({}) NOT IN ('integer', 'null')", suspect.empty() ? "" : " OR ", c.expr);
  }
  // One pass inside SQLite finds whether any value needs a closer look; a
  // shop's clean file ends here.
  if (!db.query_uncached(fmt::format("SELECT 1 FROM legacy.{} WHERE {} LIMIT 1", table, suspect)).step()) return ok();
  // The table's own order, never an index's, so that the row's place is the
  // one a viewer of the file shows.
  Query rows = db.query_uncached(fmt::format("SELECT {} FROM legacy.{} NOT INDEXED", select, table));
  for (std::int64_t place = 1; rows.step(); ++place) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (!stays_whole(rows.value(static_cast<int>(i)))) {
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
