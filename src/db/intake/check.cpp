// The intake check: each table of the program's own that the file holds is
// looked at in one pass inside SQLite for any value that may not pass, and
// only a table with such a value is read row by row, in its own order, for
// the first that does not.

#include <sqlite3.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/codec/unicode_text.h"
#include "db/intake.h"
#include "db/intake/columns.h"
#include "db/intake/links.h"
#include "db/stored_rules.h"
#include "db/text_rules.h"

namespace orven::db {
namespace {

using intake::Bound;
using intake::ColumnRule;
using intake::Read;
using intake::TableRule;

constexpr const char* kIntakeRestoreRefusal =
    "Gagal memulihkan tabel '{}': {}. Backup ini tidak dipakai — tidak ada yang berubah.";
constexpr std::string_view kIntakeNotWhole = "bukan bilangan bulat";
constexpr std::string_view kIntakeNotText = "bukan teks";
constexpr std::string_view kIntakePastBound = "di luar batas";
constexpr std::string_view kIntakeCodeTaken = "sudah dipakai";

// A real that SQLite keeps as an integer in a column of INTEGER affinity:
// whole and inside the 64-bit range, both ends left out as SQLite leaves
// them out.
bool intake_whole_real(double value) {
  constexpr double kTwoTo63 = 9223372036854775808.0;
  return value > -kTwoTo63 && value < kTwoTo63 && std::trunc(value) == value;
}

// The value as SQLite converts a text for a numeric column (" 12 ", "12.0",
// "1e3" become numbers; "12abc" stays text), applied to a copy; a value of
// another class as it is.
template <class Look>
auto intake_converted(sqlite3_value* value, Look&& look) {
  if (sqlite3_value_type(value) != SQLITE_TEXT) return look(value, sqlite3_value_type(value));
  std::unique_ptr<sqlite3_value, decltype(&sqlite3_value_free)> copy(sqlite3_value_dup(value), sqlite3_value_free);
  if (copy == nullptr) throw std::bad_alloc();
  int type = sqlite3_value_numeric_type(copy.get());
  return look(copy.get(), type);
}

// The whole number the value is once stored into a column of INTEGER
// affinity (NULL: 0, as the readers read it, unless its writer's bound takes
// a NULL as it is); none when it stays no whole number
// (a fraction, a text that is none, a blob).
std::optional<std::int64_t> intake_whole(sqlite3_value* value) {
  return intake_converted(value, [](sqlite3_value* v, int type) -> std::optional<std::int64_t> {
    switch (type) {
      case SQLITE_NULL:
        return 0;
      case SQLITE_INTEGER:
        return sqlite3_value_int64(v);
      case SQLITE_FLOAT: {
        double d = sqlite3_value_double(v);
        if (!intake_whole_real(d)) return std::nullopt;
        return static_cast<std::int64_t>(d);
      }
      default:
        return std::nullopt;
    }
  });
}

// The number the value is once stored into a column of REAL affinity (NULL:
// 0); none for a text that is no number, or a blob.
std::optional<double> intake_number(sqlite3_value* value) {
  return intake_converted(value, [](sqlite3_value* v, int type) -> std::optional<double> {
    switch (type) {
      case SQLITE_NULL:
        return 0.0;
      case SQLITE_INTEGER:
      case SQLITE_FLOAT:
        return sqlite3_value_double(v);
      default:
        return std::nullopt;
    }
  });
}

bool intake_within(double value, const Bound& bound) {
  // Both ends are whole numbers a double holds exactly; NaN and the
  // infinities are past them.
  return value >= static_cast<double>(bound.low) && value <= static_cast<double>(bound.high);
}

// Why the numeric value does not pass; none when it does.
std::optional<std::string_view> intake_number_refusal(sqlite3_value* value, const ColumnRule& rule) {
  if (sqlite3_value_type(value) == SQLITE_NULL) {
    if (rule.null_refused) return kIntakePastBound;
    if (rule.null_taken) return std::nullopt;
  }
  switch (rule.read) {
    case Read::Whole64:
    case Read::Whole32: {
      std::optional<std::int64_t> whole = intake_whole(value);
      if (!whole) return kIntakeNotWhole;
      if (rule.read == Read::Whole32 && (*whole < INT32_MIN || *whole > INT32_MAX)) return kIntakeNotWhole;
      if (*whole < rule.bound.low || *whole > rule.bound.high) return kIntakePastBound;
      return std::nullopt;
    }
    case Read::Number: {
      std::optional<double> number = intake_number(value);
      if (!number) return kIntakeNotWhole;
      if (!intake_within(*number, rule.bound)) return kIntakePastBound;
      return std::nullopt;
    }
    case Read::Text:
      break;
  }
  return std::nullopt;
}

struct IntakeFileColumn {
  const ColumnRule* rule;
  std::string file_name;  // as the file spells it
  bool numeric;           // the file's column has a numeric affinity (INTEGER, REAL, NUMERIC)
};

bool intake_numeric_affinity(const std::string& declared) {
  intake::Affinity affinity = intake::affinity_of(declared);
  return affinity == intake::Affinity::Integer || affinity == intake::Affinity::Real ||
         affinity == intake::Affinity::Numeric;
}

// The condition that the column's value is of its declared domain, as the
// road takes it: the online edition's import first makes of it what it
// stores (its times in another form); always 1 where none is declared.
std::string intake_domain_sql(const ColumnRule& rule, IntakeRoad road) {
  if (rule.domain == nullptr) return "1";
  std::string value = fmt::format("\"{}\"", rule.name);
  if (road == IntakeRoad::Import && !rule.domain->imported.empty())
    value = fmt::format("({})", fmt::format(fmt::runtime(rule.domain->imported), fmt::arg("c", value)));
  return rule.domain->sql(value, rule.nullable && !rule.null_refused);
}

// What SQL finds the rows that may not pass: every one that does not is
// among them; a shop's clean file finds few or none. The check runs over
// every row of every table, so where the file's column has a numeric
// affinity it is made of comparisons alone: a number is compared as a
// number there, and any text or blob sorts above every number. A fraction
// in a whole-number column is found by the row's sum (see intake_real_sum).
// Elsewhere SQLite would compare a text with a bound as text, so the type
// is asked.
std::string intake_suspect(const IntakeFileColumn& column, IntakeRoad road) {
  const ColumnRule& rule = *column.rule;
  std::string expr = fmt::format("\"{}\"", rule.name);
  std::string outside = fmt::format("{} NOT BETWEEN {} AND {}", expr, rule.bound.low, rule.bound.high);
  // A NULL reads as 0, which a bound may leave out, unless no reader reads one.
  if (rule.null_refused || (!rule.null_taken && (rule.bound.low > 0 || rule.bound.high < 0)))
    outside += fmt::format(" OR {} IS NULL", expr);
  switch (rule.read) {
    case Read::Whole64:
    case Read::Whole32:
      if (column.numeric) return outside;
      return fmt::format("typeof({}) NOT IN ('integer', 'null') OR {}", expr, outside);
    case Read::Number:
      if (column.numeric) return outside;
      return fmt::format("typeof({}) NOT IN ('integer', 'real', 'null') OR {}", expr, outside);
    case Read::Text:
      break;
  }
  // A blob sorts above every text and number.
  std::string condition = fmt::format("{} >= x''", expr);
  // A value outside its declared set or time form.
  if (rule.domain) condition += fmt::format(" OR NOT {}", intake_domain_sql(rule, road));
  // Every value its writer's check is to see: each that shows something, or
  // each at all where none may be blank.
  if (rule.written) {
    condition +=
        rule.written->may_be_blank ? fmt::format(" OR TRIM({}) != ''", expr) : fmt::format(" OR {} IS NOT NULL", expr);
  }
  return condition;
}

// A real among the whole-number columns of numeric affinity: the sum of a
// row's integers is an integer (a sum past 64 bits becomes a real, and is
// only looked at again), and a single real makes it one.
std::optional<std::string> intake_real_sum(const std::vector<IntakeFileColumn>& columns) {
  std::string sum;
  for (const IntakeFileColumn& c : columns) {
    if (!c.numeric || (c.rule->read != Read::Whole64 && c.rule->read != Read::Whole32)) continue;
    sum += fmt::format("{}ifnull(\"{}\", 0)", sum.empty() ? "" : " + ", c.rule->name);
  }
  if (sum.empty()) return std::nullopt;
  return fmt::format("typeof({}) = 'real'", sum);
}

// Where a refusal points: "baris {place} kolom '{column}'".
std::string intake_place(std::int64_t place, std::string_view column) {
  return fmt::format("baris {} kolom '{}'", place, column);
}

// Why the value at `col` of the row does not pass, as "baris ... kolom ...
// {reason}"; none when it passes.
std::optional<std::string> intake_refusal(const Query& row, int col, bool in_domain, const ColumnRule& rule,
                                          std::string_view file_column, std::int64_t place) {
  if (rule.read != Read::Text) {
    std::optional<std::string_view> reason = intake_number_refusal(row.value(col), rule);
    if (!reason) return std::nullopt;
    return fmt::format("{} {}", intake_place(place, file_column), *reason);
  }
  int type = row.storage_class(col);
  if (type == SQLITE_BLOB) return fmt::format("{} {}", intake_place(place, file_column), kIntakeNotText);
  if (!in_domain) return fmt::format("{} {}", intake_place(place, file_column), kIntakePastBound);
  // A number stored in a text column reads as its digits, which pass.
  if (rule.written == nullptr || type != SQLITE_TEXT) return std::nullopt;
  std::string text = row.text(col);
  if (rule.written->may_be_blank && trim_white_space(text).empty()) return std::nullopt;
  // The writer's own check, its words naming the value by its place where
  // they name it at all.
  std::string where = intake_place(place, file_column);
  Status written = rule.written->check(text, where);
  if (written) return std::nullopt;
  if (written.error().starts_with(where)) return written.error();
  return fmt::format("{} {}", where, written.error());
}

// The program's columns that the file's table has, letter case aside.
std::vector<IntakeFileColumn> intake_file_columns(Db& db, std::string_view schema, const TableRule& table) {
  std::vector<IntakeFileColumn> columns;
  // Both names come from fixed lists, never from the file.
  Query q = db.query_uncached(fmt::format("PRAGMA {}.table_info(\"{}\")", schema, table.name));
  while (q.step()) {  // cid, name, type, ...
    std::string name = q.text(1);
    for (const ColumnRule& rule : table.columns) {
      if (equals_ignoring_ascii_case(rule.name, name)) {
        columns.push_back({&rule, std::move(name), intake_numeric_affinity(q.text(2))});
        break;
      }
    }
  }
  return columns;
}

// A refusal and the place of its row in the table (1 for the first).
struct IntakeRowRefusal {
  std::int64_t place = 0;
  std::string text;  // "baris ... kolom ... {reason}"
};

// The first value of the table that does not pass, by its row's place.
std::optional<IntakeRowRefusal> intake_value_refusal(Db& db, std::string_view schema, const TableRule& table,
                                                     const std::vector<IntakeFileColumn>& columns, IntakeRoad road) {
  if (columns.empty()) return std::nullopt;
  std::string select;
  std::string in_domain;
  std::string suspect;
  for (const IntakeFileColumn& c : columns) {
    select += fmt::format(", \"{}\"", c.rule->name);
    in_domain += fmt::format(", {}", intake_domain_sql(*c.rule, road));
    suspect += fmt::format("{}({})", suspect.empty() ? "" : " OR ", intake_suspect(c, road));
  }
  if (std::optional<std::string> real = intake_real_sum(columns)) suspect += " OR " + *real;
  // One pass inside SQLite finds whether any value needs a closer look; a
  // shop's clean file mostly ends here.
  if (!db.query_uncached(fmt::format("SELECT 1 FROM {}.\"{}\" WHERE {} LIMIT 1", schema, table.name, suspect)).step())
    return std::nullopt;
  // The table's own order, never an index's, so that the row's place is the
  // one a viewer of the file shows.
  Query rows = db.query_uncached(fmt::format("SELECT COALESCE(({}), 0){}{} FROM {}.\"{}\" NOT INDEXED", suspect, select,
                                             in_domain, schema, table.name));
  const int count = static_cast<int>(columns.size());
  for (std::int64_t place = 1; rows.step(); ++place) {
    if (rows.int64(0) == 0) continue;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      std::optional<std::string> refused =
          intake_refusal(rows, static_cast<int>(i) + 1, rows.int64(static_cast<int>(i) + 1 + count) != 0,
                         *columns[i].rule, columns[i].file_name, place);
      if (refused) return IntakeRowRefusal{place, std::move(*refused)};
    }
  }
  return std::nullopt;
}

// The file's spelling of the column a rule refuses at; none when the file's
// table lacks it or any column the rule uses, whose rule is then left to the
// column's default.
std::optional<std::string> intake_rule_column(Db& db, std::string_view schema, std::string_view table,
                                              std::string_view column,
                                              std::initializer_list<std::vector<std::string_view>> uses) {
  std::optional<std::string> spelled = intake::file_column(db, schema, table, column);
  for (const std::vector<std::string_view>& names : uses) {
    for (std::string_view used : names) {
      if (spelled && !intake::file_column(db, schema, table, used)) spelled.reset();
    }
  }
  return spelled;
}

// The first row of the table whose code or name, in one of the writers'
// spaces of codes, another record already holds before it (in an earlier
// table of the space, or earlier in this one), compared as the writers
// compare: the second holder is refused, as its writer refuses it.
std::optional<IntakeRowRefusal> intake_code_refusal(Db& db, std::string_view schema, const TableRule& table) {
  std::optional<IntakeRowRefusal> first;
  for (const StoredCodeSpace& space : stored_rules().codes) {
    std::string rows;
    std::optional<std::size_t> mine;
    std::string mine_column;
    for (std::size_t t = 0; t < space.columns.size(); ++t) {
      const StoredCodeColumn& c = space.columns[t];
      std::optional<std::string> code = intake::file_column(db, schema, c.table, c.column);
      std::optional<std::string> owner = intake::file_column(db, schema, c.table, c.owner);
      if (!code || !owner) continue;
      if (c.table == table.name) {
        mine = t;
        mine_column = *code;
      }
      // A record without its owner's id is a record of its own.
      rows += fmt::format(
          "{}SELECT {} AS t, rowid AS r, \"{}\" AS k, COALESCE(\"{}\", '{}:' || rowid) AS o FROM {}.\"{}\" "
          "WHERE TRIM(\"{}\") != ''",
          rows.empty() ? "" : " UNION ALL ", t, *code, *owner, t, schema, c.table, *code);
    }
    if (!mine) continue;
    // A clean file's codes are each held by one record, and the holders of
    // a code twice held are few: only they are looked at more closely.
    Query q = db.query_uncached(fmt::format(
        "WITH space AS MATERIALIZED ({0}),\n"
        "twice AS (SELECT k FROM space GROUP BY k COLLATE NOCASE HAVING COUNT(DISTINCT o) > 1)\n"
        "SELECT (SELECT COUNT(*) FROM {1}.\"{2}\" WHERE rowid <= a.r) FROM space a\n"
        "WHERE a.t = {3} AND a.k COLLATE NOCASE IN (SELECT k FROM twice) AND EXISTS (SELECT 1 FROM space b\n"
        "  WHERE b.k = a.k COLLATE NOCASE AND b.o IS NOT a.o AND (b.t < a.t OR (b.t = a.t AND b.r < a.r)))\n"
        "ORDER BY a.r LIMIT 1",
        rows, schema, table.name, *mine));
    if (!q.step()) continue;
    std::int64_t place = q.int64(0);
    if (!first || place < first->place) {
      first = IntakeRowRefusal{place, fmt::format("{} {}", intake_place(place, mine_column), kIntakeCodeTaken)};
    }
  }
  return first;
}

// Whether the file holds every column of other tables that the rule's
// figures read.
bool intake_figures_held(Db& db, std::string_view schema, const StoredRowRule& rule) {
  for (const StoredRowFigure& figure : rule.figures) {
    for (const StoredColumn& c : figure.uses) {
      if (!intake::file_column(db, schema, c.table, c.column)) return false;
    }
  }
  return true;
}

// The table's rows as the rule reads them, as "c": a column the file lacks
// that the rule reads as what such a file brings in (StoredAbsentColumn)
// holds that value.
std::string intake_rule_rows(Db& db, std::string_view schema, const StoredRowRule& rule) {
  std::string absent;
  for (const StoredAbsentColumn& a : rule.absent) {
    if (!intake::file_column(db, schema, rule.table, a.column))
      absent += fmt::format(", {} AS \"{}\"", a.reads_as, a.column);
  }
  if (absent.empty()) return fmt::format("{}.\"{}\" c NOT INDEXED", schema, rule.table);
  return fmt::format("(SELECT rowid AS rowid, *{} FROM {}.\"{}\" NOT INDEXED) c", absent, schema, rule.table);
}

// The columns of `uses` a file must hold for the rule to be judged.
std::vector<std::string_view> intake_rule_needs(const StoredRowRule& rule) {
  std::vector<std::string_view> needed;
  for (std::string_view used : rule.uses) {
    bool may_lack = std::any_of(rule.absent.begin(), rule.absent.end(),
                                [&](const StoredAbsentColumn& a) { return a.column == used; });
    if (!may_lack) needed.push_back(used);
  }
  return needed;
}

// The first row of the table that breaks a rule its writer keeps across
// the row's columns, and the figures of its record's other rows.
std::optional<IntakeRowRefusal> intake_row_rule_refusal(Db& db, std::string_view schema, const TableRule& table) {
  std::optional<IntakeRowRefusal> first;
  for (const StoredRowRule& rule : stored_rules().rows) {
    if (rule.table != table.name || rule.broken_taken) continue;
    std::optional<std::string> column =
        intake_rule_column(db, schema, rule.table, rule.column, {intake_rule_needs(rule)});
    if (!column || !intake_figures_held(db, schema, rule)) continue;
    // The rule and the names are the writers' own, never the file's.
    Query q = db.query_uncached(
        fmt::format("SELECT (SELECT COUNT(*) FROM {0}.\"{1}\" WHERE rowid <= c.rowid) FROM {2}\n"
                    "WHERE NOT COALESCE(({3}), 0) ORDER BY c.rowid LIMIT 1",
                    schema, table.name, intake_rule_rows(db, schema, rule), stored_row_rule_sql(rule, schema)));
    if (!q.step()) continue;
    std::int64_t place = q.int64(0);
    if (!first || place < first->place) {
      first = IntakeRowRefusal{place, fmt::format("{} {}", intake_place(place, *column), kIntakePastBound)};
    }
  }
  return first;
}

// The first row of the table that breaks a rule its writer keeps across a
// record's rows: the row that carries the record's count past its high end,
// or the first row of a record counting fewer than its low end.
std::optional<IntakeRowRefusal> intake_group_rule_refusal(Db& db, std::string_view schema, const TableRule& table) {
  std::optional<IntakeRowRefusal> first;
  for (const StoredGroupRule& rule : stored_rules().groups) {
    if (rule.table != table.name) continue;
    std::optional<std::string> column =
        intake_rule_column(db, schema, rule.table, rule.column, {rule.group, rule.uses});
    if (!column) continue;
    std::string group;
    for (std::string_view g : rule.group) group += fmt::format("{}\"{}\"", group.empty() ? "" : ", ", g);
    std::string counted = rule.counted.empty() ? "1" : fmt::format("COALESCE(({}), 0) != 0", rule.counted);
    // The rule and the names are the writers' own, never the file's; the
    // rows are counted in the table's own order.
    Query q = db.query_uncached(
        fmt::format("SELECT (SELECT COUNT(*) FROM {0}.\"{1}\" WHERE rowid <= c.r) FROM (\n"
                    "  SELECT rowid AS r, {3} AS counted,\n"
                    "    COUNT(*) FILTER (WHERE {3}) OVER (PARTITION BY {2} ORDER BY rowid ROWS UNBOUNDED PRECEDING)"
                    " AS so_far,\n"
                    "    COUNT(*) FILTER (WHERE {3}) OVER (PARTITION BY {2}) AS whole,\n"
                    "    ROW_NUMBER() OVER (PARTITION BY {2} ORDER BY rowid) AS nth\n"
                    "  FROM {0}.\"{1}\") c\n"
                    "WHERE (c.counted AND c.so_far > {4}) OR (c.nth = 1 AND c.whole < {5}) ORDER BY c.r LIMIT 1",
                    schema, table.name, group, counted, rule.high, rule.low));
    if (!q.step()) continue;
    std::int64_t place = q.int64(0);
    if (!first || place < first->place) {
      first = IntakeRowRefusal{place, fmt::format("{} {}", intake_place(place, *column),
                                                  rule.is_key() ? kIntakeCodeTaken : kIntakePastBound)};
    }
  }
  return first;
}

// The first row of the table that breaks a link its writers keep to another
// record: it names one the file lacks, or carries more than the record holds.
std::optional<IntakeRowRefusal> intake_link_refusal(Db& db, std::string_view schema, const TableRule& table) {
  std::optional<intake::LinkRefusal> refused = intake::first_link_refusal(db, schema, table.name);
  if (!refused) return std::nullopt;
  std::string column =
      intake::file_column(db, schema, table.name, refused->column).value_or(std::string(refused->column));
  return IntakeRowRefusal{refused->place, fmt::format("{} {}", intake_place(refused->place, column), kIntakePastBound)};
}

// The first row of the table that does not pass, by its place: a value, a
// code another record holds, a rule across its columns or a link to another
// record ("baris ... kolom ... {reason}"); a value first where one row fails
// more than one.
std::optional<std::string> intake_check_table(Db& db, std::string_view schema, const TableRule& table,
                                              IntakeRoad road) {
  std::optional<IntakeRowRefusal> first =
      intake_value_refusal(db, schema, table, intake_file_columns(db, schema, table), road);
  for (std::optional<IntakeRowRefusal> other :
       {intake_code_refusal(db, schema, table), intake_row_rule_refusal(db, schema, table),
        intake_group_rule_refusal(db, schema, table), intake_link_refusal(db, schema, table)}) {
    if (other && (!first || other->place < first->place)) first = std::move(other);
  }
  if (first) return first->text;
  return std::nullopt;
}

bool intake_has_table(Db& db, std::string_view schema, std::string_view table) {
  // The schema's name is fixed; the table's is bound.
  return db.query_uncached(
               fmt::format("SELECT COUNT(*) FROM {}.sqlite_master WHERE type = 'table' AND name = ?1", schema))
             .bind_all(table)
             .single_int64() > 0;
}

}  // namespace

std::string intake_import_refusal(std::string_view table, std::string_view reason) {
  return fmt::format(
      "Gagal mengimpor tabel '{}': {}. Rapikan data di sumber (mis. duplikat) lalu coba lagi — tidak ada yang berubah.",
      table, reason);
}

std::vector<std::string_view> intake_tables() {
  std::vector<std::string_view> names;
  for (const TableRule& table : intake::table_rules()) names.push_back(table.name);
  return names;
}

Status check_intake_table(Db& db, std::string_view schema, std::string_view name, IntakeRoad road) {
  return db_errors_as_failure([&]() -> Status {
    for (const TableRule& table : intake::table_rules()) {
      if (table.name != name || !intake_has_table(db, schema, table.name)) continue;
      if (std::optional<std::string> refused = intake_check_table(db, schema, table, road)) {
        if (road == IntakeRoad::Import) return fail(intake_import_refusal(table.name, *refused));
        return fail(fmt::format(kIntakeRestoreRefusal, table.name, *refused));
      }
    }
    return ok();
  });
}

Status check_intake(Db& db, std::string_view schema, IntakeRoad road) {
  for (std::string_view table : intake_tables()) ORVEN_CHECK(check_intake_table(db, schema, table, road));
  return ok();
}

}  // namespace orven::db
