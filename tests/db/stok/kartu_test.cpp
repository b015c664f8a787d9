/*
 * Sends the db_kartu_stok command for a product whose movements sit just before, inside and just
 * after March 2025. The fixture's constructor writes them, card() runs the command, and the tests
 * compare the returned balances and rows. Other cases shift the date range, pin the order in which
 * bad arguments are refused, and try a product with stock but no movements.
 */
#include <gtest/gtest.h>

#include "db/stok/stok_fixture.h"

namespace orven::db {
namespace {

class KartuStokTest : public test::StokTest {
 protected:
  // The balance runs 10, 6, 9, 11, 10, 9 and then 2 in April. The stored stock of 9 equals the
  // balance at the end of March, so a changed quantity here means reworking the expected balances
  // below.
  KartuStokTest() {
    gula_ = product("G-01", "Gula", 9, {test::UnitPrices{2, 12}, test::UnitPrices{1, 1}});
    movement("stok_masuk", gula_, 10, "2025-02-28 23:59:59", "stok_awal", "AWAL");  // before the range
    movement("stok_keluar", gula_, 4, "2025-03-01 00:00:00", "penjualan", "INV-1");
    // Written before the two stock-in rows of the same second, so insertion order alone can't
    // produce the expected card.
    movement("stok_keluar", gula_, 1, "2025-03-05 10:00:00", std::nullopt, std::nullopt);
    movement("stok_masuk", gula_, 3, "2025-03-05 10:00:00", "retur_penjualan", "RTR-1");  // same time: first
    movement("stok_masuk", gula_, 2, "2025-03-05 10:00:00", "pembelian", "F-1");          // then by id
    movement("stok_keluar", gula_, 1, "2025-03-31 23:59:59", "opname", "OPN-1");          // end day, late
    movement("stok_keluar", gula_, 7, "2025-04-01 00:00:00", "penjualan", "INV-2");       // after the range
  }

  Result<Json> card(std::int64_t actor, std::int64_t id, const std::string& start, const std::string& end) {
    return run("db_kartu_stok", {{"actorId", actor}, {"idProduk", id}, {"dateStart", start}, {"dateEnd", end}});
  }

  std::int64_t gula_ = 0;
};

TEST_F(KartuStokTest, TheCardRunsTheBalanceInTimeOrderStockInFirst) {
  // The blank and the tab around the start date must be trimmed.
  auto r = card(test::kAdmin, gula_, " 2025-03-01\t", "2025-03-31");
  ASSERT_TRUE(r) << r.error();
  // A missing source comes back as an empty string, while a missing reference stays null.
  EXPECT_EQ(*r, Json::parse(R"({"nama_produk":"Gula","kode_produk":"G-01","nama_satuan_dasar":"PCS","saldo_awal":10,)"
                            R"("rows":[)"
                            R"({"tanggal":"2025-03-01 00:00:00","sumber":"penjualan","no_referensi":"INV-1",)"
                            R"("masuk":0,"keluar":4,"saldo":6},)"
                            R"({"tanggal":"2025-03-05 10:00:00","sumber":"retur_penjualan","no_referensi":"RTR-1",)"
                            R"("masuk":3,"keluar":0,"saldo":9},)"
                            R"({"tanggal":"2025-03-05 10:00:00","sumber":"pembelian","no_referensi":"F-1",)"
                            R"("masuk":2,"keluar":0,"saldo":11},)"
                            R"({"tanggal":"2025-03-05 10:00:00","sumber":"","no_referensi":null,)"
                            R"("masuk":0,"keluar":1,"saldo":10},)"
                            R"({"tanggal":"2025-03-31 23:59:59","sumber":"opname","no_referensi":"OPN-1",)"
                            R"("masuk":0,"keluar":1,"saldo":9}],)"
                            R"("saldo_akhir":9,"stok_sekarang":9})"));
}

TEST_F(KartuStokTest, DayBoundariesAndEmptyRanges) {
  struct Case {
    std::string start, end;
    std::int64_t saldo_awal, rows, saldo_akhir;
  };
  // Opening plus rows must give the closing balance: in April 9 - 7 = 2, and over the widest range
  // 0 + 10 - 4 + 3 + 2 - 1 - 1 - 7 = 2.
  const Case cases[] = {
      {"2025-02-28", "2025-02-28", 0, 1, 10},  // the start day counts in the rows
      {"2025-03-01", "2025-03-01", 10, 1, 6},  // one day
      {"2025-03-02", "2025-03-04", 6, 0, 6},   // no movements: closing = opening
      {"2025-04-01", "2025-04-30", 9, 1, 2},  {"2024-01-01", "2099-12-31", 0, 7, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start + " " + c.end);
    auto r = card(test::kAdmin, gula_, c.start, c.end);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["saldo_awal"], c.saldo_awal);
    EXPECT_EQ((*r)["rows"].size(), static_cast<std::size_t>(c.rows));
    EXPECT_EQ((*r)["saldo_akhir"], c.saldo_akhir);
  }
}

TEST_F(KartuStokTest, ChecksComeInOrderAdminDatesProduct) {
  struct Case {
    std::int64_t actor, id;
    std::string start, end, message;
  };
  // Where a call has several faults, its message shows which check ran first: the kKasir call also
  // has bad dates and an unknown product, and the date cases all name product 999, yet only the
  // earliest fault is reported.
  const Case cases[] = {
      {test::kKasir, 999, "x", "y", "Aksi ini hanya untuk Admin"},
      {test::kInactiveAdmin, gula_, "2025-03-01", "2025-03-01", "Aksi ini hanya untuk Admin"},
      {test::kAdmin, 999, "", "2025-03-01", "Tanggal awal tidak valid"},
      {test::kAdmin, 999, "2025-02-30", "2025-03-01", "Tanggal awal tidak valid"},
      {test::kAdmin, 999, "2025-03-01 00:00:00", "2025-03-01", "Tanggal awal tidak valid"},
      {test::kAdmin, 999, "2025-3-1", "2025-03-01", "Tanggal awal tidak valid"},  // zero-padded only
      {test::kAdmin, 999, "2025-03-01", "2025-13-01", "Tanggal akhir tidak valid"},
      {test::kAdmin, 999, "2025-03-02", "2025-03-01", "Tanggal awal melebihi tanggal akhir"},
      {test::kAdmin, 999, "2025-03-01", "2025-03-01", "Produk tidak ditemukan"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message + " " + c.start);
    auto r = card(c.actor, c.id, c.start, c.end);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.message);
  }
}

// With no movement rows the balance stays 0 while stok_sekarang is the stored 5, so the card shows
// the gap instead of refusing the product.
TEST_F(KartuStokTest, InactiveAndUnitlessProductsHaveACardAndAStockChangeWithoutMovementShows) {
  std::int64_t tanpa = product("T-01", "Tanpa", 5, {});
  db_.query("UPDATE data_produk SET is_active = 0 WHERE id_produk = ?1").bind_all(tanpa).run();
  auto r = card(test::kAdmin, tanpa, "2025-03-01", "2025-03-31");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ((*r)["nama_satuan_dasar"], "-");
  EXPECT_EQ((*r)["rows"], Json::array());
  EXPECT_EQ((*r)["saldo_akhir"], 0);
  EXPECT_EQ((*r)["stok_sekarang"], 5);  // changed without a movement row
}

}  // namespace
}  // namespace orven::db
