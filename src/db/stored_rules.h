#pragma once
// What each writer keeps true of every row it stores, stated by the writer
// beside its own checks: the check of each text column it writes (the
// function it applies to its input, with the same limit), the bounds of its
// figures where they are narrower than every figure's, and the codes and
// names no two of its records hold, compared as it compares them. The intake
// holds each row of a file brought in to these, so a rule a writer adds here
// reaches every file with no second list.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "db/store/database.h"
#include "db/store/money.h"
#include "db/store/sql_values.h"

namespace orven::db {

// Every figure a writer stores (money, points, quantities, ids, positions and
// counters) is a whole number from 0 up to the largest the page holds
// exactly, unless the writer names its own bounds (StoredBound): only a
// writer that names a bound below zero ever stores a figure below it.
inline constexpr std::int64_t kStoredFigureLow = 0;
inline constexpr std::int64_t kStoredFigureHigh = kMaxRupiah;

// A writer's check of one stored text, failing with the writer's own words;
// where the writer names the value in its message, it names it `label`.
using StoredTextCheck = Status (*)(std::string_view text, std::string_view label);

struct StoredText {
  std::string_view table;
  std::string_view column;
  StoredTextCheck check = nullptr;
  bool may_be_blank = true;  // a blank value is left alone; else it is checked too
};

// The bounds of one figure a writer stores, both included. The writer checks
// its input against this same value (below, above), with its own words for
// each end, so the bound it keeps and the one the intake holds a file to are
// one. A NULL is taken where `null_taken`: the readers put a value of the
// bounds in its place (a sale line's conversion of an older file, which the
// online edition's import fills in from the unit); elsewhere it reads as 0.
struct StoredBound {
  std::string_view table;
  std::string_view column;
  std::int64_t low = 0;
  std::int64_t high = 0;
  bool null_taken = false;

  constexpr bool below(std::int64_t value) const { return value < low; }
  constexpr bool above(std::int64_t value) const { return value > high; }
  constexpr bool holds(std::int64_t value) const { return !below(value) && !above(value); }
  // For a figure kept as a real; NaN is within no bounds.
  constexpr bool holds_number(double value) const {
    return value >= static_cast<double>(low) && value <= static_cast<double>(high);
  }
};

// A column of one table, by the program's names.
struct StoredColumn {
  std::string_view table;
  std::string_view column;
};

// What a writer keeps true across the columns of one row: `holds`, an SQL
// condition over the row's own columns (by the program's names, each in
// `uses`), is true of every row it stores. A row where it is not is refused
// at `column`, past its bound there, unless the rule is `broken_taken`: a
// file of an older version or of the online edition may hold such rows (a
// line whose subtotal carries a discount), which every reader reads as they
// are stored, so a file brought in keeps them, and so does an edit that hands
// such a row back unchanged (StoredRowsReplaced).
//
// A rule may read figures of the rows in other tables that belong to the
// row's record (the sum of a sale's lines' subtotals, which its total is
// made of): each is named in `holds` as {name}. The intake reads it by its
// `sql`; the writer, which holds those rows in hand before it stores them,
// gives its own reckoning of them under that name (stored_row_figure_value),
// so both reckon by one text.
struct StoredRowFigure {
  std::string_view name;
  // An SQL value over the row "c"; other tables are named {s}."name", as a
  // link's texts name them.
  std::string sql;
  // The other tables' columns it reads: a file without one of them has the
  // rule left to what its import fills in.
  std::vector<StoredColumn> uses;
};

// A column of `uses` that a file may lack (an edition from before it was
// added), read as what a file without it brings in: its default.
struct StoredAbsentColumn {
  std::string_view column;
  std::string_view reads_as;  // an SQL value
};

struct StoredRowRule {
  std::string_view table;
  std::string_view column;
  std::vector<std::string_view> uses;
  std::string_view holds;
  bool broken_taken = false;
  std::vector<StoredRowFigure> figures = {};
  // Any other column of `uses` a file lacks leaves the rule to what its
  // import fills in.
  std::vector<StoredAbsentColumn> absent = {};
};

// What a writer keeps true across the rows of one record (a product's units,
// a promotion's rules): of the table's rows that agree on every column of
// `group`, those where `counted` holds (an SQL condition over the row's own
// columns, each in `uses`; every row where it is empty) number from `low` to
// `high`. A record the writer takes has at least one such row, so `low` is
// only held of a record whose rows the table holds: a record with none (a
// product without units, a promotion without rules, a buy-get rule without
// bonuses) is what an online-edition file without that table brings, which
// its import takes, so both roads take it and every reader answers on it. A
// file's row that carries the count past `high` is refused at `column`, as is
// the first row of a record counting fewer than `low`.
struct StoredGroupRule {
  std::string_view table;
  std::string_view column;
  std::vector<std::string_view> group;
  std::int64_t low = 0;
  std::int64_t high = 0;
  std::string_view counted = {};
  std::vector<std::string_view> uses = {};

  constexpr bool below(std::int64_t count) const { return count < low; }
  constexpr bool above(std::int64_t count) const { return count > high; }
  // Each of the record's rows is a key of its own: a second is the first held twice.
  constexpr bool is_key() const { return counted.empty() && high == 1; }
  // Whether a record a writer is about to store, `counted` of its `rows` rows
  // where this rule counts, falls short of `low`. A record with no rows at
  // all does not when it is stored with none (`stored_none`): the intake
  // takes such a record as a file without the table brings it, so an edit
  // that hands it back with none keeps it as it came in. A new record, or one
  // stored with rows, is held to `low`.
  constexpr bool short_of(std::int64_t counted, std::int64_t rows, bool stored_none) const {
    return below(counted) && !(rows == 0 && stored_none);
  }
};

// The values of one row a writer is about to store, by the program's column
// names, as its stored rules see them.
struct StoredRowValue {
  std::string_view column;
  SqlValue value;
};

// Whether the SQL condition of a stored rule (StoredRowRule::holds,
// StoredGroupRule::counted) holds of the row of these values, judged by the
// engine as the intake judges a stored row: the writer asks this of its input,
// so the rule it keeps and the one a file is held to are one text. A NULL
// answer does not hold.
bool stored_condition_holds(Db& db, std::string_view condition, const std::vector<StoredRowValue>& row);

// The rows of one record as stored, which the record's edit replaces, each by
// the values its writer compares (what names the row and every column of its
// rules): a row the edit hands back with the same values is the stored row
// left as it was, and keeps what else the stored row held (`kept`, the
// columns the edit does not send, such as a sale line's own discount). Each
// stored row stands for one row handed back.
class StoredRowsReplaced {
 public:
  void add(std::vector<std::int64_t> values, std::vector<std::int64_t> kept = {}) {
    rows_.emplace(std::move(values), std::move(kept));
  }
  // What the stored row of `values` kept, when one is not handed back yet;
  // that row is then taken. Nothing when no stored row has these values.
  std::optional<std::vector<std::int64_t>> take(const std::vector<std::int64_t>& values);

 private:
  std::multimap<std::vector<std::int64_t>, std::vector<std::int64_t>> rows_;
};

// The rule's condition with its figures read by their SQL in `schema`, over
// the row "c"; the condition itself where the rule has none.
std::string stored_row_rule_sql(const StoredRowRule& rule, std::string_view schema);

// The whole number an SQL value over the row of these values is (0 for a
// NULL, a real cast to a whole number within 64 bits), judged by the engine
// as stored_condition_holds judges a condition;
// each figure of `rule` it names ({name}) is the row's value of that name:
// the writer reckons with the text a stored row is held to. Throws DbError.
std::int64_t stored_row_figure_value(Db& db, const StoredRowRule& rule, std::string_view value,
                                     const std::vector<StoredRowValue>& row);

// Whether a row a writer is about to store keeps `rule`: its condition holds
// of the row's values (stored_condition_holds), or the row is a stored one
// handed back unchanged (`unchanged`) and the rule is one a file brought in
// may break, which such a row keeps breaking as it came in.
bool stored_row_rule_kept(Db& db, const StoredRowRule& rule, const std::vector<StoredRowValue>& row, bool unchanged);

// A column of codes or names in one space of them: no two owners hold the
// same value, ASCII letter case aside (as the writers' COLLATE NOCASE
// compares); the rows of one owner may share it (a product's code and the
// barcode of its own unit).
struct StoredCodeColumn {
  std::string_view table;
  std::string_view column;
  std::string_view owner;  // the column naming the record that holds the code
};

// One space of codes, its columns in the order a file's rows are checked.
struct StoredCodeSpace {
  std::vector<StoredCodeColumn> columns;
};

// How the writers keep a column that names another record.
enum class StoredLinkKind {
  // The record it names is stored: no writer stores a row naming one that is
  // not, and none removes a record that rows still name.
  Exists,
  // The record may be gone since: a writer lets it go while the row stays (a
  // unit of measure deleted, a reward deleted, the account that recorded a
  // return), and every reader reads the row without it.
  Outlived,
  // It names a record of another system (the online edition's server,
  // devices, branches or teams), none of which this shop keeps.
  Outside,
};

// A link between records: `column` of each row of `table` names a record of
// `parent` by its `key`. Where the link is kept (Exists), a row naming none of
// the parent's rows is refused at `column`, past its bound. The SQL texts read
// the row as "c" and a row of the parent as "p"; any other table is named
// {s}."name", the schema being filled in by whoever runs them.
struct StoredLink {
  std::string_view table;
  std::string_view column;
  StoredLinkKind kind = StoredLinkKind::Exists;
  std::string_view parent = {};
  std::string_view key = {};
  // When the row names the parent's row: empty for p.key = c.column.
  std::string names = {};
  // When the value names no record at all (its NULL, or the 0 the readers
  // read as none); empty: every value names one.
  std::string none = {};
  // The rows the link is kept of (a payment's kind); empty: every row.
  std::string when = {};
  // Every column the texts read besides the link's own and the key: a file
  // without one of them (an older version's, the online edition's) has the
  // link left to what its import fills in.
  std::vector<StoredColumn> uses = {};
};

// What the rows naming one record carry together stays within what that
// record holds (the pieces a sale's returns take back within those it sold,
// a bill's payments within the bill): of the rows of `table` ("c", with
// `joins`) where `counted` holds, grouped by `group`, the sum of `amount` over
// each row and every row before it never passes `limit`, an SQL value over
// the row that reads the record (none: nothing may be carried). The row that
// carries the sum past it is refused at `column`, past its bound. Texts name
// other tables as StoredLink's do.
struct StoredWithin {
  std::string_view table;
  std::string_view column;
  std::string joins;
  std::string counted;
  std::string group;
  std::string amount;
  std::string limit;
  std::vector<StoredColumn> uses = {};  // as StoredLink::uses, the row's own columns too
};

// An SQL text of a link or a limit with its tables in `schema`.
std::string stored_link_sql(std::string_view text, std::string_view schema);

// The SQL condition over a row "c" of the link's table under which the link
// holds of it: its value names a record (none of `none`) and the row is one
// of `when`.
std::string stored_link_applies_sql(const StoredLink& link, std::string_view schema);

// Whether the row of these values names a stored record of the link's parent
// (a value that names none does not): the writer asks this of its input, so
// the link it keeps and the one a file is held to are one text.
bool stored_link_names_record(Db& db, const StoredLink& link, const std::vector<StoredRowValue>& row);

// The kind of value a column holds, as its writer stores it. A figure with
// bounds of its own is a StoredBound, a text its writer checks a StoredText,
// and a column naming another record a StoredLink; every other column of
// every table is declared here, once, by the writer that writes it.
enum class StoredForm {
  Figure,  // a number within every figure's bounds
  Flag,    // 0 or 1, as the readers test it (a NULL reads as 0)
  Set,     // one of `values`, compared as the readers compare: exactly
  Time,    // "YYYY-MM-DD HH:MM:SS", as the engine's datetime() writes it
  Date,    // "YYYY-MM-DD", as the engine's date() writes it
  Key,     // the row's own name, its primary key
  Free,    // a text kept as it was given or made (hashes, JSON, paths, the journal's words)
};

struct StoredDomain {
  std::string_view table;
  std::string_view column;
  StoredForm form = StoredForm::Figure;
  std::vector<std::string_view> values = {};
  // What the import of the online edition's file makes of its value before
  // it is held to the domain, "{c}" standing for the value (its times in
  // another form); empty: the value as it is.
  std::string_view imported = {};
  // What the readers read a stored value as before they use it, "{c}"
  // standing for it, where they take more spellings than the writer's own
  // (a promotion's end given as a bare date); a blank then reads as none.
  // Empty: the value as it is.
  std::string_view spelled = {};

  // Whether a text is one of the set's values: the writer's check of a value
  // it takes from outside, against the same list the intake holds a file to.
  bool holds(std::string_view text) const;
  // The SQL condition, true (1) or false (0) and never NULL, that a value
  // `expr` is of the domain; a NULL is where `null_taken`.
  std::string sql(std::string_view expr, bool null_taken) const;
};

struct StoredRules {
  std::vector<StoredText> texts;
  std::vector<StoredBound> bounds;
  std::vector<StoredCodeSpace> codes;
  std::vector<StoredRowRule> rows;
  std::vector<StoredGroupRule> groups;
  std::vector<StoredLink> links;
  std::vector<StoredWithin> withins;
  std::vector<StoredDomain> domains;

  // Declares the columns of one table to be of one form (of one set of values).
  void declare(std::string_view table, StoredForm form, std::initializer_list<std::string_view> columns,
               std::vector<std::string_view> values = {}) {
    for (std::string_view column : columns) domains.push_back({table, column, form, values});
  }
};

// The declared domain of a column, if it is declared as one (StoredDomain).
const StoredDomain* stored_domain(std::string_view table, std::string_view column);

// The rules of every writer, gathered once per process.
const StoredRules& stored_rules();

// Each writer's part, defined beside its own checks.
void add_kategori_stored_rules(StoredRules& rules);
void add_satuan_stored_rules(StoredRules& rules);
void add_supplier_stored_rules(StoredRules& rules);
void add_member_stored_rules(StoredRules& rules);
void add_produk_stored_rules(StoredRules& rules);
void add_user_stored_rules(StoredRules& rules);
void add_hadiah_stored_rules(StoredRules& rules);
void add_point_setting_stored_rules(StoredRules& rules);
void add_pengeluaran_stored_rules(StoredRules& rules);
void add_setting_stored_rules(StoredRules& rules);
void add_promo_stored_rules(StoredRules& rules);
void add_penjualan_stored_rules(StoredRules& rules);
void add_pembelian_stored_rules(StoredRules& rules);
void add_retur_stored_rules(StoredRules& rules);
void add_kredit_stored_rules(StoredRules& rules);
void add_fifo_stored_rules(StoredRules& rules);
void add_mutasi_stored_rules(StoredRules& rules);
void add_kasir_stored_rules(StoredRules& rules);

// A writer's Result seen only for whether it failed.
template <class T>
Status stored_status(const Result<T>& r) {
  if (!r) return r.failure();
  return ok();
}

}  // namespace orven::db
