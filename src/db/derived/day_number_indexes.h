#pragma once
// Indexes that find the day's highest sale and return number in one seek,
// however many documents the day already holds: each id's day prefix and
// running number as the number statements below spell them (the planner
// matches an indexed expression only when spelled the same). Indexes only:
// SQLite keeps them itself.

#include <string_view>

#include "db/derived/derived_data.h"

namespace orven::db {

void ensure_day_number_indexes(Db& db);

inline constexpr DerivedPiece kDayNumberIndexesPiece{"day_number_indexes", ensure_day_number_indexes, nullptr};

// The highest running number of the sales whose id starts with ?1, the day's
// prefix ("INV-" + the date's eight digits + "-", 13 characters).
inline constexpr std::string_view kSaleNumbersHighest =
    "SELECT COALESCE(MAX(CAST(substr(id_penjualan, 14) AS INTEGER)), 0) FROM penjualan "
    "WHERE substr(id_penjualan, 1, 13) = ?1";

// The same for the returns ("RTR-" + the date + "-"), cancelled ones included.
inline constexpr std::string_view kReturnNumbersHighest =
    "SELECT COALESCE(MAX(CAST(substr(no_retur, 14) AS INTEGER)), 0) FROM retur_penjualan "
    "WHERE substr(no_retur, 1, 13) = ?1";

}  // namespace orven::db
