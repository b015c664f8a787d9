#include "db/derived_data.h"

#include <vector>

#include "db/derived/sales_by_day.h"

namespace orven::db {
namespace {

constexpr std::string_view kDerivedTableExists =
    "SELECT COUNT(*) FROM main.sqlite_master WHERE type = 'table' AND name = ?1";

// Each piece lives in its own file under src/db/derived/ and is listed here.
const std::vector<DerivedPiece>& all_derived_pieces() {
  static const std::vector<DerivedPiece> pieces = {
      sales_by_day_piece(),
  };
  return pieces;
}

}  // namespace

std::span<const DerivedPiece> derived_pieces() { return all_derived_pieces(); }

void ensure_derived_data(Db& db) {
  Transaction txn(db, Transaction::Mode::Immediate);
  for (const DerivedPiece& piece : derived_pieces()) piece.ensure(db);
  txn.commit();
}

void refill_derived_data(Db& db) {
  for (const DerivedPiece& piece : derived_pieces()) {
    if (piece.refill) piece.refill(db);
  }
}

bool derived_table_missing(Db& db, std::string_view table) {
  return db.query(kDerivedTableExists).bind_all(table).single_int64() == 0;
}

void refresh_planner_statistics(Db& db) { db.exec("PRAGMA optimize;"); }

}  // namespace orven::db
