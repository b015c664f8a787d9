#pragma once
// The numbers of documents that run per day (sales, returns, stock counts),
// below every area that numbers its documents.

#include <string>
#include <string_view>

#include "db/store/database.h"

namespace orven::db {

// A series of per-day document numbers: prefix + "%Y%m%d" + "-" + a running
// number of at least four digits. The statement answers the highest running
// number among the ids in [?1, ?2), ?3 being the running number's first
// character position; the range is the day's prefix, served by the id's index.
struct DayNumberSeries {
  std::string_view prefix;
  std::string_view max_number_sql;
};

// The next number of the series for today's local date. Run it under the
// write lock, so two postings never take the same number. Throws DbError.
std::string next_day_number(Db& db, const DayNumberSeries& series);

}  // namespace orven::db
