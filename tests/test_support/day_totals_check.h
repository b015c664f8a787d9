#pragma once
// The kept day totals of the sales against a recount from the records.

#include <string>
#include <vector>

#include "db/derived/sales_by_day.h"
#include "test_support/test_db.h"

namespace orven::test {

inline std::vector<std::string> day_totals_rows(db::Db& db) {
  return dump_rows(db, "SELECT * FROM penjualan_harian ORDER BY hari, tepi");
}

// The rows as the triggers kept them and as a recount gives them; the
// recount is rolled back, so the check leaves the file as it was.
struct DayTotalsPair {
  std::vector<std::string> kept;
  std::vector<std::string> recounted;
};
inline DayTotalsPair day_totals_against_recount(db::Db& db) {
  DayTotalsPair out;
  out.kept = day_totals_rows(db);
  db::Transaction txn(db);
  db::refill_sales_by_day(db);
  out.recounted = day_totals_rows(db);
  return out;
}

}  // namespace orven::test
