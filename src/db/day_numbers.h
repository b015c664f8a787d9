#pragma once
// The numbers of documents that run per day (sales, returns, stock counts),
// below every area that numbers its documents.

#include <string>
#include <string_view>

#include "db/store/database.h"

namespace orven::db {

// A series of per-day document numbers: prefix + "%Y%m%d" + "-" + a running
// number of at least four digits. The statement answers the highest running
// number among the ids that start with ?1, the day's prefix.
struct DayNumberSeries {
  std::string_view prefix;
  std::string_view max_number_sql;
};

// The length of a day's prefix of the series: the prefix, the date's eight
// digits and the "-"; its running number starts right after it.
constexpr std::size_t day_prefix_length(const DayNumberSeries& series) { return series.prefix.size() + 9; }

// The next number of the series for today's local date. Run it under the
// write lock, so two postings never take the same number. Throws DbError.
std::string next_day_number(Db& db, const DayNumberSeries& series);

}  // namespace orven::db
