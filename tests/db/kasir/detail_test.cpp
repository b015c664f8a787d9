// The lines of one sale as the line view, the bare read and the full detail
// answer them: placeholders for deleted rows, strict reads, today's price.

#include <gtest/gtest.h>

#include "db/kasir/kasir_fixture.h"

namespace orven::db {
namespace {

// Fixture with two sales: INV-1 for member 7 with three lines, and INV-2, a void sale with no
// member and no lines. The tests read them through three commands that differ in columns, number
// format and handling of unknown ids.
class DetailPenjualan : public test::KasirTest {
 protected:
  DetailPenjualan() {
    // In each unit entry the last two numbers are the selling and the purchase price. The products
    // must be created in this order, because the expected texts have the ids 1 and 2 written in.
    apel_ = product("P-A", "Apel", 50, {{1, 1, std::nullopt, 1'500, 1'000}, {2, 6, std::nullopt, 8'000, 5'500}});
    beras_ = product("P-B", "Beras", 50, {{1, 1, std::nullopt, 12'000, 10'000}});
    db_.exec("INSERT INTO member (id_member, kode_member, nama) VALUES (7, 'MBR-7', 'Ani')");
    // The total of 24500 is the sum of the line subtotals below, 15500 + 0 + 9000. The NULL
    // discount of INV-2 must later read as 0.
    db_.exec(
        "INSERT INTO penjualan (id_penjualan, id_member, total_item, total_harga, status, potongan_point, "
        "point_digunakan, diskon) VALUES ('INV-1', 7, 3, 24500, 'selesai', 500, 5, 700), "
        "('INV-2', NULL, 0, 0, 'void', 0, 0, NULL)");
    // 2 x 8000 less the discount of 500 gives 15500. The same product returns in another unit in
    // the third line, so lines cannot be told apart by product alone.
    line(apel_, 2, 8'000, 2, 500, 15'500);
    line(beras_, 1, 0, 1, 0, 0);  // a bonus line, at its own price
    line(apel_, 1, 1'500, 6, 0, 9'000);
  }
  // A line is flagged as a bonus exactly when its price is 0, so a free line that is not a bonus
  // cannot be written with this helper.
  void line(std::int64_t id_produk, std::int64_t id_satuan, std::int64_t harga, std::int64_t jumlah,
            std::int64_t diskon, std::int64_t subtotal, const std::string& sale = "INV-1") {
    db_.query(
           "INSERT INTO penjualan_detail (id_penjualan, id_produk, id_satuan, harga_jual, jumlah, diskon, subtotal, "
           "is_bonus) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
        .bind_all(sale, id_produk, id_satuan, harga, jumlah, diskon, subtotal, harga == 0)
        .run();
  }
  Json by_id(const std::string& id) { return run("db_get_penjualan_detail_by_id", {{"idPenjualan", id}}); }
  Json bare(const std::string& id) { return run("db_get_penjualan_details", {{"idPenjualan", id}}); }
  Json full(const std::string& id) { return run("db_get_penjualan_detail_full", {{"idPenjualan", id}}); }

  std::int64_t apel_ = 0, beras_ = 0;
};

TEST_F(DetailPenjualan, TheLineViewNamesEachLineInWrittenOrder) {
  Json rows = by_id("INV-1");
  ASSERT_EQ(rows.size(), 3u);
  // Money is a whole number in this view, 8000, where the full detail writes 8000.0.
  EXPECT_EQ(rows[0].dump(), R"({"id_penjualan_detail":1,"id_produk":1,"nama_produk":"Apel","kode_produk":"P-A",)"
                            R"("nama_satuan":"PAK","harga_jual":8000,"jumlah":2,"diskon":500,"subtotal":15500})");
  EXPECT_EQ(rows[1]["harga_jual"], 0);
  EXPECT_EQ(rows[2]["nama_satuan"], "PCS");

  // The bare read has no names, no line id and no discount, only ids and amounts.
  EXPECT_EQ(bare("INV-1").dump(), R"([{"id_produk":1,"id_satuan":2,"harga_jual":8000,"jumlah":2,"subtotal":15500},)"
                                  R"({"id_produk":2,"id_satuan":1,"harga_jual":0,"jumlah":1,"subtotal":0},)"
                                  R"({"id_produk":1,"id_satuan":1,"harga_jual":1500,"jumlah":6,"subtotal":9000}])");
}

TEST_F(DetailPenjualan, DeletedProductsAndUnitsReadAsPlaceholders) {
  // With foreign keys enforced the deletes could be refused or could take the lines with them.
  // Switching them off leaves lines that point at nothing.
  db_.exec("PRAGMA foreign_keys = OFF");
  db_.exec(
      "DELETE FROM data_produk WHERE id_produk = 2; DELETE FROM data_produk_satuan WHERE id_produk = 2; "
      "DELETE FROM data_satuan WHERE id_satuan = 2");
  Json rows = by_id("INV-1");
  // Only the name of unit 2 is gone for this line. Its product is still there, and its amounts
  // come from the line itself, so the subtotal stays 15500.
  EXPECT_EQ(rows[0]["nama_satuan"], "-");
  EXPECT_EQ(rows[0]["subtotal"], 15'500);
  EXPECT_EQ(rows[1]["nama_produk"], "Produk Dihapus");
  EXPECT_EQ(rows[1]["kode_produk"], "-");
  Json items = full("INV-1")["items"];
  EXPECT_EQ(items[0]["nama_satuan"], "-");
  EXPECT_EQ(items[1]["nama_produk"], "Produk Dihapus");
  EXPECT_EQ(items[1]["kode_produk"], "-");
  // Without its product-unit row a line has no purchase price.
  EXPECT_EQ(items[1]["harga_beli"].dump(), "0.0");
}

TEST_F(DetailPenjualan, UnknownIdsAnswerNoLinesButTheFullDetailRefuses) {
  // Ids are matched exactly: a space before or after makes a different id and is not trimmed away.
  for (const char* id : {"INV-X", "INV-1 ", " INV-1", ""}) {
    EXPECT_EQ(by_id(id), Json::array()) << id;
    EXPECT_EQ(bare(id), Json::array()) << id;
  }
  EXPECT_EQ(refusal("db_get_penjualan_detail_full", {{"idPenjualan", "INV-X"}}), "Transaksi #INV-X tidak ditemukan");
  // The message repeats the id as it was given, so the trailing space of "INV-1 " leaves two
  // spaces in the text.
  EXPECT_EQ(refusal("db_get_penjualan_detail_full", {{"idPenjualan", "INV-1 "}}), "Transaksi #INV-1  tidak ditemukan");
}

TEST_F(DetailPenjualan, TheFullDetailCarriesMemberPointsRealMoneyAndBonusFlags) {
  // Line money is real here while the discount and points of the sale stay whole numbers. The
  // bonus line has price 0.0 but keeps its purchase price of 10000.0.
  EXPECT_EQ(
      full("INV-1").dump(),
      R"({"kode_transaksi":"INV-1","id_member":7,"nama_member":"Ani","kode_member":"MBR-7",)"
      R"("status":"selesai","potongan_point":500,"point_digunakan":5,"diskon":700,"items":[)"
      R"({"id_detail":1,"id_produk":1,"id_satuan":2,"kode_produk":"P-A","nama_produk":"Apel",)"
      R"("nama_satuan":"PAK","harga_jual":8000.0,"harga_beli":5500.0,"jumlah":2,"subtotal":15500.0,"is_bonus":false},)"
      R"({"id_detail":2,"id_produk":2,"id_satuan":1,"kode_produk":"P-B","nama_produk":"Beras",)"
      R"("nama_satuan":"PCS","harga_jual":0.0,"harga_beli":10000.0,"jumlah":1,"subtotal":0.0,"is_bonus":true},)"
      R"({"id_detail":3,"id_produk":1,"id_satuan":1,"kode_produk":"P-A","nama_produk":"Apel",)"
      R"("nama_satuan":"PCS","harga_jual":1500.0,"harga_beli":1000.0,"jumlah":6,"subtotal":9000.0,"is_bonus":false}]})");
  // A walk-in void sale without lines, its discount never written.
  EXPECT_EQ(full("INV-2").dump(), R"({"kode_transaksi":"INV-2","id_member":null,"nama_member":"","kode_member":"",)"
                                  R"("status":"void","potongan_point":0,"point_digunakan":0,"diskon":0,"items":[]})");
}

TEST_F(DetailPenjualan, TheMemberIsNullUnlessPositiveAndNamelessOnceDeleted) {
  // Neither 0 nor a negative id counts as a member, so both must read like a sale with no member.
  for (std::int64_t id : {0, -3}) {
    db_.query("UPDATE penjualan SET id_member = ?1 WHERE id_penjualan = 'INV-1'").bind_all(id).run();
    Json f = full("INV-1");
    EXPECT_TRUE(f["id_member"].is_null()) << id;
    EXPECT_EQ(f["nama_member"], "") << id;
  }
  db_.exec("UPDATE penjualan SET id_member = 7 WHERE id_penjualan = 'INV-1'");
  // The sale keeps id 7 because foreign keys are off during the delete. The answer then still
  // carries the id, with empty names rather than the kind of placeholder a deleted product gets.
  db_.exec("PRAGMA foreign_keys = OFF; DELETE FROM member; PRAGMA foreign_keys = ON");
  Json f = full("INV-1");
  EXPECT_EQ(f["id_member"], 7);
  EXPECT_EQ(f["nama_member"], "");
  EXPECT_EQ(f["kode_member"], "");
}

TEST_F(DetailPenjualan, ThePurchasePriceFollowsTodaysUnitPrice) {
  Json before = full("INV-1");
  // Changes one product and unit pair only, so the third line, the same product in unit 1, must
  // keep its own purchase price.
  db_.exec("UPDATE data_produk_satuan SET harga_beli = 6000 WHERE id_produk = 1 AND id_satuan = 2");
  Json after = full("INV-1");
  EXPECT_EQ(after["items"][0]["harga_beli"].dump(), "6000.0");
  // Putting the old price back into the new answer makes the comparison below prove that nothing
  // else has changed.
  after["items"][0]["harga_beli"] = before["items"][0]["harga_beli"];
  EXPECT_EQ(after, before);
}

TEST_F(DetailPenjualan, AStoredValueOutOfItsTypeFailsTheRead) {
  // 4294967296 is 2^32, one more than an unsigned 32-bit integer can hold; cut down to 32 bits it
  // would silently become 0. One such line fails the whole read instead of being left out.
  db_.exec("UPDATE penjualan_detail SET jumlah = 4294967296 WHERE id_penjualan_detail = 3");
  // The index is the position of the column in each query, counted from 0, so the same jumlah is
  // reported at 6, 3 and 8. Adding or moving a selected column changes these texts.
  EXPECT_EQ(refusal("db_get_penjualan_detail_by_id", {{"idPenjualan", "INV-1"}}),
            "Integer 4294967296 out of range at index: 6, name: jumlah");
  EXPECT_EQ(refusal("db_get_penjualan_details", {{"idPenjualan", "INV-1"}}),
            "Integer 4294967296 out of range at index: 3, name: jumlah");
  EXPECT_EQ(refusal("db_get_penjualan_detail_full", {{"idPenjualan", "INV-1"}}),
            "Integer 4294967296 out of range at index: 8, name: jumlah");
  // The quantity is made valid again so that the read gets as far as the discount. A NULL discount
  // on a line is an error, while on the sale itself it reads as 0.
  db_.exec("UPDATE penjualan_detail SET jumlah = 6, diskon = NULL WHERE id_penjualan_detail = 3");
  EXPECT_EQ(refusal("db_get_penjualan_detail_by_id", {{"idPenjualan", "INV-1"}}),
            "Invalid column type Null at index: 7, name: diskon");
}

}  // namespace
}  // namespace orven::db
