#pragma once
// Data the program derives from its records to answer quickly on a large
// shop: kept totals, search lists and the indexes that serve them. None of it
// is a record. Each piece can be recomputed from the records at any time, so
// it sits beside the numbered schema steps (the schema version does not count
// it) and every start makes what a file lacks: a file that was upgraded,
// restored, reset or imported gets its pieces at its next start.

#include <set>
#include <span>
#include <string>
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
  // What earlier builds made for the piece and this one no longer makes,
  // of any kind: the start drops them once the piece is made (the piece may
  // read them first to convert), and a backup that holds them is still one
  // of the program's own (db/backup/own_schema.cpp). A name leaves the
  // piece only as it is listed here, with a backup of the build that made it
  // among the tests' fixtures.
  std::span<const std::string_view> retired = {};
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

// The names every piece's earlier builds made and this one no longer makes.
std::set<std::string> retired_derived_names();

// Drops each object of the main database whose name is in `names`, triggers
// and views before indexes and tables, a virtual table before the tables
// that hold its data (they go with it). Throws DbError.
void drop_named_objects(Db& db, const std::set<std::string>& names);

// True when the main database has no table of this name yet: a piece's
// ensure asks this before its CREATE to know whether to fill.
bool derived_table_missing(Db& db, std::string_view table);

}  // namespace orven::db
