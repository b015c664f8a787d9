/*
 * Runs the registered pieces of derived data through one table of function pointers, in the order
 * they are listed. Making them creates what is missing and then drops each piece's retired
 * objects, with a savepoint per piece inside one transaction. Refilling and clearing walk the same
 * list but open no transaction and catch nothing, so a DbError there reaches the caller with the
 * earlier pieces already processed.
 */
#include "db/derived/derived_data.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "base/log.h"
#include "db/derived/dashboard_totals.h"
#include "db/derived/day_number_indexes.h"
#include "db/derived/fifo_open_totals.h"
#include "db/derived/list_indexes.h"
#include "db/derived/product_list.h"
#include "db/derived/product_search.h"
#include "db/derived/sales_by_day.h"
#include "db/derived/sold_totals.h"
#include "db/derived/stock_movement_totals.h"

namespace orven::db {
namespace {

constexpr std::string_view kDerivedDataLog = "pos_desktop_lib::db::derived_data";
constexpr std::string_view kDerivedTableExists =
    "SELECT COUNT(*) FROM main.sqlite_master WHERE type = 'table' AND name = ?1";

// Each piece lives in its own file under src/db/derived/ and is listed here.
const std::vector<DerivedPiece>& all_derived_pieces() {
  static const std::vector<DerivedPiece> pieces = {
      kListIndexesPiece,
      {"product_search", ensure_product_search, refill_product_search, clear_product_search, kProductSearchRetired},
      {"total_terjual_produk", ensure_sold_totals, refill_sold_totals},
      sales_by_day_piece(),
      dashboard_totals_piece(),
      {"sisa_fifo_produk", ensure_fifo_open_totals, refill_fifo_open_totals, clear_fifo_open_totals,
       kFifoOpenTotalsRetired},
      {"mutasi_stok_produk", ensure_stock_movement_totals, refill_stock_movement_totals, clear_stock_movement_totals},
      kDayNumberIndexesPiece,
      {"product_list", ensure_product_list, refill_product_list, clear_product_list},
  };
  return pieces;
}

}  // namespace

std::span<const DerivedPiece> derived_pieces() { return all_derived_pieces(); }

void ensure_derived_data(Db& db) {
  // Immediate takes the write lock at the start, so no other connection can write between a
  // piece's check for what exists and its creation.
  Transaction txn(db, Transaction::Mode::Immediate);
  for (const DerivedPiece& piece : derived_pieces()) {
    // Derived data never stops the start: a piece that cannot be made is
    // left as it was, and its readers fall back as they do without it.
    Savepoint made(db);
    try {
      piece.ensure(db);
      // Dropped only after ensure succeeds and under the same savepoint, so a failure in either
      // step also brings the retired objects back.
      drop_named_objects(db, {piece.retired.begin(), piece.retired.end()});
      made.release();
    } catch (const DbError& e) {
      made.rollback();
      log::warn(kDerivedDataLog, "Data turunan {} tidak dapat dibuat: {}", piece.name, e.what());
    }
  }
  txn.commit();
}

void refill_derived_data(Db& db) {
  for (const DerivedPiece& piece : derived_pieces()) {
    // A piece of indexes alone has a null refill, as SQLite maintains those itself.
    if (piece.refill) piece.refill(db);
  }
}

void clear_derived_data(Db& db) {
  for (const DerivedPiece& piece : derived_pieces()) {
    if (piece.clear) piece.clear(db);
  }
}

std::set<std::string> retired_derived_names() {
  std::set<std::string> names;
  for (const DerivedPiece& piece : derived_pieces()) names.insert(piece.retired.begin(), piece.retired.end());
  return names;
}

// Drops the objects of the main schema whose names are in the set; names that match nothing are
// ignored. The matches are collected first, so the schema is no longer being read when the drops
// change it.
void drop_named_objects(Db& db, const std::set<std::string>& names) {
  if (names.empty()) return;
  struct Held {
    std::string type;
    std::string name;
    bool virtual_table;
  };
  std::vector<Held> held;
  // A null sql marks the indexes SQLite makes itself for PRIMARY KEY and UNIQUE, which cannot be
  // dropped by hand.
  auto q = db.query_uncached("SELECT type, name, sql FROM main.sqlite_master WHERE sql IS NOT NULL ORDER BY rowid");
  while (q.step()) {
    if (names.contains(q.text(1)))
      held.push_back({q.text(0), q.text(1), q.text(2).starts_with("CREATE VIRTUAL TABLE")});
  }
  // Dependents go before what they rest on: the dashboard's retired names drop as three triggers
  // (0), the index (2), then the table (4). Virtual tables precede plain ones because dropping one
  // removes its own backing tables.
  auto order = [](const Held& o) {
    if (o.type == "trigger") return 0;
    if (o.type == "view") return 1;
    if (o.type == "index") return 2;
    return o.virtual_table ? 3 : 4;
  };
  std::stable_sort(held.begin(), held.end(), [&](const Held& a, const Held& b) { return order(a) < order(b); });
  for (const Held& object : held) {
    std::string_view keyword = object.type == "index"   ? "INDEX"
                               : object.type == "view"  ? "VIEW"
                               : object.type == "table" ? "TABLE"
                                                        : "TRIGGER";
    // The name is one of the program's own, never other text; IF EXISTS,
    // since a view or table takes its triggers and indexes with it.
    db.exec(fmt::format("DROP {} IF EXISTS \"{}\"", keyword, object.name));
  }
}

// Looks only at tables of the main schema, so a view or a temporary table of that name still
// counts as missing.
bool derived_table_missing(Db& db, std::string_view table) {
  return db.query(kDerivedTableExists).bind_all(table).single_int64() == 0;
}

}  // namespace orven::db
