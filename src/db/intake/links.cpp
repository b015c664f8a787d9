// The links between records held of a file's rows: one pass over the table
// finds the first row naming a record the file lacks, and one per limit the
// first row carrying its record's sum past it.

#include "db/intake/links.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "db/codec/unicode_text.h"
#include "db/intake/columns.h"
#include "db/stored_rules.h"

namespace orven::db::intake {
namespace {

// Whether the file holds every column the rule reads.
bool link_columns_held(Db& db, std::string_view schema, std::initializer_list<StoredColumn> own,
                       const std::vector<StoredColumn>& uses) {
  for (const StoredColumn& c : own) {
    if (!file_column(db, schema, c.table, c.column)) return false;
  }
  return std::all_of(uses.begin(), uses.end(),
                     [&](const StoredColumn& c) { return file_column(db, schema, c.table, c.column).has_value(); });
}

// The place of the row in the table's own order.
std::int64_t link_place(Db& db, std::string_view schema, std::string_view table, std::int64_t rowid) {
  return db.query_uncached(fmt::format("SELECT COUNT(*) FROM {}.\"{}\" WHERE rowid <= ?1", schema, table))
      .bind_all(rowid)
      .single_int64();
}

// The position of the column among the file's columns of the table, by
// the program's names, letter case aside.
std::int64_t link_column_position(const std::vector<std::string>& file_columns, std::string_view column) {
  for (std::size_t position = 0; position < file_columns.size(); ++position) {
    if (equals_ignoring_ascii_case(file_columns[position], column)) return static_cast<std::int64_t>(position);
  }
  return static_cast<std::int64_t>(file_columns.size());
}

// The condition under which a row breaks the link: it names a record and no
// row of the parent is the one.
std::string link_broken_sql(const StoredLink& link, std::string_view schema) {
  std::string names = link.names.empty() ? fmt::format("p.\"{}\" = c.\"{}\"", link.key, link.column)
                                         : stored_link_sql(link.names, schema);
  return fmt::format("{} AND NOT EXISTS (SELECT 1 FROM {}.\"{}\" p WHERE {})", stored_link_applies_sql(link, schema),
                     schema, link.parent, names);
}

// The first row naming a record the file lacks, in the file's column order
// where one row breaks more than one link. Each link is looked for on its
// own: one lookup of the parent per row, which SQLite does not manage for
// several at once.
std::optional<LinkRefusal> first_missing_record(Db& db, std::string_view schema, std::string_view table) {
  std::vector<std::string> file_columns;
  {
    Query q = db.query_uncached(fmt::format("PRAGMA {}.table_info(\"{}\")", schema, table));
    while (q.step()) file_columns.push_back(q.text(1));
  }
  std::optional<std::int64_t> first_rowid;
  std::optional<LinkRefusal> first;
  for (const StoredLink& link : stored_rules().links) {
    if (link.table != table || link.kind != StoredLinkKind::Exists) continue;
    if (!link_columns_held(db, schema, {{link.table, link.column}, {link.parent, link.key}}, link.uses)) continue;
    // The texts and the names are the writers' own, never the file's; the
    // table's own order, never an index's; no row past one already found.
    Query q = db.query_uncached(
        fmt::format("SELECT c.rowid FROM {}.\"{}\" AS c NOT INDEXED WHERE {}{} ORDER BY c.rowid LIMIT 1", schema, table,
                    link_broken_sql(link, schema), first_rowid ? " AND c.rowid <= ?1" : ""));
    if (first_rowid) q.bind_all(*first_rowid);
    if (!q.step()) continue;
    std::int64_t rowid = q.int64(0);
    bool earlier = !first_rowid || rowid < *first_rowid ||
                   link_column_position(file_columns, link.column) < link_column_position(file_columns, first->column);
    if (!earlier) continue;
    first_rowid = rowid;
    first = LinkRefusal{0, link.column};
  }
  if (first) first->place = link_place(db, schema, table, *first_rowid);
  return first;
}

// The first row carrying the sum of its record's rows past the record's limit.
std::optional<LinkRefusal> first_past_limit(Db& db, std::string_view schema, const StoredWithin& within) {
  if (!link_columns_held(db, schema, {{within.table, within.column}}, within.uses)) return std::nullopt;
  // A sum of reals: rows past the bound of a figure are refused at their own
  // values, and their sum is never an integer overflow.
  Query q = db.query_uncached(
      fmt::format("SELECT w.r FROM (SELECT c.rowid AS r, COALESCE(({0}), 0) AS lim,\n"
                  "  TOTAL({1}) OVER (PARTITION BY {2} ORDER BY c.rowid ROWS UNBOUNDED PRECEDING) AS so_far\n"
                  "  FROM {3}.\"{4}\" AS c NOT INDEXED {5} WHERE {6}) w\n"
                  "WHERE w.so_far > w.lim ORDER BY w.r LIMIT 1",
                  stored_link_sql(within.limit, schema), stored_link_sql(within.amount, schema),
                  stored_link_sql(within.group, schema), schema, within.table, stored_link_sql(within.joins, schema),
                  within.counted.empty() ? "1" : stored_link_sql(within.counted, schema)));
  if (!q.step()) return std::nullopt;
  return LinkRefusal{link_place(db, schema, within.table, q.int64(0)), within.column};
}

}  // namespace

std::optional<LinkRefusal> first_link_refusal(Db& db, std::string_view schema, std::string_view table) {
  std::optional<LinkRefusal> first = first_missing_record(db, schema, table);
  for (const StoredWithin& within : stored_rules().withins) {
    if (within.table != table) continue;
    std::optional<LinkRefusal> past = first_past_limit(db, schema, within);
    if (past && (!first || past->place < first->place)) first = past;
  }
  return first;
}

}  // namespace orven::db::intake
