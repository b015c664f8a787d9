/*
 * Covers editing a posted purchase through update_purchase, and voiding it where both must undo
 * the same quantities. A test posts a purchase, may sell some of the goods or alter stored rows by
 * SQL, then hands in a complete new request. The edit replaces the old lines, stock-in rows and
 * FIFO layers with new ones, so the checks read stock, those tables and the audit rows afterwards.
 * Refusals go through refused(), which also compares a snapshot taken before and after.
 */
#include <gtest/gtest.h>

#include "db/pembelian.h"
#include "db/pembelian/purchase_fixture.h"
#include "db/transaksi.h"
#include "test_support/fifo_state.h"
#include "test_support/stock_postings.h"

namespace orven::db {
namespace {

using Rows = std::vector<std::string>;

class PurchaseEdit : public test::PurchaseTest {
 protected:
  // Both products start without stock and have the single unit 1 with conversion 1, so quantities
  // in these tests are pieces.
  PurchaseEdit() {
    a_ = test::add_product(db_, "P-A", "Apel", 0, {{1, 1, 1'000}});
    b_ = test::add_product(db_, "P-B", "Beras", 0, {{1, 1, 1'000}});
  }
  Result<std::vector<std::string>> edit(std::int64_t id, const PurchaseRequest& r,
                                        std::optional<std::int64_t> actor = test::kPurchaseAdmin) {
    return update_purchase(db_, id, actor, r);
  }
  // Returns the refusal text. If the edit goes through, it returns a marker instead of reading an
  // error that is not there, so the caller's comparison fails as well.
  std::string refused(std::int64_t id, const PurchaseRequest& r,
                      std::optional<std::int64_t> actor = test::kPurchaseAdmin) {
    auto before = snapshot();
    auto answer = edit(id, r, actor);
    EXPECT_FALSE(answer);
    EXPECT_EQ(snapshot(), before) << "a refused edit changed a table";
    return answer ? std::string("(edited)") : answer.error();
  }
  // Sells in unit 1, which has conversion 1 for the products used here, so qty is what leaves the
  // stock.
  void sell(const std::string& nota, std::int64_t produk, std::int64_t qty) {
    test::post_sale(db_, nota, {{produk, 1, qty, 1, 1'000}});
  }
  std::int64_t a_ = 0;
  std::int64_t b_ = 0;
};

TEST_F(PurchaseEdit, RefusalsComeInTheirOrderAndChangeNothing) {
  std::int64_t id = post(request("F-1", {item(a_, 1, 5, 1'000)}));
  std::int64_t other = post(request("F-2", {item(b_, 1, 5, 1'000)}));
  auto same = request("F-1", {item(a_, 1, 5, 1'000)});
  EXPECT_EQ(refused(id, same, std::nullopt), "Sesi login tidak valid — silakan login ulang");
  EXPECT_EQ(refused(id, same, test::kPurchaseKasir), "Aksi ini hanya untuk Admin");
  // Both the number and the lines are unusable here; the answer shows that the number is tested
  // first.
  EXPECT_EQ(refused(id, request(" ", {})), "No faktur wajib diisi");
  EXPECT_EQ(refused(999, same), "Pembelian #999 tidak ditemukan");
  // The number is held as F-2, so the comparison ignores case.
  EXPECT_EQ(refused(id, request("f-2", {item(a_, 1, 5, 1'000)})), "No faktur f-2 sudah dipakai pembelian lain");
  EXPECT_EQ(refused(id, request("F-1", {item(a_, 1, 5, 0)})), "Item #1 (Barang): harga beli tidak valid");
  auto bad_date = same;
  // Fits the YYYY-MM-DD pattern but is no real day, as February 2024 ends on the 29th.
  bad_date.jatuh_tempo = "2024-02-30";
  EXPECT_EQ(refused(id, bad_date), "Jatuh tempo tidak valid (format YYYY-MM-DD)");
  // Voided only now, so that the duplicate check above meets F-2 on a purchase still standing.
  ASSERT_TRUE(void_purchase(db_, test::kPurchaseAdmin, other, "salah input"));
  EXPECT_EQ(refused(other, request("F-2", {item(b_, 1, 5, 1'000)})), "Pembelian yang sudah di-void tidak dapat diedit");
}

TEST_F(PurchaseEdit, AnUnchangedSaveReplacesLinesRowsAndLayersWithEqualOnes) {
  auto r = request("F-1", {item(a_, 1, 5, 1'000), item(b_, 1, 3, 1'000)}, 500, 2'000);
  r.jatuh_tempo = "2030-01-01";
  std::int64_t id = post(r);
  auto old_line_ids = rows("SELECT id_pembelian_detail FROM pembelian_detail ORDER BY 1");
  // Leaves out the id and the date, so replaced rows compare equal when their content is the same.
  const std::string movements = "SELECT id_produk, id_satuan, qty, sumber, no_referensi FROM stok_masuk ORDER BY id";
  auto old_movements = rows(movements);
  auto answer = edit(id, r);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_TRUE(answer->empty());
  EXPECT_EQ(stock(a_), 5);
  EXPECT_EQ(stock(b_), 3);
  EXPECT_EQ(rows(movements), old_movements);
  auto new_line_ids = rows("SELECT id_pembelian_detail FROM pembelian_detail ORDER BY 1");
  ASSERT_EQ(new_line_ids.size(), 2u);
  // The lowest new id lies above the highest old one, which proves the lines were inserted afresh
  // rather than updated. The ids are read as numbers because as text "10" sorts before "9".
  EXPECT_GT(std::stoll(new_line_ids[0]), std::stoll(old_line_ids[1]));
  // A layer still pointing at a removed line would add a second row, 0, to this result.
  EXPECT_EQ(rows("SELECT DISTINCT id_pembelian_detail IN (SELECT id_pembelian_detail FROM pembelian_detail) "
                 "FROM stok_batch_fifo"),
            Rows{"1"});
  EXPECT_EQ(test::layers_of(db_, a_), (std::vector<test::LayerState>{{5, 5, 5'000, 5'000}}));
  EXPECT_EQ(rows("SELECT diskon, bayar, jatuh_tempo, status FROM pembelian"), Rows{"500|2000|2030-01-01|selesai"});
  // The audited total is 5,000 + 3,000, without the discount of 500 taken off.
  EXPECT_EQ(rows("SELECT aksi, detail FROM audit_log WHERE aksi = 'pembelian.update'"),
            Rows{"pembelian.update|{\"no_faktur\":\"F-1\",\"no_faktur_lama\":\"F-1\",\"items\":2,\"total\":8000}"});
}

TEST_F(PurchaseEdit, LinesNumbersAndDueDateFollowTheNewRequest) {
  auto r = request("F-1", {item(a_, 1, 5, 1'000)});
  r.jatuh_tempo = "2030-01-01";
  std::int64_t id = post(r);
  // An older document sharing the number keeps its stock-in row.
  db_.query(
         "INSERT INTO stok_masuk (id_produk, id_satuan, qty, sumber, no_referensi, tanggal) "
         "VALUES (?1, 1, 7, 'pembelian', 'F-1', '2020-01-01')")
      .bind_all(b_)
      .run();
  // Changes the number, product, quantity and price at once and carries no due date, so the stored
  // date must become NULL rather than survive.
  auto changed = request("F-1B", {item(b_, 1, 4, 1'250)});
  ASSERT_TRUE(edit(id, changed));
  EXPECT_EQ(stock(a_), 0);  // dropped: lowered by its old quantity
  EXPECT_EQ(stock(b_), 4);  // added: raised by its new quantity
  // The older row stays although it shares the source and the old number, so an edit must not
  // clear stock-in rows by those two alone. It was inserted by plain SQL, which is why its 7
  // pieces are not in the stock of 4.
  EXPECT_EQ(rows("SELECT id_produk, qty, no_referensi FROM stok_masuk ORDER BY id"),
            (Rows{std::to_string(b_) + "|7|F-1", std::to_string(b_) + "|4|F-1B"}));
  // A line dropped by an edit lowers the stock without a stock-out row, whereas a void does write
  // one.
  EXPECT_EQ(count("SELECT COUNT(*) FROM stok_keluar"), 0);
  EXPECT_EQ(rows("SELECT no_faktur, total_item, total_harga, jatuh_tempo FROM pembelian"), Rows{"F-1B|1|5000|NULL"});
  // The price change is logged under the new number, not the one the purchase had before.
  EXPECT_EQ(rows("SELECT id_satuan, harga_lama, harga_baru, sumber, no_referensi FROM audit_harga_beli "
                 "WHERE sumber = 'pembelian_edit'"),
            Rows{"1|1000|1250|pembelian_edit|F-1B"});
  EXPECT_TRUE(test::layers_of(db_, a_).empty());
  EXPECT_EQ(test::layers_of(db_, b_), (std::vector<test::LayerState>{{4, 4, 5'000, 5'000}}));
}

TEST_F(PurchaseEdit, SoldGoodsRefuseAnEditThatWouldLeaveStockNegativeAndLower) {
  test::open_stock(db_, a_, 2);
  test::open_stock(db_, b_, 2);
  std::int64_t id = post(request("F-1", {item(a_, 1, 10, 1'000), item(b_, 1, 10, 1'000)}));
  sell("INV-1", a_, 8);  // A: 12 → 4
  sell("INV-2", b_, 9);  // B: 12 → 3
  // The old quantity leaves and the new one enters: A gives 4 − 10 + 5 = −1 and B gives 3 − 10 + 5
  // = −2. Both fall short, and the first product is the one named.
  EXPECT_EQ(refused(id, request("F-1", {item(a_, 1, 5, 1'000), item(b_, 1, 5, 1'000)})),
            "Stok Apel menjadi -1 (sebagian barang sudah terjual). Perubahan dibatalkan.");
  // With 6, A lands on exactly 0 and passes, so the refusal moves on to B.
  EXPECT_EQ(refused(id, request("F-1", {item(a_, 1, 6, 1'000), item(b_, 1, 5, 1'000)})),
            "Stok Beras menjadi -2 (sebagian barang sudah terjual). Perubahan dibatalkan.");
  // The smallest quantities that fit: 4 − 10 + 6 and 3 − 10 + 7 both give 0, and the layers must
  // then hold nothing either.
  ASSERT_TRUE(edit(id, request("F-1", {item(a_, 1, 6, 1'000), item(b_, 1, 7, 1'000)})));
  EXPECT_EQ(stock(a_), 0);
  EXPECT_EQ(stock(b_), 0);
  EXPECT_EQ(count("SELECT COALESCE(SUM(jumlah_sisa), 0) FROM stok_batch_fifo"), 0);

  // A stock already negative passes as long as it does not fall further.
  db_.query("UPDATE data_produk SET stok_dasar = stok_dasar - 4 WHERE id_produk = ?1").bind_all(a_).run();
  // The same quantities again change nothing, so A stays at −4 and is accepted. A refusal needs a
  // stock that is both negative and lower than before.
  ASSERT_TRUE(edit(id, request("F-1", {item(a_, 1, 6, 1'000), item(b_, 1, 7, 1'000)})));
  EXPECT_EQ(stock(a_), -4);
}

TEST_F(PurchaseEdit, AProductWithoutItsRowIsNeitherLoweredNorTested) {
  std::int64_t id = post(request("F-1", {item(a_, 1, 5, 1'000), item(b_, 1, 5, 1'000)}));
  db_.query("DELETE FROM data_produk WHERE id_produk = ?1").bind_all(a_).run();
  // The line of the deleted product is dropped. With no row to lower, it must not block the edit,
  // and its stock-in row still goes.
  ASSERT_TRUE(edit(id, request("F-1", {item(b_, 1, 5, 1'000)})));
  EXPECT_EQ(stock(b_), 5);
  EXPECT_EQ(count("SELECT COUNT(*) FROM stok_masuk WHERE id_produk = " + std::to_string(a_)), 0);
}

// A line brought in from the online edition may hold a subtotal apart from its
// price. Handed back as stored it keeps that subtotal, and the purchase's total
// with it; a line changed is priced as a new one is, and a stored line stands
// for one line handed back.
TEST_F(PurchaseEdit, AStoredLineHandedBackUnchangedKeepsItsSubtotal) {
  // Equals the line as stored once the SQL below has taken 100 off its subtotal of 5,000.
  auto kept = item(a_, 1, 5, 1'000);
  kept.subtotal = 4'900;
  auto more = kept;
  // No longer matches the stored line, so it is checked as a new one: 6 × 1,000 is not 4,900.
  more.qty = 6;
  struct Case {
    std::string name;
    // One request per case; an empty message means it is saved and lines holds the expected rows,
    // which start with the product ids, 1 for a_ and 2 for b_.
    std::vector<PembelianDetailItem> items;
    std::string message;  // empty: saved
    Rows lines = {};
  };
  // In the last case the first copy uses up the stored line. The second finds none left and is
  // priced as new, where 5 × 1,000 differs from 4,900, so the refusal names item 2.
  const std::vector<Case> cases = {
      {"both lines as stored", {kept, item(b_, 1, 3, 1'000)}, "", Rows{"1|1000|5|4900", "2|1000|3|3000"}},
      {"its quantity raised and priced anew", {item(a_, 1, 6, 1'000)}, "", Rows{"1|1000|6|6000"}},
      {"its quantity raised keeping the stored subtotal",
       {more},
       "Item #1 (Barang): subtotal tidak sesuai harga beli × jumlah"},
      {"handed back twice", {kept, kept}, "Item #2 (Barang): subtotal tidak sesuai harga beli × jumlah"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs its own number, since one already used by another purchase is refused.
    const std::string faktur = "F-" + std::to_string(++n);
    std::int64_t id = post(request(faktur, {item(a_, 1, 5, 1'000), item(b_, 1, 3, 1'000)}));
    db_.query("UPDATE pembelian_detail SET subtotal = subtotal - 100 WHERE id_pembelian = ?1 AND id_produk = ?2")
        .bind_all(id, a_)
        .run();
    // Lowered along with the line, so the stored total still equals the sum of its lines, 7,900.
    db_.query("UPDATE pembelian SET total_harga = total_harga - 100 WHERE id_pembelian = ?1").bind_all(id).run();
    if (!c.message.empty()) {
      EXPECT_EQ(refused(id, request(faktur, c.items)), c.message);
      continue;
    }
    auto answer = edit(id, request(faktur, c.items));
    ASSERT_TRUE(answer) << answer.error();
    const std::string of = " WHERE id_pembelian = " + std::to_string(id);
    EXPECT_EQ(rows("SELECT id_produk, harga_beli, jumlah, subtotal FROM pembelian_detail" + of +
                   " ORDER BY id_pembelian_detail"),
              c.lines);
    // The total must follow the subtotals handed in: 4,900 + 3,000 = 7,900 with the line kept, and
    // 6,000 with it priced anew.
    std::int64_t sum = 0;
    for (const PembelianDetailItem& i : c.items) sum += i.subtotal;
    EXPECT_EQ(rows("SELECT total_harga FROM pembelian" + of), Rows{std::to_string(sum)});
  }
}

// A pack unit: the stored conversion decides what leaves, never the unit's current one.
TEST_F(PurchaseEdit, PackUnitQuantitiesComeFromTheStoredConversion) {
  std::int64_t p = test::add_product(db_, "P-M", "Mie", 0, {{1, 1, 1'000}, {2, 12, 12'000}});
  std::int64_t id = post(request("F-1", {item(p, 2, 2, 12'000)}));
  EXPECT_EQ(stock(p), 24);
  sell("INV-1", p, 10);
  auto before = snapshot();
  // Two packs of 12 brought in 24 and 10 were sold, leaving 14, so taking all 24 back would give
  // −10.
  auto voided = void_purchase(db_, test::kPurchaseAdmin, id, "salah input");
  EXPECT_EQ(voided.error(), "Stok Mie akan menjadi -10 (barang dari pembelian ini sudah terjual). Void dibatalkan.");
  EXPECT_EQ(snapshot(), before);
  // The same stock passes as an edit because one pack comes back in: 14 − 24 + 12 = 2.
  ASSERT_TRUE(edit(id, request("F-1", {item(p, 2, 1, 12'000)})));
  EXPECT_EQ(stock(p), 2);
  // The layer holds the 2 pieces left at 1,000 each, not the 12 of the new line.
  EXPECT_EQ(test::layers_of(db_, p), (std::vector<test::LayerState>{{2, 2, 2'000, 2'000}}));

  std::int64_t q = test::add_product(db_, "P-N", "Teh", 0, {{1, 1, 1'000}, {2, 12, 12'000}});
  std::int64_t id2 = post(request("F-2", {item(q, 2, 2, 12'000)}));
  // With the changed conversion the void would take out 2 × 10 = 20 and leave 4; using the 12
  // stored at posting, it takes out 24 and leaves 0.
  db_.query("UPDATE data_produk_satuan SET konversi = 10 WHERE id_produk = ?1 AND id_satuan = 2").bind_all(q).run();
  ASSERT_TRUE(void_purchase(db_, test::kPurchaseAdmin, id2, "salah input"));
  EXPECT_EQ(stock(q), 0);
  EXPECT_EQ(rows("SELECT qty FROM stok_keluar WHERE no_referensi = 'F-2'"), Rows{"24"});
}

}  // namespace
}  // namespace orven::db
