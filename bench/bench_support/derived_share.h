#pragma once
// How much of a database file its derived data takes (the kept totals, search
// lists and their indexes, which the program can recompute from the records),
// counted page by page with SQLite's dbstat.

#include <cstdint>
#include <string>

#include "db/store/connection.h"

namespace orven::bench {

struct DerivedShare {
  std::int64_t file_bytes = 0;
  // The tables the derived data keeps, with their own indexes.
  std::int64_t tables_bytes = 0;
  // The indexes the derived data adds to the record tables.
  std::int64_t record_indexes_bytes = 0;
  // The largest derived table and its bytes.
  std::string largest;
  std::int64_t largest_bytes = 0;
};

DerivedShare derived_share(db::Db& db);

// "1.23 GB; derived tables 45.6 MiB (3.7 %), indexes on the records 80.1 MiB (6.5 %)"
std::string derived_share_text(const DerivedShare& share);

}  // namespace orven::bench
