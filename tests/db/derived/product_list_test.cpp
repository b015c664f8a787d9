// The product list's kept tables: after every step of a seeded random run of
// product and unit writes, the products kept as sharing their smallest
// conversion are exactly those the list's unit join gives two or more rows,
// the kept price keys are the joined rows' prices, and both equal a recount.

#include "db/derived/product_list.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <random>

#include "db/derived/derived_data.h"
#include "db/produk/produk_fixture.h"
#include "test_support/test_db.h"

namespace orven::db {
namespace {

// The list's smallest-unit join, as its rows are read.
constexpr std::string_view kJoinedSmallestUnit =
    "FROM data_produk p\n"
    "LEFT JOIN (SELECT id_produk, id_satuan, harga_jual, harga_beli FROM data_produk_satuan\n"
    "  WHERE konversi = (SELECT MIN(konversi) FROM data_produk_satuan dps2\n"
    "                    WHERE dps2.id_produk = data_produk_satuan.id_produk)) ps ON ps.id_produk = p.id_produk\n";

class ProductListKept : public test::ProdukTest {
 protected:
  std::vector<std::string> rows(const std::string& sql) { return test::dump_rows(db_, sql); }

  std::vector<std::string> kept_shared() {
    return rows(
        "SELECT k.id_produk FROM produk_satuan_kembar k JOIN data_produk p ON p.id_produk = k.id_produk ORDER BY 1");
  }
  std::vector<std::string> joined_shared() {
    return rows(
        fmt::format("SELECT p.id_produk {} GROUP BY p.id_produk HAVING COUNT(*) > 1 ORDER BY 1", kJoinedSmallestUnit));
  }
  // Only products with one joined row have a key the list reads.
  std::vector<std::string> kept_prices() {
    return rows(
        "SELECT id_produk, is_active, quote(harga) FROM urut_harga_produk WHERE id_produk NOT IN "
        "(SELECT id_produk FROM produk_satuan_kembar) ORDER BY 1");
  }
  std::vector<std::string> joined_prices() {
    return rows(
        fmt::format("SELECT p.id_produk, p.is_active, quote(COALESCE(ps.harga_jual, 0)) {} WHERE p.id_produk NOT IN "
                    "(SELECT p.id_produk {} GROUP BY p.id_produk HAVING COUNT(*) > 1) ORDER BY 1",
                    kJoinedSmallestUnit, kJoinedSmallestUnit));
  }
  std::vector<std::string> kept_all() {
    std::vector<std::string> out = rows("SELECT 'kembar', id_produk FROM produk_satuan_kembar ORDER BY 2");
    for (std::string& r : rows("SELECT id_produk, is_active, quote(harga) FROM urut_harga_produk ORDER BY 1")) {
      out.push_back(std::move(r));
    }
    return out;
  }
  // The tables as a refill writes them, the kept ones left as they were.
  std::vector<std::string> recounted_all() {
    db_.exec("SAVEPOINT recount");
    refill_product_list(db_);
    std::vector<std::string> out = kept_all();
    db_.exec("ROLLBACK TO recount; RELEASE recount");
    return out;
  }

  void expect_kept_equal_records(const std::string& step) {
    ASSERT_EQ(kept_shared(), joined_shared()) << step;
    ASSERT_EQ(kept_prices(), joined_prices()) << step;
    ASSERT_EQ(kept_all(), recounted_all()) << step;
  }

  std::int64_t any(std::mt19937& rng, const char* table_ids) {
    auto ids = rows(table_ids);
    if (ids.empty()) return 0;
    return std::stoll(ids[rng() % ids.size()]);
  }
};

// Conversions drawn with ties in mind: the base unit twice as often, packs of
// 12 that tie, and NULL.
constexpr const char* kKeptConversions[] = {"1", "1", "3", "12", "12", "NULL"};
constexpr const char* kKeptPrices[] = {"0", "500", "500", "1250", "NULL", "2500"};

TEST_F(ProductListKept, KeptTablesEqualTheUnitJoinAfterEveryWrite) {
  std::mt19937 rng(3707);
  auto conversion = [&] { return kKeptConversions[rng() % std::size(kKeptConversions)]; };
  auto price = [&] { return kKeptPrices[rng() % std::size(kKeptPrices)]; };
  auto product = [&] { return any(rng, "SELECT id_produk FROM data_produk"); };
  auto unit = [&] { return any(rng, "SELECT id FROM data_produk_satuan"); };
  int made = 0;
  auto add_product = [&] {
    ++made;
    db_.exec(
        fmt::format("INSERT INTO data_produk (kode_produk, nama_produk, is_active) VALUES ('K{}', 'Produk {}', {})",
                    made, made, rng() % 4 == 0 ? 0 : 1));
  };
  auto add_unit = [&](std::int64_t id) {
    db_.exec(fmt::format(
        "INSERT INTO data_produk_satuan (id_produk, id_satuan, harga_jual, konversi) VALUES ({}, {}, {}, {})", id,
        1 + rng() % 3, price(), conversion()));
  };
  for (int i = 0; i < 30; ++i) add_product();
  for (int i = 0; i < 50; ++i) add_unit(product());
  expect_kept_equal_records("seeded");

  int steps_with_shared = 0;
  for (int step = 0; step < 500; ++step) {
    std::string name;
    switch (rng() % 11) {
      case 0:
        name = "product added";
        add_product();
        break;
      case 1:
      case 2:
        name = "unit added";
        add_unit(product());
        break;
      case 3:
        name = "conversion changed";
        db_.exec(fmt::format("UPDATE data_produk_satuan SET konversi = {} WHERE id = {}", conversion(), unit()));
        break;
      case 4:
        name = "price changed";
        db_.exec(fmt::format("UPDATE data_produk_satuan SET harga_jual = {} WHERE id = {}", price(), unit()));
        break;
      case 5:
        name = "unit removed";
        db_.exec(fmt::format("DELETE FROM data_produk_satuan WHERE id = {}", unit()));
        break;
      case 6:
        name = "unit moved";
        db_.exec(fmt::format("UPDATE data_produk_satuan SET id_produk = {} WHERE id = {}", product(), unit()));
        break;
      case 7:
        name = "unit renumbered";
        db_.exec(fmt::format(
            "UPDATE data_produk_satuan SET id = (SELECT MAX(id) + 1 FROM data_produk_satuan) WHERE id = {}", unit()));
        break;
      case 8:
        name = "status changed";
        db_.exec(fmt::format("UPDATE data_produk SET is_active = 1 - is_active WHERE id_produk = {}", product()));
        break;
      case 9:
        name = "product removed with its units";
        db_.exec(fmt::format("DELETE FROM data_produk WHERE id_produk = {}", product()));
        break;
      default:
        // Only a product without units can change its id (the units refer to it).
        name = "product renumbered";
        db_.exec(
            "UPDATE data_produk SET id_produk = (SELECT MAX(id_produk) + 1 FROM data_produk) WHERE id_produk = "
            "(SELECT MIN(id_produk) FROM data_produk WHERE id_produk NOT IN (SELECT id_produk FROM "
            "data_produk_satuan))");
        break;
    }
    expect_kept_equal_records(fmt::format("after step {}: {}", step, name));
    if (!kept_shared().empty()) ++steps_with_shared;
  }
  // The run must have met what it is about.
  EXPECT_GT(steps_with_shared, 50);
  EXPECT_GT(rows("SELECT 1 FROM urut_harga_produk WHERE harga IS NOT 0").size(), 0u);
}

TEST_F(ProductListKept, StartUpMakesWhatIsMissingAndAPauseEndsInARefill) {
  db_.exec(
      "INSERT INTO data_produk (id_produk, kode_produk, nama_produk) VALUES (1, 'A', 'A'), (2, 'B', 'B');"
      "INSERT INTO data_produk_satuan (id_produk, id_satuan, harga_jual, konversi) VALUES "
      "(1, 1, 700, 1), (1, 2, 900, 1), (2, 1, 300, 1), (2, 2, 3000, 12), (2, 3, 3100, 12);");
  const std::vector<std::string> expected = {"kembar|1", "1|1|700", "2|1|300"};
  EXPECT_EQ(kept_all(), expected);
  ensure_derived_data(db_);
  ensure_derived_data(db_);
  EXPECT_EQ(kept_all(), expected);
  // A file from before the tables gets them filled at its next start.
  db_.exec("DROP TABLE produk_satuan_kembar; DROP TABLE urut_harga_produk;");
  ensure_derived_data(db_);
  EXPECT_EQ(kept_all(), expected);
  // Paused for a bulk rewrite: the triggers stand still, and the next start
  // (or the refill after the rewrite) recounts.
  clear_derived_data(db_);
  db_.exec("DELETE FROM data_produk_satuan WHERE id_produk = 1 AND id_satuan = 2");
  EXPECT_EQ(kept_all(), std::vector<std::string>{});
  ensure_derived_data(db_);
  EXPECT_EQ(kept_all(), (std::vector<std::string>{"1|1|700", "2|1|300"}));
  EXPECT_EQ(rows("SELECT COUNT(*) FROM daftar_produk_jeda"), std::vector<std::string>{"0"});
}

}  // namespace
}  // namespace orven::db
