// The point corrections of a voided or edited sale, row by row.

#include <gtest/gtest.h>

#include <string>

#include "db/point.h"
#include "db/retur/retur_fixture.h"

namespace orven::db {
namespace {

using Rows = std::vector<std::string>;
using test::kSaleAdmin;

class SalePoints : public test::SaleChangeTest {
 public:
  SalePoints() {
    teh_ = product("P-T", "Teh", 1'000, {{1, 1, 1'000, 1'000}});
    ani_ = member("Ani", 500);
    budi_ = member("Budi");
  }
  // A cash sale of n × 1,000 by the member; 10,000 earns a point.
  std::string sold(std::int64_t n, std::optional<std::int64_t> id_member, std::int64_t points_used = 0) {
    return posted(sale({line(teh_, 1, 1'000, n)}, id_member, points_used, points_used * 100));
  }
  Result<UpdatePenjualanResult> edit(const std::string& id, std::int64_t n, std::optional<std::int64_t> id_member,
                                     std::int64_t potongan = 0, double diskon = 0) {
    double total = static_cast<double>(std::max<std::int64_t>(0, n * 1'000 - potongan));
    return update_sale(db_, {id, kSaleAdmin, id_member, total, diskon, total, total, {line(teh_, 1, 1'000, n)}});
  }
  Rows ledger(const std::string& id) {
    return rows(
        "SELECT id_member, tipe, jumlah_point, saldo_sebelum, saldo_sesudah, keterangan, expired_at "
        "FROM point_log WHERE id_penjualan = '" +
        id + "' ORDER BY id");
  }
  std::string totals(std::int64_t id_member) {
    return rows(
        "SELECT total_point || '/' || total_point_earned || '/' || total_point_used FROM member "
        "WHERE id_member = " +
        std::to_string(id_member))[0];
  }
  std::int64_t earned(const std::string& id) {
    return scalar("SELECT point_didapat FROM penjualan WHERE id_penjualan = '" + id + "'");
  }
  std::int64_t teh_ = 0, ani_ = 0, budi_ = 0;
};

TEST_F(SalePoints, AVoidDebitsTheEarnedAndCreditsTheRedeemed) {
  std::string sale = sold(100, ani_, 50);
  ASSERT_EQ(totals(ani_), "460/510/50");
  ASSERT_TRUE(void_sale(db_, kSaleAdmin, sale, "x"));
  std::string a = std::to_string(ani_);
  EXPECT_EQ(ledger(sale), (Rows{a + "|debit|50|500|450|Redeem diskon transaksi|NULL",
                                a + "|kredit|10|450|460|Point dari pembelian|2026-03-10",
                                a + "|debit|10|460|450|VOID: batalkan point transaksi " + sale + "|NULL",
                                a + "|kredit|50|450|500|VOID: kembalikan point terpakai transaksi " + sale + "|NULL"}));
  EXPECT_EQ(totals(ani_), "500/500/0");
  EXPECT_EQ(earned(sale), 10);
  EXPECT_EQ(active_point_balance(db_, ani_), 500);
}

TEST_F(SalePoints, AnEditBooksTheDifferenceOfTheEarnedPoints) {
  std::string sale = sold(50, budi_);
  ASSERT_EQ(earned(sale), 5);
  std::string b = std::to_string(budi_);

  auto fewer = edit(sale, 30, budi_);
  ASSERT_TRUE(fewer) << fewer.error();
  EXPECT_EQ(fewer->point_didapat, 3);
  EXPECT_EQ(ledger(sale).back(), b + "|debit|2|5|3|Koreksi edit transaksi|NULL");
  EXPECT_EQ(totals(budi_), "3/3/0");
  EXPECT_EQ(earned(sale), 3);

  clock_.set("2025-03-15 09:00:00");
  auto more = edit(sale, 45, budi_);
  ASSERT_TRUE(more);
  EXPECT_EQ(ledger(sale).back(), b + "|kredit|1|3|4|Koreksi edit transaksi|2026-03-15");

  // A sale that earned nothing earns as a purchase, its expiry counted from the edit.
  std::string small = sold(5, budi_);
  ASSERT_EQ(earned(small), 0);
  clock_.set("2025-03-20 09:00:00");
  ASSERT_TRUE(edit(small, 40, budi_));
  EXPECT_EQ(ledger(small), (Rows{b + "|kredit|4|4|8|Point dari pembelian|2026-03-20"}));
  EXPECT_EQ(totals(budi_), "8/8/0");
  EXPECT_EQ(active_point_balance(db_, budi_), 8);
}

TEST_F(SalePoints, SchemeOffChangesNothingAndNoEarningTakesAllBack) {
  std::string sale = sold(70, budi_);
  db_.exec("UPDATE point_setting SET is_active = 0");
  auto off = edit(sale, 10, budi_);
  ASSERT_TRUE(off);
  EXPECT_EQ(off->point_didapat, 7);
  EXPECT_EQ(ledger(sale).size(), 1u);
  db_.exec("UPDATE point_setting SET is_active = 1, nominal_per_point = 0");
  ASSERT_EQ(edit(sale, 70, budi_)->point_didapat, 0);
  EXPECT_EQ(ledger(sale).back(), std::to_string(budi_) + "|debit|7|7|0|Koreksi edit transaksi|NULL");
  EXPECT_EQ(totals(budi_), "0/0/0");

  db_.exec("UPDATE point_setting SET nominal_per_point = 10000, point_saat_diskon = 0");
  std::string other = sold(30, budi_);
  ASSERT_EQ(earned(other), 3);
  ASSERT_EQ(edit(other, 30, budi_, 0, 1)->point_didapat, 0);
  EXPECT_EQ(ledger(other).back(), std::to_string(budi_) + "|debit|3|3|0|Koreksi edit transaksi|NULL");
}

TEST_F(SalePoints, AMemberChangeTakesThePointsFromTheOldMember) {
  std::string sale = sold(70, budi_);
  auto changed = edit(sale, 40, ani_);
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->point_didapat, 4);
  EXPECT_EQ(ledger(sale), (Rows{std::to_string(budi_) + "|kredit|7|0|7|Point dari pembelian|2026-03-10",
                                std::to_string(budi_) + "|debit|7|7|0|Koreksi edit transaksi: member diganti|NULL",
                                std::to_string(ani_) + "|kredit|4|500|504|Point dari pembelian|2026-03-10"}));
  EXPECT_EQ(totals(budi_), "0/0/0");
  EXPECT_EQ(totals(ani_), "504/504/0");

  // Without a member the sale earns nothing and answers 0.
  auto none = edit(sale, 40, std::nullopt);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->point_didapat, 0);
  EXPECT_EQ(earned(sale), 0);
  EXPECT_EQ(totals(ani_), "500/500/0");
  EXPECT_TRUE(check_fifo_consistency(db_).empty());
}

}  // namespace
}  // namespace orven::db
