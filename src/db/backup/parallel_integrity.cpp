// SQLite's integrity check of a backup's private copy, split over several
// connections to it at once: on a large shop the single check held one
// processor for most of an inspection.

#include <sqlite3.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "db/backup/parts.h"
#include "db/backup/pieces.h"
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

// The tables with a b-tree, in the schema's order.
constexpr std::string_view kTables =
    "SELECT name FROM sqlite_master WHERE type = 'table' AND rootpage > 0 ORDER BY rowid";
// A table's indexes, in the schema's order: whether SQLite made each one for
// a UNIQUE or PRIMARY KEY constraint (it has no text).
constexpr std::string_view kIndexesOf =
    "SELECT name, sql IS NULL FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1 ORDER BY rowid";
// One index a CREATE INDEX made, left out of a connection's schema.
constexpr std::string_view kLeaveOutIndex =
    "DELETE FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1 AND name = ?2 AND sql IS NOT NULL";
// The indexes a CREATE INDEX made that a connection's schema gives a table.
constexpr std::string_view kMadeIndexesSeen = "SELECT name FROM pragma_index_list(?1) WHERE origin = 'c'";

// What one check found: nothing, or the first row of its report.
struct Problem {
  std::string text;
};
using Found = std::optional<Problem>;

Found first_row_but_ok(Query report) {
  std::optional<std::string> first = report.first_text();
  if (first == "ok") return std::nullopt;
  return Problem{first.value_or("")};
}

// SQLite's check of one table and its indexes.
Found table_check(Db& db, const std::string& table) {
  Query report = db.query_uncached("SELECT * FROM pragma_integrity_check(?1)");
  report.bind_all(table);
  return first_row_but_ok(std::move(report));
}

Found page_never_used(Db& db) {
  auto never_used = db.query_uncached(fmt::format(kFirstPageNeverUsed, fmt::arg("reserved", kReservedPage)));
  if (!never_used.step()) return std::nullopt;
  return Problem{fmt::format("*** in database main ***\nPage {} is never used", never_used.int64(0))};
}

// SQLite maps at most 2 GB of a file (the limit it was built with); the
// pages past that are read into each connection's own cache, 2 MB unless
// set, one system call for each page it misses. A table's check looks up
// each row in each of its indexes, all over them: its cache holds the pages
// of those indexes that lie past the map, and no more, for a cache fills
// with every page it reads (the table's too) and growing it costs more than
// a miss. On the five-year file (3.64 GB) the check of its largest index
// alone, past the map, took 30 s with a cache of 100 MB and 13.5 s with one
// that held it (214 MB); caches of 900 MB for every piece made the whole
// inspection slower than a single check. Each piece's cache is at most a
// quarter of the machine's memory shared among the pieces running at once.
constexpr std::int64_t kDefaultCacheKib = 2000;

// A quarter of the machine's memory, in KiB; none when it cannot be told.
std::int64_t quarter_of_memory_kib() {
  long pages = ::sysconf(_SC_PHYS_PAGES);
  long page_size = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return 0;
  return static_cast<std::int64_t>(pages) / 4 * (page_size / 1024);
}

// The pages of an index past the map.
constexpr std::string_view kPagesPastMap = "SELECT COUNT(*) FROM dbstat WHERE name = ?1 AND pageno > ?2";

// What a piece's cache is sized by: the file's pages that are mapped, its
// page size, and the most one piece may take.
struct CacheRule {
  std::int64_t mapped_pages = 0;
  std::int64_t page_kib = 0;
  std::int64_t most_kib = kDefaultCacheKib;
};

CacheRule cache_rule(Db& db, unsigned workers) {
  std::int64_t page_size = db.query_uncached("PRAGMA page_size").single_int64();
  std::int64_t mapped = db.query_uncached("PRAGMA mmap_size").single_int64();
  return {.mapped_pages = mapped / std::max<std::int64_t>(page_size, 1),
          .page_kib = page_size / 1024,
          .most_kib = std::max(quarter_of_memory_kib() / std::max(workers, 1u), kDefaultCacheKib)};
}

// The cache for lookups in `indexes`: SQLite's default and the indexes'
// pages past the map, at most the rule's most.
std::int64_t cache_for(Db& db, const std::vector<std::string>& indexes, const CacheRule& rule) {
  std::int64_t kib = kDefaultCacheKib;
  for (const std::string& index : indexes) {
    auto q = db.query_uncached(kPagesPastMap);
    q.bind_all(index, rule.mapped_pages);
    kib = saturating_add(kib, saturating_mul(q.single_int64(), rule.page_kib));
  }
  return std::min(kib, rule.most_kib);
}

// One piece of the whole check, run on a connection of its own.
struct Check {
  enum class Kind { Quick, Table, Pages };
  Kind kind;
  std::string table{};
  // A table checked with only some of the indexes a CREATE INDEX made for
  // it (and all that SQLite made for its constraints): those it keeps and
  // those left out. None left out: with all.
  std::vector<std::string> kept{};
  std::vector<std::string> left_out{};
  std::vector<std::string> looked_up{};  // the indexes its rows are looked up in
  std::int64_t cost = 0;                 // an estimate, to start the longest first
};

// SQLite checks a table with all of its indexes at once, looking each row up
// in every one: on a large shop one table's check outlasted all the others
// together. To check it in parts, a connection of its own is made to see the
// table with only some of the indexes a CREATE INDEX made (the ones SQLite
// made for UNIQUE and PRIMARY KEY constraints cannot be left out): their
// schema rows are deleted in a transaction that is never committed. Its
// journal stays in memory and its changed pages never leave its cache, so
// nothing reaches the file; and it takes no lock, so the other parts' own
// connections can do the same at once. Nothing else writes the private copy
// while it is inspected, which a connection without locks needs. (SQLite's
// defensive mode, kept on where a foreign file's own SQL may run, would
// refuse the change; this connection runs only the statements here.) None
// when the file cannot be opened so or the schema then is not as asked;
// closing the connection rolls the transaction back.
std::optional<Db> open_with_indexes(const platform::OwnPath& path, const std::string& table,
                                    const std::vector<std::string>& left_out, std::vector<std::string> kept) {
  sqlite3* raw = nullptr;
  int rc = Db::open_handle(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, "unix-none", &raw);
  Db db = Db::open_existing_handle(raw);
  if (rc != SQLITE_OK) return std::nullopt;
  try {
    db.exec("PRAGMA trusted_schema = OFF; PRAGMA cache_spill = OFF; PRAGMA mmap_size = 1099511627776");
    if (db.query_uncached("PRAGMA journal_mode = MEMORY").first_text() != "memory") return std::nullopt;
    db.exec("BEGIN; PRAGMA writable_schema = ON");
    for (const std::string& index : left_out) db.query_uncached(kLeaveOutIndex).bind_all(table, index).run();
    // Reads the schema again, and writes to it are refused from here on.
    db.exec("PRAGMA writable_schema = RESET");
    std::vector<std::string> seen;
    auto q = db.query_uncached(kMadeIndexesSeen);
    q.bind_all(table);
    while (q.step()) seen.push_back(q.text(0));
    std::sort(seen.begin(), seen.end());
    std::sort(kept.begin(), kept.end());
    if (seen != kept) return std::nullopt;
  } catch (const DbError&) {
    return std::nullopt;
  }
  return db;
}

// A table's check with only some of its indexes; with all of them on `db`
// when that cannot be had.
Found check_with_indexes(Db& db, const platform::OwnPath& path, const Check& check, std::int64_t cache_kib) {
  std::optional<Db> cut = open_with_indexes(path, check.table, check.left_out, check.kept);
  Db& checking = cut ? *cut : db;
  checking.exec(fmt::format("PRAGMA cache_size = -{}", cache_kib));
  return table_check(checking, check.table);
}

// A table with a b-tree, and its indexes.
struct TableShape {
  std::string name;
  std::int64_t rows = 1;
  std::vector<std::string> made{};        // by a CREATE INDEX, in the schema's order
  std::vector<std::string> constraint{};  // by SQLite, for its constraints
  std::int64_t cost() const {
    return saturating_mul(rows, static_cast<std::int64_t>(made.size() + constraint.size()) + 1);
  }
};

std::optional<std::vector<TableShape>> read_tables(Db& db) {
  std::vector<TableShape> tables;
  auto q = db.query_uncached(kTables);
  while (q.step()) {
    TableShape shape{q.text(0)};
    if (shape.name.find('\0') != std::string::npos) return std::nullopt;
    // Counted, not guessed from the largest rowid: a full-text index's data
    // table numbers its few rows in the trillions.
    shape.rows = std::max<std::int64_t>(count_rows(db, shape.name), 1);
    auto indexes = db.query_uncached(kIndexesOf);
    indexes.bind_all(shape.name);
    while (indexes.step()) {
      (indexes.int64(1) != 0 ? shape.constraint : shape.made).push_back(indexes.text(0));
    }
    tables.push_back(std::move(shape));
  }
  return tables;
}

// The parts of a table's check: one with all its indexes, or, for a table
// whose check would take longer than the processors' fair share of the
// whole, as many parts of about that share as its indexes allow. A file
// whose changes wait in a -wal cannot be opened without locks, and is checked
// table by table.
void add_table_checks(std::vector<Check>& checks, const TableShape& shape, std::int64_t fair_share, bool cuttable) {
  std::int64_t n = static_cast<std::int64_t>(shape.made.size());
  std::int64_t parts =
      cuttable && fair_share > 0 ? std::clamp<std::int64_t>((shape.cost() + fair_share - 1) / fair_share, 1, n) : 1;
  if (parts < 2) {
    std::vector<std::string> looked_up = shape.made;
    looked_up.insert(looked_up.end(), shape.constraint.begin(), shape.constraint.end());
    checks.push_back(
        {.kind = Check::Kind::Table, .table = shape.name, .looked_up = std::move(looked_up), .cost = shape.cost()});
    return;
  }
  for (std::int64_t part = 0; part < parts; ++part) {
    auto from = shape.made.begin() + n * part / parts;
    auto to = shape.made.begin() + n * (part + 1) / parts;
    std::vector<std::string> left_out(shape.made.begin(), from);
    left_out.insert(left_out.end(), to, shape.made.end());
    std::vector<std::string> looked_up(from, to);
    looked_up.insert(looked_up.end(), shape.constraint.begin(), shape.constraint.end());
    std::int64_t cost = saturating_mul(shape.rows, static_cast<std::int64_t>(looked_up.size()) + 1);
    checks.push_back({.kind = Check::Kind::Table,
                      .table = shape.name,
                      .kept = {from, to},
                      .left_out = std::move(left_out),
                      .looked_up = std::move(looked_up),
                      .cost = cost});
  }
}

// The pieces, in the order their findings are reported; none when the file's
// schema is not one to split by (a table name SQLite would cut short).
std::optional<std::vector<Check>> split_check(Db& db, unsigned workers) {
  std::optional<std::vector<TableShape>> tables = read_tables(db);
  if (!tables) return std::nullopt;
  std::vector<Check> checks{{.kind = Check::Kind::Quick, .cost = INT64_MAX}};
  std::int64_t all = 0;
  for (const TableShape& shape : *tables) all = saturating_add(all, shape.cost());
  bool cuttable = db.query_uncached("PRAGMA journal_mode").first_text() != "wal";
  for (const TableShape& shape : *tables) add_table_checks(checks, shape, all / workers, cuttable);
  if (db.query_uncached(kRootlessObjects).single_int64() > 0) {
    checks.push_back({.kind = Check::Kind::Pages, .cost = INT64_MAX});
  }
  return checks;
}

Found run_check(Db& db, const platform::OwnPath& path, const Check& check, const CacheRule& rule) {
  switch (check.kind) {
    case Check::Kind::Quick:
      return first_row_but_ok(db.query_uncached("PRAGMA quick_check"));
    case Check::Kind::Table: {
      std::int64_t cache_kib = cache_for(db, check.looked_up, rule);
      if (!check.left_out.empty()) return check_with_indexes(db, path, check, cache_kib);
      db.exec(fmt::format("PRAGMA cache_size = -{}", cache_kib));
      return table_check(db, check.table);
    }
    case Check::Kind::Pages:
      return page_never_used(db);
  }
  return std::nullopt;
}

// The whole check on the one connection, as SQLite gives it.
Found whole_check(Db& db) {
  if (Found found = first_row_but_ok(db.query_uncached("PRAGMA integrity_check"))) return found;
  if (db.query_uncached(kRootlessObjects).single_int64() > 0) return page_never_used(db);
  return std::nullopt;
}

}  // namespace

// `PRAGMA quick_check` reads every b-tree, the free list and every page once
// and checks each row's NOT NULL, type and CHECK constraints;
// `PRAGMA integrity_check(T)` adds, table by table, what the quick check
// leaves out: that each index holds exactly its table's rows, and each
// UNIQUE index no two alike. Together they are the whole integrity check,
// run on every processor, the longest pieces first, the caller's own pieces
// among them.
std::optional<std::string> integrity_problem(Db& db, const platform::OwnPath& path, const std::vector<Piece>& beside) {
  const unsigned workers = worker_count(0);
  std::optional<std::vector<Check>> checks;
  CacheRule rule;
  if (workers > 1) {
    try {
      checks = split_check(db, workers);
      rule = cache_rule(db, workers);
    } catch (const DbError&) {
      // A schema that cannot even be listed: the whole check names the fault.
    }
  }
  if (!checks) {
    Found found = whole_check(db);
    return found ? std::optional(found->text) : std::nullopt;
  }

  std::vector<Found> found(checks->size());
  std::vector<Piece> pieces = beside;
  for (std::size_t i = 0; i < checks->size(); ++i) {
    pieces.push_back({(*checks)[i].cost, [&, i](Db& mine) { found[i] = run_check(mine, path, (*checks)[i], rule); }});
  }
  // Read through the map as the caller's connection reads.
  if (!run_pieces(pieces, workers, [&] { return open_mapped_copy(path); })) {
    // A piece that could not run, or stopped with an error: the whole check
    // on the caller's connection says what SQLite says of the file.
    Found whole = whole_check(db);
    return whole ? std::optional(whole->text) : std::nullopt;
  }
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (!found[i]) continue;
    // A table checked in parts: SQLite's whole check of it names the first
    // of its faults as the single check would, in the order it reads them.
    if (!(*checks)[i].left_out.empty()) {
      if (Found whole = table_check(db, (*checks)[i].table)) return whole->text;
      continue;
    }
    return found[i]->text;
  }
  return std::nullopt;
}

}  // namespace orven::db
