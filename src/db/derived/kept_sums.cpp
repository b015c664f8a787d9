// Per-key sums kept by triggers (see kept_sums.h).

#include "db/derived/kept_sums.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "db/derived/derived_data.h"
#include "db/store/money.h"

namespace orven::db {
namespace {

std::vector<std::string_view> kept_sources(const KeptSums& kept) {
  std::vector<std::string_view> sources;
  for (const KeptSum& sum : kept.sums) {
    if (std::find(sources.begin(), sources.end(), sum.source) == sources.end()) sources.push_back(sum.source);
  }
  return sources;
}

// The kept table's rows moved by `rows`, a VALUES or SELECT whose columns are
// the key and then each sum's two halves, in the table's order; a row for a
// key the table lacks is added.
std::string kept_sums_upsert(const KeptSums& kept, std::string_view rows) {
  std::string columns(kept.key);
  std::string moves;
  for (const KeptSum& sum : kept.sums) {
    columns += fmt::format(", {0}_tinggi, {0}_rendah", sum.name);
    if (!moves.empty()) moves += ", ";
    moves += fmt::format("{0}_tinggi = {0}_tinggi + excluded.{0}_tinggi, {0}_rendah = {0}_rendah + excluded.{0}_rendah",
                         sum.name);
  }
  return fmt::format("INSERT INTO {} ({}) {} ON CONFLICT ({}) DO UPDATE SET {};", kept.table, columns, rows, kept.key,
                     moves);
}

// Each sum's two halves for one row of `source`: `halves` gives them for a sum
// of that source, the sums of other sources move by 0.
template <typename Halves>
std::string kept_sums_halves(const KeptSums& kept, std::string_view source, Halves halves) {
  std::string out;
  for (const KeptSum& sum : kept.sums) out += ", " + (sum.source == source ? halves(sum) : std::string("0, 0"));
  return out;
}

// The halves of one source row's columns, added (sign "+") or taken off
// (sign "-"); `row` is NEW or OLD. A NULL adds nothing, as SUM skips it.
std::string kept_sums_move(const KeptSums& kept, std::string_view source, std::string_view row, std::string_view sign) {
  std::string halves = kept_sums_halves(kept, source, [&](const KeptSum& sum) {
    std::string value = fmt::format("COALESCE({}.{}, 0)", row, sum.column);
    return fmt::format("{0}{1}, {0}{2}", sign, high_half_sql(value), low_half_sql(value));
  });
  return kept_sums_upsert(kept, fmt::format("VALUES ({}.{}{})", row, kept.key, halves));
}

std::string kept_sums_triggers(const KeptSums& kept) {
  constexpr std::string_view kTrigger =
      "CREATE TRIGGER IF NOT EXISTS {}_{} AFTER {} ON {} FOR EACH ROW "
      "WHEN NOT EXISTS (SELECT 1 FROM {}){} BEGIN {} END;";
  std::string out;
  for (std::string_view source : kept_sources(kept)) {
    std::string columns = std::string(kept.key);
    std::string changed = fmt::format("OLD.{0} IS NOT NEW.{0}", kept.key);
    for (const KeptSum& sum : kept.sums) {
      if (sum.source != source) continue;
      columns += fmt::format(", {}", sum.column);
      changed += fmt::format(" OR OLD.{0} IS NOT NEW.{0}", sum.column);
    }
    auto trigger = [&](std::string_view verb, std::string_view event, std::string_view when, std::string_view body) {
      out += fmt::format(fmt::runtime(kTrigger), kept.table, fmt::format("{}_{}", source, verb), event, source,
                         kept.pause_table, when, body);
    };
    trigger("baru", "INSERT", "", kept_sums_move(kept, source, "NEW", "+"));
    trigger("ubah", fmt::format("UPDATE OF {}", columns), fmt::format(" AND ({})", changed),
            kept_sums_move(kept, source, "OLD", "-") + kept_sums_move(kept, source, "NEW", "+"));
    trigger("hapus", "DELETE", "", kept_sums_move(kept, source, "OLD", "-"));
  }
  return out;
}

}  // namespace

void ensure_kept_sums(Db& db, const KeptSums& kept) {
  const bool fresh = derived_table_missing(db, kept.table);
  std::string columns;
  for (const KeptSum& sum : kept.sums) {
    columns += fmt::format(", {0}_tinggi INTEGER NOT NULL, {0}_rendah INTEGER NOT NULL", sum.name);
  }
  db.exec(
      fmt::format("CREATE TABLE IF NOT EXISTS {} ({} INTEGER PRIMARY KEY{}); CREATE TABLE IF NOT EXISTS {} (x "
                  "INTEGER);",
                  kept.table, kept.key, columns, kept.pause_table));
  db.exec(kept_sums_triggers(kept));
  bool paused = db.query(fmt::format("SELECT COUNT(*) FROM {}", kept.pause_table)).single_int64() > 0;
  if (fresh || paused) refill_kept_sums(db, kept);
}

void refill_kept_sums(Db& db, const KeptSums& kept) {
  db.exec(fmt::format("DELETE FROM {}; DELETE FROM {};", kept.table, kept.pause_table));
  for (std::string_view source : kept_sources(kept)) {
    std::string halves = kept_sums_halves(kept, source, [](const KeptSum& sum) {
      return saturating_sum_sql(fmt::format("COALESCE({}, 0)", sum.column));
    });
    // "WHERE true" keeps the upsert's ON CONFLICT apart from the SELECT.
    db.exec(kept_sums_upsert(kept,
                             fmt::format("SELECT {0}{1} FROM {2} WHERE true GROUP BY {0}", kept.key, halves, source)));
  }
}

void clear_kept_sums(Db& db, const KeptSums& kept) {
  db.exec(
      fmt::format("DELETE FROM {0}; DELETE FROM {1}; INSERT INTO {1} (x) VALUES (1);", kept.table, kept.pause_table));
}

std::string kept_sum_integer_sql(std::string_view alias, std::string_view name) {
  return fmt::format("COALESCE(CAST({} AS INTEGER), 0)", kept_sum_total_sql(alias, name));
}

std::string kept_sum_total_sql(std::string_view alias, std::string_view name) {
  return fmt::format("COALESCE({}, 0)", kept_total_sql(fmt::format("{}.{}_tinggi", alias, name),
                                                       fmt::format("{}.{}_rendah", alias, name)));
}

}  // namespace orven::db
