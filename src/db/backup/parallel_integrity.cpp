// SQLite's integrity check of a backup's private copy, split over several
// connections to it at once: on a large shop the single check held one
// processor for most of an inspection.

#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

#include "db/backup/parts.h"
#include "db/codec/work_queue.h"
#include "db/store/money.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;

// SQLite's integrity check walks the b-trees of the schema's tables and
// indexes, and then makes sure every other page of the file is free. A view
// or virtual table has no b-tree; when one heads the schema's list (its hash
// decides), SQLite takes the list as partial and skips that second part,
// still answering "ok". The search lists' word index is such a table, so
// there the pages are counted instead: every page is a b-tree's, free, or
// the page SQLite reserves at the first gigabyte. Files with pointer-map
// pages (auto-vacuum; this program never makes one) are left to SQLite.
constexpr std::string_view kRootlessObjects =
    "SELECT COUNT(*) FROM sqlite_master WHERE type IN ('view', 'table') AND COALESCE(rootpage, 0) = 0 "
    "AND (SELECT auto_vacuum FROM pragma_auto_vacuum) = 0";
constexpr std::string_view kReservedPage =
    "(CASE WHEN (SELECT page_count FROM pragma_page_count) >= 1073741824 / (SELECT page_size FROM pragma_page_size) "
    "+ 1 THEN 1073741824 / (SELECT page_size FROM pragma_page_size) + 1 ELSE 0 END)";
// The first page no b-tree holds, when the file has more pages than its
// b-trees, its free list and the reserved page; nothing when it has not.
constexpr std::string_view kFirstPageNeverUsed =
    "SELECT (SELECT MIN(pageno + 1) FROM (SELECT pageno, lead(pageno, 1, (SELECT page_count FROM pragma_page_count) "
    "+ 1) OVER (ORDER BY pageno) AS later FROM (SELECT pageno FROM dbstat UNION SELECT {reserved})) "
    "WHERE later > pageno + 1 AND pageno > 0) "
    "WHERE (SELECT page_count FROM pragma_page_count) > (SELECT COUNT(*) FROM dbstat) "
    "+ (SELECT freelist_count FROM pragma_freelist_count) + ({reserved} > 0)";

// The tables with a b-tree, in the schema's order, with the number of their
// indexes.
constexpr std::string_view kTablesWithIndexes =
    "SELECT t.name, (SELECT COUNT(*) FROM sqlite_master i WHERE i.type = 'index' AND i.tbl_name = t.name) "
    "FROM sqlite_master t WHERE t.type = 'table' AND t.rootpage > 0 ORDER BY t.rowid";

// What one check found: nothing, or the first row of its report.
struct Problem {
  std::string text;
};
using Found = std::optional<Problem>;

Found first_row_but_ok(Db& db, const std::string& sql) {
  std::optional<std::string> first = db.query_uncached(sql).first_text();
  if (first == "ok") return std::nullopt;
  return Problem{first.value_or("")};
}

Found page_never_used(Db& db) {
  auto never_used = db.query_uncached(fmt::format(kFirstPageNeverUsed, fmt::arg("reserved", kReservedPage)));
  if (!never_used.step()) return std::nullopt;
  return Problem{fmt::format("*** in database main ***\nPage {} is never used", never_used.int64(0))};
}

// SQLite maps at most 2 GB of a file (the limit it was built with); the
// pages past that are read into each connection's own cache, 2 MB unless
// set, one system call for each page it misses. A table's check looks up
// each row in each of its indexes, all over them: it gets a cache in
// proportion to its share of those lookups, out of as much as the file holds
// past the map, at most a quarter of the machine's memory for all the pieces
// together. On the five-year file (3.64 GB) the longest table's check took
// 47 s with the default cache and 29 s with 256 MiB; on a busy machine 89 s
// with at most a quarter of 1 GiB and 45 s with its share of all 1.6 GB past
// the map (356 MiB), while a cache of all 1.6 GB for every table's piece made
// the whole inspection slower again.
constexpr std::int64_t kDefaultCacheKib = 2000;

// A quarter of the machine's memory, in KiB; none when it cannot be told.
std::int64_t cache_budget_cap_kib() {
  long pages = ::sysconf(_SC_PHYS_PAGES);
  long page_size = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return 0;
  return static_cast<std::int64_t>(pages) / 4 * (page_size / 1024);
}

// One piece of the whole check, run on a connection of its own.
struct Check {
  enum class Kind { Quick, Table, Pages };
  Kind kind;
  std::string table;
  std::int64_t cost = 0;     // an estimate, to start the longest first
  std::int64_t lookups = 0;  // of rows in indexes: what a larger cache speeds up
  std::int64_t cache_kib = kDefaultCacheKib;
};

Found run_check(Db& db, const Check& check) {
  db.exec(fmt::format("PRAGMA cache_size = -{}", check.cache_kib));
  switch (check.kind) {
    case Check::Kind::Quick:
      return first_row_but_ok(db, "PRAGMA quick_check");
    case Check::Kind::Table: {
      std::string quoted;
      for (char c : check.table) quoted += c == '\'' ? std::string("''") : std::string(1, c);
      return first_row_but_ok(db, fmt::format("PRAGMA integrity_check('{}')", quoted));
    }
    case Check::Kind::Pages:
      return page_never_used(db);
  }
  return std::nullopt;
}

// The rows of a table: a guess from its largest rowid (1 for a table
// without one, or none).
std::int64_t table_rows(Db& db, const std::string& table) {
  std::string quoted;
  for (char c : table) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  try {
    auto q = db.query_uncached(fmt::format("SELECT MAX(_rowid_) FROM \"{}\"", quoted));
    return std::max<std::int64_t>(q.step() ? q.int64(0) : 0, 1);
  } catch (const DbError&) {
    return 1;
  }
}

// The pieces, in the order their findings are reported; none when the file's
// schema is not one to split by (a table name SQLite would cut short).
std::optional<std::vector<Check>> split_check(Db& db) {
  std::vector<Check> checks{{Check::Kind::Quick, {}, INT64_MAX, 0}};
  auto q = db.query_uncached(kTablesWithIndexes);
  while (q.step()) {
    std::string name = q.text(0);
    if (name.find('\0') != std::string::npos) return std::nullopt;
    // A table with indexes is read once and looked up in each of them.
    std::int64_t rows = table_rows(db, name);
    std::int64_t indexes = q.int64(1);
    checks.push_back(
        {Check::Kind::Table, name, saturating_mul(rows, indexes + 1), saturating_mul(rows, indexes)});
  }
  std::int64_t file_bytes = saturating_mul(db.query_uncached("PRAGMA page_count").single_int64(),
                                              db.query_uncached("PRAGMA page_size").single_int64());
  std::int64_t unmapped_kib = (file_bytes - db.query_uncached("PRAGMA mmap_size").single_int64()) / 1024;
  std::int64_t budget_kib = std::clamp<std::int64_t>(unmapped_kib, 0, cache_budget_cap_kib());
  double all_lookups = 0;
  for (const Check& check : checks) all_lookups += static_cast<double>(check.lookups);
  for (Check& check : checks) {
    if (check.lookups == 0 || budget_kib == 0) continue;
    double share = static_cast<double>(check.lookups) / all_lookups;
    check.cache_kib = std::max(static_cast<std::int64_t>(share * static_cast<double>(budget_kib)), kDefaultCacheKib);
  }
  if (db.query_uncached(kRootlessObjects).single_int64() > 0) checks.push_back({Check::Kind::Pages, {}, INT64_MAX, 0});
  return checks;
}

// The whole check on the one connection, as SQLite gives it.
Found whole_check(Db& db) {
  if (Found found = first_row_but_ok(db, "PRAGMA integrity_check")) return found;
  if (db.query_uncached(kRootlessObjects).single_int64() > 0) return page_never_used(db);
  return std::nullopt;
}

}  // namespace

// `PRAGMA quick_check` reads every b-tree, the free list and every page once
// and checks each row's NOT NULL, type and CHECK constraints;
// `PRAGMA integrity_check(T)` adds, table by table, what the quick check
// leaves out: that each index holds exactly its table's rows, and each
// UNIQUE index no two alike. Together they are the whole integrity check,
// run on every processor, the longest pieces first.
std::optional<std::string> integrity_problem(Db& db, const fs::path& path) {
  const unsigned workers = worker_count(0);
  std::optional<std::vector<Check>> checks;
  if (workers > 1) {
    try {
      checks = split_check(db);
    } catch (const DbError&) {
      // A schema that cannot even be listed: the whole check names the fault.
    }
  }
  if (!checks) {
    Found found = whole_check(db);
    return found ? std::optional(found->text) : std::nullopt;
  }

  std::vector<std::size_t> order(checks->size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return (*checks)[a].cost > (*checks)[b].cost; });
  std::vector<Found> found(checks->size());
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stopped{false};
  std::atomic<bool> unopened{false};
  auto work = [&] {
    // Read through the map as the caller's connection reads.
    Result<Db> opened = open_mapped_copy(path);
    if (!opened) {
      unopened = true;
      return;
    }
    Db& mine = *opened;
    for (std::size_t i; !stopped && (i = next.fetch_add(1)) < order.size();) {
      try {
        found[order[i]] = run_check(mine, (*checks)[order[i]]);
      } catch (const DbError&) {
        stopped = true;
      }
    }
  };
  {
    std::vector<std::thread> threads;
    unsigned count = std::min<unsigned>(workers, static_cast<unsigned>(order.size()));
    try {
      for (unsigned t = 0; t < count; ++t) threads.emplace_back(work);
    } catch (const std::system_error&) {
      // The threads there are take every piece between them.
      if (threads.empty()) work();
    }
    for (auto& t : threads) t.join();
  }
  if (unopened || stopped) {
    // A piece that could not run, or stopped with an error: the whole check
    // on the caller's connection says what SQLite says of the file.
    Found whole = whole_check(db);
    return whole ? std::optional(whole->text) : std::nullopt;
  }
  for (const Found& f : found) {
    if (f) return f->text;
  }
  return std::nullopt;
}

}  // namespace orven::db
