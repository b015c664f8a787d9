#pragma once
// A migrated pos.db in a temporary folder, and small builders for the rows
// that tests need (products with their units).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/store/database.h"
#include "test_support/temp_dir.h"

namespace orven::test {

class TestDb {
 public:
  TestDb();
  db::Db& db() { return *db_; }
  const std::filesystem::path& file() const { return file_; }

 private:
  TempDir dir_;
  std::filesystem::path file_;
  std::unique_ptr<db::Db> db_;
};

struct UnitPrices {
  std::int64_t id_satuan = 1;
  std::int64_t konversi = 1;
  std::int64_t harga_beli = 0;
  std::int64_t harga_jual = 0;
};

// Inserts a product with its units (creating missing data_satuan rows) and
// answers its id. The stock is stored as given; no movement or layer is written.
std::int64_t add_product(db::Db& db, const std::string& kode, const std::string& nama, std::int64_t stok_dasar,
                         const std::vector<UnitPrices>& units = {UnitPrices{}});

// A product for each photo name that names that photo (a product of that
// name made when none is there yet): a package carries the photos products
// name, and only those.
void name_photos(db::Db& db, const std::vector<std::string>& names);

// Measures every table (ANALYZE), as a shop's file is measured at the close of
// each connection that wrote: plan tests look at the plans such a file gets.
void carry_planner_statistics(db::Db& db);

// Rows of one table as text, one line per row, for comparing whole states.
std::vector<std::string> dump_rows(db::Db& db, const std::string& select_sql);

// Every row of every table, each table under a "## {name}" line: proves a
// refusal wrote nothing anywhere.
std::vector<std::string> dump_all_tables(db::Db& db);

}  // namespace orven::test
