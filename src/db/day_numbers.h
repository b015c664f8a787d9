#pragma once
// The numbers of documents that run per day (sales, returns, stock counts),
// below every area that numbers its documents.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "db/store/database.h"
#include "db/store/money.h"

namespace orven::db {

// The largest running number a day's series gives: like every figure the
// program stores, at most the largest whole number the page holds exactly,
// far beyond any day's documents, and one more still fits in 64 bits. The
// writer refuses past it and a file brought in holds none above it
// (day_number_within_sql), so the next number is always one the writer gives.
inline constexpr std::int64_t kDayNumberHigh = kMaxRupiah;

// A series of per-day document numbers: prefix + "%Y%m%d" + "-" + a running
// number of at least four digits. The statement answers the highest running
// number among the ids that start with ?1, the day's prefix; `used_up` is the
// refusal once the day's highest is kDayNumberHigh.
struct DayNumberSeries {
  std::string_view prefix;
  std::string_view max_number_sql;
  std::string_view used_up;
};

// The length of a day's prefix of the series: the prefix, the date's eight
// digits and the "-"; its running number starts right after it.
constexpr std::size_t day_prefix_length(const DayNumberSeries& series) { return series.prefix.size() + 9; }

// The next number of the series for today's local date; the series' `used_up`
// when the day's highest is already kDayNumberHigh. Run it under the write
// lock, so two postings never take the same number. Throws DbError.
Result<std::string> next_day_number(Db& db, const DayNumberSeries& series);

// An SQL condition over a stored number `column` (a name of the writers'
// own, never a file's): true unless the value is one of the series' day
// numbers, its prefix in any letter case, whose running number as the
// statements read it (CAST ... AS INTEGER) is above kDayNumberHigh. A NULL
// holds it.
std::string day_number_within_sql(const DayNumberSeries& series, std::string_view column);

}  // namespace orven::db
