// The next number of a per-day series of documents.

#include "db/day_numbers.h"

#include <fmt/format.h>

#include <algorithm>

namespace orven::db {

Result<std::string> next_day_number(Db& db, const DayNumberSeries& series) {
  std::string date = local_today_text();
  date.erase(std::remove(date.begin(), date.end(), '-'), date.end());
  std::string prefix = fmt::format("{}{}-", series.prefix, date);
  std::int64_t highest = db.query(series.max_number_sql).bind_all(prefix).single_int64();
  if (highest >= kDayNumberHigh) return fail(std::string(series.used_up));
  return fmt::format("{}{:04}", prefix, highest + 1);
}

std::string day_number_within_sql(const DayNumberSeries& series, std::string_view column) {
  // LIKE compares ASCII letters in any case, and each "_" stands for one of
  // the date's eight characters.
  return fmt::format("NOT COALESCE({0} LIKE '{1}________-%', 0) OR CAST(substr({0}, {2}) AS INTEGER) <= {3}", column,
                     series.prefix, day_prefix_length(series) + 1, kDayNumberHigh);
}

}  // namespace orven::db
