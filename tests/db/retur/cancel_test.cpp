/*
 * Checks that cancel_return either takes a return's goods out of stock again or refuses and leaves
 * the database as it was. The tests post a sale, return goods from it and then cancel with a
 * chosen stock level or a bad argument. A refusal is proved twice: by its exact message and by
 * comparing state() from before and after the call.
 */
#include <gtest/gtest.h>

#include <string>

#include "db/retur/retur_fixture.h"
#include "test_support/fifo_state.h"
#include "test_support/stock_postings.h"

namespace orven::db {
namespace {

using Rows = std::vector<std::string>;
using test::kSaleAdmin;
using test::kSaleKasir;

class BatalRetur : public test::SaleChangeTest {
 public:
  // Stock counts in pieces: unit 1 is one piece, unit 2 a pack of 12, and 40 is the opening stock.
  BatalRetur() { apel_ = product("P-A", "Apel", 40, {{1, 1, 1'000, 1'500}, {2, 12, 12'000, 15'000}}); }
  std::int64_t apel_ = 0;
};

TEST_F(BatalRetur, RefusalsComeInTheirOrderAndChangeNothing) {
  std::string sale = posted(this->sale({line(apel_, 1, 1'500, 5)}));
  ReturResult r = returned(retur(sale, {{apel_, 1, 2}}));
  // Cancelled at once, so r serves as the already cancelled return while the next one stays
  // active.
  ASSERT_TRUE(cancel_return(db_, kSaleAdmin, r.id_retur, "sekali"));
  ReturResult active = returned(retur(sale, {{apel_, 1, 2}}));

  struct Case {
    std::int64_t actor, id_retur;
    std::string alasan, message;
  };
  // Some rows break several rules at once, so the message shows which check wins: Admin before
  // reason, reason before the lookup of the return.
  const std::vector<Case> cases = {
      {kSaleKasir, 999, "  ", "Aksi ini hanya untuk Admin"},
      {test::kSaleInactive, active.id_retur, "x", "Aksi ini hanya untuk Admin"},
      {kSaleAdmin, 999, " \t ", "Alasan pembatalan wajib diisi"},
      {kSaleAdmin, active.id_retur, std::string(201, 'a'), "Alasan pembatalan maksimal 200 karakter"},
      {kSaleAdmin, 999, "x", "Retur tidak ditemukan"},
      {kSaleAdmin, r.id_retur, "lagi", "Retur ini sudah dibatalkan"},
  };
  auto before = state();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    auto result = cancel_return(db_, c.actor, c.id_retur, c.alasan);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.message);
    EXPECT_EQ(state(), before);
  }
}

// Goods of the return sold again leave too little stock to take back.
TEST_F(BatalRetur, StockSoldAgainRefusesTheCancellation) {
  std::string sale = posted(this->sale({line(apel_, 2, 15'000, 2)}));
  ReturResult r = returned(retur(sale, {{apel_, 2, 2}}));
  posted(this->sale({line(apel_, 1, 1'500, 20)}));
  // 40 - 24 sold + 24 returned - 20 sold = 20, short of the 24 to take back.
  ASSERT_EQ(stock(apel_), 20);
  auto before = state();
  auto result = cancel_return(db_, kSaleAdmin, r.id_retur, "salah");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Stok Apel tidak cukup untuk membatalkan retur: butuh 24, tersedia 20");
  EXPECT_EQ(state(), before);
}

// Lines of one product are covered by its stock together: the second finds
// what the first left, and the whole cancellation goes back.
TEST_F(BatalRetur, TwoLinesOfOneProductAreCheckedAgainstTheStockTheFirstLeft) {
  std::string sale = posted(this->sale({line(apel_, 2, 15'000, 1), line(apel_, 1, 1'500, 10)}));
  ReturResult r = returned(retur(sale, {{apel_, 2, 1}, {apel_, 1, 5}}));
  ASSERT_EQ(stock(apel_), 35);
  posted(this->sale({line(apel_, 1, 1'500, 20)}));
  ASSERT_EQ(stock(apel_), 15);
  auto before = state();
  auto result = cancel_return(db_, kSaleAdmin, r.id_retur, "salah");
  ASSERT_FALSE(result);
  // The pack takes 12 of the 15 and leaves 3 for the second line's 5; the unchanged state shows
  // that the first withdrawal was undone as well.
  EXPECT_EQ(result.error(), "Stok Apel tidak cukup untuk membatalkan retur: butuh 5, tersedia 3");
  EXPECT_EQ(state(), before);

  // Exactly enough stock drops it to 0.
  test::adjust_stock(db_, apel_, 2, "koreksi");
  // 15 + 2 = 17, just the 12 + 5 to take out.
  ASSERT_TRUE(cancel_return(db_, kSaleAdmin, r.id_retur, "salah"));
  EXPECT_EQ(stock(apel_), 0);
  EXPECT_EQ(rows("SELECT id_satuan, qty FROM stok_keluar WHERE sumber = 'batal_retur' ORDER BY id"),
            (Rows{"2|12", "1|5"}));
  expect_books_balance();
}

}  // namespace
}  // namespace orven::db
