#pragma once
// Data the program derives from its records to answer quickly on a large
// shop: kept totals, search lists and the indexes that serve them. None of it
// is a record. Each piece can be recomputed from the records at any time, so
// it sits beside the numbered schema steps (the schema version does not count
// it) and every start makes what a file lacks: a file that was upgraded,
// restored, reset or imported gets its pieces at its next start.

#include <span>
#include <string_view>

#include "db/store/database.h"

namespace orven::db {

struct DerivedPiece {
  std::string_view name;
  // Makes the piece's tables and indexes where missing (CREATE ... IF NOT
  // EXISTS) and fills a table only when this call created it.
  void (*ensure)(Db& db);
  // Recomputes the piece's tables from the records; null for a piece that is
  // indexes only (SQLite keeps those itself).
  void (*refill)(Db& db);
  // Empties the piece's tables, or pauses its triggers, before a bulk rewrite
  // of the records, for a piece whose triggers would otherwise maintain what
  // the refill recomputes anyway; null when there is nothing to stop.
  void (*clear)(Db& db) = nullptr;
};

// Every piece, in the order they are made.
std::span<const DerivedPiece> derived_pieces();

// At every start, after the schema steps: every piece's ensure in one
// transaction; a piece whose ensure fails is rolled back alone and logged,
// so no derived figure stops the start. Throws DbError (the transaction).
void ensure_derived_data(Db& db);

// After records were written in bulk without their usual writers (the
// business-data wipe, the online-edition import): every piece refilled, in
// the caller's transaction. Throws DbError.
void refill_derived_data(Db& db);

// Before records are written in bulk without their usual writers: every
// piece cleared, in the caller's transaction; refill_derived_data follows in
// the same transaction. Throws DbError.
void clear_derived_data(Db& db);

// True when the main database has no table of this name yet: a piece's
// ensure asks this before its CREATE to know whether to fill.
bool derived_table_missing(Db& db, std::string_view table);

}  // namespace orven::db
