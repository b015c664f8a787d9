// The writers' side of their stored rules' conditions: the engine judges a
// row of the writer's input as it judges a stored row, and a stored row an edit
// hands back unchanged keeps what it came in with.

#include "db/stored_rules.h"

#include <fmt/format.h>

namespace orven::db {

bool stored_condition_holds(Db& db, std::string_view condition, const std::vector<StoredRowValue>& row) {
  // The condition and the names are the writers' own fixed texts; the values are bound.
  std::string columns;
  std::vector<SqlValue> values;
  for (const StoredRowValue& v : row) {
    columns += fmt::format("{}?{} AS \"{}\"", columns.empty() ? "" : ", ", values.size() + 1, v.column);
    values.push_back(v.value);
  }
  Query q = db.query(fmt::format("SELECT COALESCE(({}), 0) FROM (SELECT {})", condition, columns));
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

bool stored_row_rule_kept(Db& db, const StoredRowRule& rule, const std::vector<StoredRowValue>& row, bool unchanged) {
  if (unchanged && rule.broken_taken) return true;
  return stored_condition_holds(db, rule.holds, row);
}

}  // namespace orven::db
