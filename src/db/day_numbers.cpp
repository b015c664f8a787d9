// The next number of a per-day series of documents.

#include "db/day_numbers.h"

#include <fmt/format.h>

#include <algorithm>

namespace orven::db {

std::string next_day_number(Db& db, const DayNumberSeries& series) {
  std::string date = local_today_text();
  date.erase(std::remove(date.begin(), date.end(), '-'), date.end());
  std::string prefix = fmt::format("{}{}-", series.prefix, date);
  std::int64_t highest = db.query(series.max_number_sql).bind_all(prefix).single_int64();
  return fmt::format("{}{:04}", prefix, highest + 1);
}

}  // namespace orven::db
