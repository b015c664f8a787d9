// The per-day numbers of sales, returns and stock counts: each series gives
// one more than the day's highest up to the number writer's bound and refuses
// past it in its own words, never wrapping; the condition a file's numbers
// are held to takes exactly the numbers the writer gives.

#include "db/day_numbers.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <optional>
#include <string>
#include <vector>

#include "db/mutasi.h"
#include "db/penjualan.h"
#include "test_support/pinned_clock.h"
#include "test_support/test_db.h"

namespace orven::db {
namespace {

struct NumberedSeries {
  const DayNumberSeries* series;
  std::string insert;  // stores one number ?1 of the series
  std::string column;  // the stored number's column, for the file's condition
};

const std::vector<NumberedSeries>& numbered_series() {
  static const std::vector<NumberedSeries> all = {
      {&kSaleNumbers, "INSERT INTO penjualan (id_penjualan, total_item, total_harga, status) VALUES (?1, 1, 0, 'void')",
       "id_penjualan"},
      {&kReturnNumbers,
       "INSERT INTO retur_penjualan (no_retur, id_penjualan, id_user, status) VALUES (?1, 'INV-X', 1, 'batal')",
       "no_retur"},
      {&kOpnameNumbers,
       "INSERT INTO stok_keluar (id_produk, qty, sumber, no_referensi, tanggal) VALUES (1, 1, 'opname', ?1, "
       "'2025-03-10')",
       "no_referensi"},
  };
  return all;
}

struct DayNumberCase {
  std::string what;
  std::vector<std::string> stored;  // the running numbers stored, each with today's prefix unless it has one
  std::optional<std::string> next;  // the running number given next; none: refused as used up
};

TEST(DayNumbers, EachSeriesGivesOneMoreUpToTheWritersBoundAndThenRefusesInItsOwnWords) {
  test::PinnedClock clock("2025-03-10 10:00:00");
  ASSERT_EQ(kDayNumberHigh, 9'007'199'254'740'991);
  const std::vector<DayNumberCase> cases = {
      {"the day's first", {}, "0001"},
      {"after the 41st", {"0041"}, "0042"},
      {"past four digits", {"9999"}, "10000"},
      {"the writer's last", {"9007199254740990"}, "9007199254740991"},
      {"after the writer's last", {"9007199254740991"}, std::nullopt},
      {"after 2^63-1, a file's", {"0007", "9223372036854775807"}, std::nullopt},
      {"after twenty digits, which read as 2^63-1", {"99999999999999999999"}, std::nullopt},
      {"after yesterday's last", {"@20250309-9007199254740991"}, "0001"},
  };
  for (const NumberedSeries& s : numbered_series()) {
    for (const DayNumberCase& c : cases) {
      SCOPED_TRACE(fmt::format("{} {}", s.series->prefix, c.what));
      test::TestDb t;
      Db& db = t.db();
      db.exec("PRAGMA foreign_keys = OFF");
      for (const std::string& running : c.stored) {
        std::string number = running.starts_with('@') ? fmt::format("{}{}", s.series->prefix, running.substr(1))
                                                      : fmt::format("{}20250310-{}", s.series->prefix, running);
        db.query(s.insert).bind_all(number).run();
      }
      Result<std::string> next = next_day_number(db, *s.series);
      if (c.next) {
        ASSERT_TRUE(next) << next.error();
        EXPECT_EQ(*next, fmt::format("{}20250310-{}", s.series->prefix, *c.next));
      } else {
        ASSERT_FALSE(next) << *next;
        EXPECT_EQ(next.error(), s.series->used_up);
      }
    }
  }
  EXPECT_EQ(kSaleNumbers.used_up, "Nomor penjualan hari ini sudah habis");
  EXPECT_EQ(kReturnNumbers.used_up, "Nomor retur hari ini sudah habis");
  EXPECT_EQ(kOpnameNumbers.used_up, "Nomor opname hari ini sudah habis");
}

TEST(DayNumbers, AStoredNumberIsWithinWhenTheWriterCouldHaveGivenIt) {
  struct Case {
    std::optional<std::string> stored;  // after the series' prefix
    bool within;
  };
  const std::vector<Case> cases = {
      {"20250310-0001", true},
      {"20250310-9007199254740991", true},
      {"20250310-9007199254740992", false},
      {"20250310-9223372036854775807", false},
      {"20250310-99999999999999999999", false},
      {"20250310- 99999999999999999999", false},  // CAST reads past the blank
      {"20250310-000000000000000000001", true},   // leading zeros
      {"20250310-1e30", true},                    // CAST reads the "1"
      {"2025031-99999999999999999999", true},     // no day's prefix: never a day's number
      {"2025-03-10-99999999999999999999", true},  // nor this
      {"abcdefgh-99999999999999999999", false},   // a day's shape, read as the statements read it
      {std::nullopt, true},
  };
  test::TestDb t;
  Db& db = t.db();
  for (const NumberedSeries& s : numbered_series()) {
    std::string condition = day_number_within_sql(*s.series, s.column);
    for (const Case& c : cases) {
      std::optional<std::string> value;
      if (c.stored) value = fmt::format("{}{}", s.series->prefix, *c.stored);
      SCOPED_TRACE(fmt::format("{} {}", s.series->prefix, value.value_or("NULL")));
      auto q = db.query_uncached(fmt::format("SELECT COALESCE(({}), 0) FROM (SELECT ?1 AS {})", condition, s.column));
      q.bind_all(value);
      ASSERT_TRUE(q.step());
      EXPECT_EQ(q.int64(0) != 0, c.within);
      // The prefix in small letters is the same series to the file's check.
      if (value) {
        std::string lower = *value;
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        auto low =
            db.query_uncached(fmt::format("SELECT COALESCE(({}), 0) FROM (SELECT ?1 AS {})", condition, s.column));
        low.bind_all(lower);
        ASSERT_TRUE(low.step());
        EXPECT_EQ(low.int64(0) != 0, c.within);
      }
    }
  }
}

}  // namespace
}  // namespace orven::db
