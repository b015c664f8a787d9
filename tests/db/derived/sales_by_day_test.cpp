// The kept day totals stay exact through a line the checkout refuses and a
// line at the money bound with its void: they equal a recount and the reports
// read from them equal the same reports read from the records.

#include <gtest/gtest.h>

#include <string>

#include "db/laporan.h"
#include "db/store/money.h"
#include "db/transaksi/checkout_fixture.h"
#include "test_support/day_totals_check.h"

namespace orven::db {
namespace {

using Rows = std::vector<std::string>;

class SalesByDay : public test::CheckoutTest {
 protected:
  // The day's totals are integers, equal a recount, and every summary read
  // from them equals the one read from the records.
  void expect_exact() {
    EXPECT_EQ(rows("SELECT COUNT(*) FROM penjualan_harian WHERE typeof(total_harga) != 'integer' OR "
                   "typeof(hpp_harga_beli) != 'integer' OR typeof(hpp_fifo) != 'integer' OR "
                   "typeof(subtotal) != 'integer'"),
              Rows{"0"});
    test::DayTotalsPair pair = test::day_totals_against_recount(db_);
    EXPECT_EQ(pair.kept, pair.recounted);
    // The sales' own day: their rows take the database's clock.
    LaporanFilter day;
    day.date_start = rows("SELECT substr(MIN(created_at), 1, 10) FROM penjualan")[0];
    day.date_end = day.date_start;
    for (bool fifo : {false, true}) {
      auto kept = summarize_sales(db_, day, fifo);
      auto records = summarize_sales_from_records(db_, day, fifo);
      ASSERT_TRUE(kept && records);
      EXPECT_EQ(to_json(*kept).dump(), to_json(*records).dump()) << (fifo ? "fifo" : "snapshot");
    }
  }

  std::string day_costs() { return rows("SELECT hpp_harga_beli || '|' || hpp_fifo FROM penjualan_harian")[0]; }
};

TEST_F(SalesByDay, StayExactThroughARefusedLineALineAtTheBoundAndItsVoid) {
  std::int64_t apel = product("P-A", "Apel", 50, {{1, 1, 1'000, 1'500}});
  std::int64_t beras = product("P-B", "Beras", 5'000, {{1, 1, 2'000, 2'500}});
  posted(sale({line(apel, 1, 1'500, 1)}));
  posted(sale({line(beras, 1, 2'500, 1)}));
  ASSERT_EQ(day_costs(), "3000|3000");
  expect_exact();

  // A buying price a purchase may set (within the bound) times 1,100 units
  // passes the bound: the line is refused and nothing is written.
  db_.query("UPDATE data_produk_satuan SET harga_beli = 9000000000000000 WHERE id_produk = ?1").bind_all(beras).run();
  auto books = snapshot();
  auto refused = post(sale({line(apel, 1, 1'500, 1), line(beras, 1, 2'500, 1'100)}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Item #2: harga beli tidak valid");
  EXPECT_EQ(snapshot(), books);
  EXPECT_EQ(day_costs(), "3000|3000");
  // A line that would carry the day's cost past the bound is refused too;
  // up to the bound it is taken.
  db_.query("UPDATE data_produk_satuan SET harga_beli = ?1 WHERE id_produk = ?2").bind_all(kMaxRupiah, beras).run();
  auto past_day = post(sale({line(apel, 1, 1'500, 1), line(beras, 1, 2'500, 1)}));
  ASSERT_FALSE(past_day);
  EXPECT_EQ(past_day.error(), "Item #2: total harian melewati batas");
  EXPECT_EQ(snapshot(), books);
  db_.query("UPDATE data_produk_satuan SET harga_beli = ?1 WHERE id_produk = ?2")
      .bind_all(kMaxRupiah - 3'000, beras)
      .run();
  std::string at_bound = posted(sale({line(beras, 1, 2'500, 1)}));
  EXPECT_EQ(day_costs(), "9007199254740991|5000");  // FIFO takes the layer's 2,000
  expect_exact();
  db_.query("UPDATE data_produk_satuan SET harga_beli = 2000 WHERE id_produk = ?1").bind_all(beras).run();

  ASSERT_TRUE(void_sale(db_, test::kSaleAdmin, at_bound, "salah harga"));
  EXPECT_EQ(day_costs(), "3000|3000");
  expect_exact();
}

}  // namespace
}  // namespace orven::db
