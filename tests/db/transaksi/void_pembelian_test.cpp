/*
 * Posts purchases, voids them with void_purchase, and checks the stock rows, the FIFO layers, the
 * purchase record, the audit log and the refusal texts. The expected refusals go through
 * refused(), which compares a snapshot from before the call with one from after it, so that a
 * refusal that wrote something fails the test. The last test takes the same path through the
 * command, with JSON arguments.
 */
#include "db/transaksi.h"

#include <gtest/gtest.h>

#include "db/pembelian/purchase_fixture.h"
#include "test_support/fifo_state.h"
#include "test_support/stock_postings.h"

namespace orven::db {
namespace {

using Rows = std::vector<std::string>;

class PurchaseVoid : public test::PurchaseTest {
 protected:
  PurchaseVoid() {
    // Both products open with no stock, so voiding the only purchase must lead back to 0.
    a_ = test::add_product(db_, "P-A", "Apel", 0, {{1, 1, 1'000}});
    b_ = test::add_product(db_, "P-B", "Beras", 0, {{1, 1, 1'000}});
  }
  std::string refused(std::int64_t id, const std::string& alasan, std::int64_t actor = test::kPurchaseAdmin) {
    auto before = snapshot();
    auto answer = void_purchase(db_, actor, id, alasan);
    EXPECT_FALSE(answer);
    EXPECT_EQ(snapshot(), before) << "a refused void changed a table";
    // A void that unexpectedly goes through gives a text that matches no refusal, so the caller's
    // comparison fails as well.
    return answer ? std::string("(voided)") : answer.error();
  }
  std::int64_t a_ = 0;
  std::int64_t b_ = 0;
};

TEST_F(PurchaseVoid, RefusalsComeInTheirOrderAndChangeNothing) {
  std::int64_t id = post(request("F-1", {item(a_, 1, 5, 1'000)}));
  // Both the role and the reason are wrong here, and the role is answered first.
  EXPECT_EQ(refused(id, "  ", test::kPurchaseKasir), "Aksi ini hanya untuk Admin");
  EXPECT_EQ(refused(id, " \t "), "Alasan void wajib diisi");
  EXPECT_EQ(refused(id, std::string(201, 'x')), "Alasan void maksimal 200 karakter");
  EXPECT_EQ(refused(42, "salah input"), "Pembelian #42 tidak ditemukan");
  // id_ref is bound as text. The active row blocks the void; once its status is batal, the same
  // purchase can be voided.
  db_.query(
         "INSERT INTO pembayaran_kredit (jenis, id_ref, jumlah, tanggal, id_user, status) "
         "VALUES ('hutang', ?1, 100, '2024-01-01', 1, 'aktif')")
      .bind_all(std::to_string(id))
      .run();
  EXPECT_EQ(refused(id, "salah input"),
            "Transaksi ini memiliki pembayaran hutang yang aktif. Batalkan pembayarannya terlebih dahulu.");
  db_.query("UPDATE pembayaran_kredit SET status = 'batal'").run();
  // 200 characters are still accepted, so the limit is inclusive.
  ASSERT_TRUE(void_purchase(db_, test::kPurchaseAdmin, id, std::string(200, 'y')));
  EXPECT_EQ(refused(id, "lagi"), "Pembelian ini sudah di-void");
}

TEST_F(PurchaseVoid, AVoidTakesTheGoodsOutLineByLineAndKeepsTheRecord) {
  std::int64_t id = post(request("F-1", {item(a_, 1, 10, 1'200), item(a_, 1, 2, 1'000), item(b_, 1, 4, 900)}));
  // Tabs, line breaks and repeated spaces in the reason shrink to single spaces, and the ends are
  // trimmed before it is stored.
  auto answer = void_purchase(db_, test::kPurchaseAdmin, id, "  barang\n\n rusak  semua ");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_TRUE(answer->empty());
  EXPECT_EQ(rows("SELECT status, voided_at = updated_at, void_reason, voided_by FROM pembelian"),
            Rows{"void|1|barang rusak semua|1"});
  // The two lines of the same product leave as 10 and 2, not as one row of 12.
  EXPECT_EQ(rows("SELECT id_produk, id_satuan, qty, sumber, no_referensi FROM stok_keluar ORDER BY id"),
            (Rows{std::to_string(a_) + "|1|10|void_pembelian|F-1", std::to_string(a_) + "|1|2|void_pembelian|F-1",
                  std::to_string(b_) + "|1|4|void_pembelian|F-1"}));
  // The stock-in rows of the purchase stay; the void is booked against them, not by deleting them.
  EXPECT_EQ(count("SELECT COUNT(*) FROM stok_masuk WHERE no_referensi = 'F-1'"), 3);
  EXPECT_EQ(stock(a_), 0);
  EXPECT_EQ(stock(b_), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM stok_batch_fifo"), 0);
  EXPECT_EQ(rows("SELECT user_id, aksi, tabel, ref_id, detail FROM audit_log WHERE aksi = 'pembelian.void'"),
            Rows{"1|pembelian.void|pembelian|" + std::to_string(id) +
                 "|{\"no_faktur\":\"F-1\",\"alasan\":\"barang rusak semua\"}"});
  // The buying price the purchase set stays.
  EXPECT_EQ(rows("SELECT harga_beli FROM data_produk_satuan WHERE id_produk = " + std::to_string(a_)), Rows{"1200"});
}

TEST_F(PurchaseVoid, SoldGoodsRefuseTheVoidNamingTheFirstProductInLineOrder) {
  test::open_stock(db_, b_, 1);
  // Beras stands first in the purchase although it was created second, so the answer shows that
  // line order decides and not the product id.
  std::int64_t id = post(request("F-1", {item(b_, 1, 4, 1'000), item(a_, 1, 10, 1'000), item(a_, 1, 2, 1'000)}));
  test::post_sale(db_, "INV-1", {{a_, 1, 3, 1, 1'000}});  // A: 12 → 9
  test::post_sale(db_, "INV-2", {{b_, 1, 4, 1, 1'000}});  // B: 5 → 1
  // Beras: 1 left - 4 bought = -3. Apel would fall short too, but is not named yet.
  EXPECT_EQ(refused(id, "salah"),
            "Stok Beras akan menjadi -3 (barang dari pembelian ini sudah terjual). Void dibatalkan.");
  test::adjust_stock(db_, b_, 3, "koreksi");
  // Beras now has 4 and passes. Apel has 9 against 12 bought; the -3 shows that its two lines are
  // added up, as the line of 10 alone would give -1.
  EXPECT_EQ(refused(id, "salah"),
            "Stok Apel akan menjadi -3 (barang dari pembelian ini sudah terjual). Void dibatalkan.");
  test::adjust_stock(db_, a_, 3, "koreksi");
  ASSERT_TRUE(void_purchase(db_, test::kPurchaseAdmin, id, "salah"));
  EXPECT_EQ(stock(a_), 0);
  EXPECT_EQ(stock(b_), 0);
}

TEST_F(PurchaseVoid, AStockAlreadyBelowZeroRefusesAndAMissingProductPasses) {
  std::int64_t id = post(request("F-1", {item(a_, 1, 2, 1'000), item(b_, 1, 2, 1'000)}));
  // Stock of -1 less the 2 bought gives -3, so goods that were never sold are refused in the same
  // words.
  db_.query("UPDATE data_produk SET stok_dasar = -1 WHERE id_produk = ?1").bind_all(b_).run();
  EXPECT_EQ(refused(id, "salah"),
            "Stok Beras akan menjadi -3 (barang dari pembelian ini sudah terjual). Void dibatalkan.");
  db_.query("DELETE FROM data_produk WHERE id_produk = ?1").bind_all(b_).run();
  ASSERT_TRUE(void_purchase(db_, test::kPurchaseAdmin, id, "salah"));
  EXPECT_EQ(stock(a_), 0);
  // The stock-out row is written even for the product whose own row is gone.
  EXPECT_EQ(count("SELECT COUNT(*) FROM stok_keluar WHERE id_produk = " + std::to_string(b_)), 1);
}

TEST_F(PurchaseVoid, TheCommandDecodesItsArgumentsAndAnswersTheWarnings) {
  std::int64_t id = post(request("F-1", {item(a_, 1, 2, 1'000)}));
  // The missing key is reported before a void is tried, so the next call still finds the purchase
  // active.
  EXPECT_EQ(run("db_void_pembelian", {{"actorId", 1}, {"idPembelian", id}}).error(),
            "invalid args `alasan` for command `db_void_pembelian`: command db_void_pembelian missing required key "
            "alasan");
  EXPECT_EQ(run("db_void_pembelian", {{"actorId", 1}, {"idPembelian", id}, {"alasan", "salah"}}).value(),
            Json::array());
}

}  // namespace
}  // namespace orven::db
