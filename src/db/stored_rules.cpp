// The writers' side of their stored rules' conditions: the engine judges a
// row of the writer's input as it judges a stored row, and a stored row an edit
// hands back unchanged keeps what it came in with.

#include "db/stored_rules.h"

#include <fmt/args.h>
#include <fmt/format.h>

namespace orven::db {

namespace {

// The row of these values as the one row of a sub-query, its columns by the
// program's names; the values are bound in order.
std::string stored_row_select(const std::vector<StoredRowValue>& row, std::vector<SqlValue>& values) {
  std::string columns;
  for (const StoredRowValue& v : row) {
    columns += fmt::format("{}?{} AS \"{}\"", columns.empty() ? "" : ", ", values.size() + 1, v.column);
    values.push_back(v.value);
  }
  return fmt::format("SELECT {}", columns);
}

}  // namespace

bool StoredDomain::holds(std::string_view text) const {
  for (std::string_view v : values) {
    if (v == text) return true;
  }
  return false;
}

std::string StoredDomain::sql(std::string_view stored, bool null_taken) const {
  std::string read = spelled.empty() ? std::string(stored) : fmt::format(fmt::runtime(spelled), fmt::arg("c", stored));
  std::string_view expr = read;
  std::string condition;
  switch (form) {
    case StoredForm::Set: {
      std::string list;
      // The values are the writers' own fixed words, none holding a quote.
      for (std::string_view v : values) list += fmt::format("{}'{}'", list.empty() ? "" : ", ", v);
      condition = fmt::format("typeof({0}) = 'text' AND {0} IN ({1})", expr, list);
      break;
    }
    case StoredForm::Time:
      // The engine writes the time back in its one form only when it is in
      // that form already; through its day number, a day the month lacks
      // (30 February) comes back as another day.
      condition = fmt::format("typeof({0}) = 'text' AND datetime(julianday({0})) IS {0}", expr);
      break;
    case StoredForm::Date:
      condition = fmt::format("typeof({0}) = 'text' AND date(julianday({0})) IS {0}", expr);
      break;
    default:
      return "1";
  }
  if (!spelled.empty()) condition = fmt::format("(typeof({0}) = 'text' AND TRIM({0}) = '') OR {1}", stored, condition);
  if (null_taken) return fmt::format("({} IS NULL OR ({}))", stored, condition);
  return fmt::format("({})", condition);
}

bool stored_condition_holds(Db& db, std::string_view condition, const std::vector<StoredRowValue>& row) {
  // The condition and the names are the writers' own fixed texts; the values are bound.
  std::vector<SqlValue> values;
  std::string select = stored_row_select(row, values);
  Query q = db.query(fmt::format("SELECT COALESCE(({}), 0) FROM ({})", condition, select));
  bind_values(q, values);
  return q.single_int64() != 0;
}

std::string stored_link_sql(std::string_view text, std::string_view schema) {
  return fmt::format(fmt::runtime(text), fmt::arg("s", schema));
}

std::string stored_link_applies_sql(const StoredLink& link, std::string_view schema) {
  return fmt::format("NOT COALESCE(({}), 0) AND COALESCE(({}), 1)",
                     link.none.empty() ? "0" : stored_link_sql(link.none, schema),
                     link.when.empty() ? "1" : stored_link_sql(link.when, schema));
}

bool stored_link_names_record(Db& db, const StoredLink& link, const std::vector<StoredRowValue>& row) {
  std::string names = link.names.empty() ? fmt::format("p.\"{}\" = c.\"{}\"", link.key, link.column)
                                         : stored_link_sql(link.names, "main");
  std::vector<SqlValue> values;
  std::string select = stored_row_select(row, values);
  // The texts and the names are the writers' own; the values are bound.
  Query q = db.query(
      fmt::format("SELECT EXISTS (SELECT 1 FROM main.\"{}\" p WHERE {}) FROM ({}) c", link.parent, names, select));
  bind_values(q, values);
  return q.single_int64() != 0;
}

std::optional<std::vector<std::int64_t>> StoredRowsReplaced::take(const std::vector<std::int64_t>& values) {
  auto it = rows_.find(values);
  if (it == rows_.end()) return std::nullopt;
  std::vector<std::int64_t> kept = std::move(it->second);
  rows_.erase(it);
  return kept;
}

std::string stored_row_rule_sql(const StoredRowRule& rule, std::string_view schema) {
  if (rule.figures.empty()) return std::string(rule.holds);
  fmt::dynamic_format_arg_store<fmt::format_context> figures;
  for (const StoredRowFigure& figure : rule.figures)
    figures.push_back(fmt::arg(figure.name.data(), fmt::format("({})", stored_link_sql(figure.sql, schema))));
  return fmt::vformat(rule.holds, figures);
}

std::int64_t stored_row_figure_value(Db& db, const StoredRowRule& rule, std::string_view value,
                                     const std::vector<StoredRowValue>& row) {
  // Each figure is a column of the row of values, under its own name.
  fmt::dynamic_format_arg_store<fmt::format_context> names;
  for (const StoredRowFigure& figure : rule.figures)
    names.push_back(fmt::arg(figure.name.data(), fmt::format("\"{}\"", figure.name)));
  std::vector<SqlValue> values;
  std::string select = stored_row_select(row, values);
  // The text and the names are the writers' own fixed texts; the values are bound.
  // A real past 64 bits is cast to the nearest end, as SQLite casts one.
  Query q =
      db.query(fmt::format("SELECT CAST(COALESCE(({}), 0) AS INTEGER) FROM ({})", fmt::vformat(value, names), select));
  bind_values(q, values);
  return q.single_int64();
}

bool stored_row_rule_kept(Db& db, const StoredRowRule& rule, const std::vector<StoredRowValue>& row, bool unchanged) {
  if (unchanged && rule.broken_taken) return true;
  return stored_condition_holds(db, rule.holds, row);
}

}  // namespace orven::db
