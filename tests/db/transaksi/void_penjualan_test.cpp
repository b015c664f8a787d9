/*
 * Posts sales through the shared fixture, voids them with void_sale, and checks that stock, FIFO
 * layers and points go back to what they were while the sale itself stays on record as void.
 * books() reads the figures a void must restore; state() is compared around refused calls to show
 * that they wrote nothing. The last two tests set a void against another void or a return, each on
 * its own thread and connection, where exactly one may post.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "db/point.h"
#include "db/retur/retur_fixture.h"
#include "db/store/connection.h"
#include "test_support/fifo_state.h"

namespace orven::db {
namespace {

using Rows = std::vector<std::string>;
using test::kSaleAdmin;
using test::kSaleKasir;

class VoidPenjualan : public test::SaleChangeTest {
 public:
  VoidPenjualan() {
    // Apel has to be added before Beras, because the first test expects the ids 1 and 2 in that
    // order.
    apel_ = product("P-A", "Apel", 60, {{1, 1, 1'000, 1'500}, {2, 12, 12'000, 15'000}});
    beras_ = product("P-B", "Beras", 10, {{1, 1, 6'000, 10'000}});
    ani_ = member("Ani", 500);
  }

  // What a sale changes and its void must put back.
  Rows books() {
    // The letter in front keeps equal ids of the three tables apart and, with the id, gives a
    // fixed order. The layers are read one by one, so goods returned to a new layer instead of
    // their old one would show as a difference.
    return rows(
        "SELECT 'p', id_produk, stok_dasar FROM data_produk UNION ALL "
        "SELECT 'b', id, jumlah_sisa || '/' || nilai_sisa FROM stok_batch_fifo UNION ALL "
        "SELECT 'm', id_member, total_point || '/' || total_point_earned || '/' || total_point_used FROM member "
        "ORDER BY 1, 2");
  }

  std::int64_t apel_ = 0, beras_ = 0, ani_ = 0;
};

// A sale with a member that redeemed and earned, on a pack line and a
// single line of one product: its void gives everything back once.
TEST_F(VoidPenjualan, StockLayersAndPointsComeBackExactlyOnce) {
  Rows start = books();
  std::int64_t balance = active_point_balance(db_, ani_);
  // The local string is already in scope inside its own initialiser and hides the fixture method
  // of the same name, so the call needs this->.
  std::string sale = posted(
      this->sale({line(apel_, 2, 15'000, 2), line(apel_, 1, 1'500, 4), line(beras_, 1, 10'000, 3)}, ani_, 50, 5'000));
  // 30,000 + 6,000 + 30,000 = 66,000, which earns 6 points.
  ASSERT_EQ(scalar("SELECT point_didapat FROM penjualan"), 6);

  ASSERT_TRUE(void_sale(db_, kSaleAdmin, sale, "  salah   ketik  "));
  EXPECT_EQ(books(), start);
  EXPECT_EQ(active_point_balance(db_, ani_), balance);
  // The stock-in rows follow the sale's lines and count base units: 2 packs of 12 return as 24
  // under unit 2, beside the 4 singles of the same product.
  EXPECT_EQ(rows("SELECT id_produk, id_satuan, qty, no_referensi FROM stok_masuk WHERE sumber = 'void_penjualan' "
                 "ORDER BY id"),
            (Rows{"1|2|24|" + sale, "1|1|4|" + sale, "2|1|3|" + sale}));
  EXPECT_EQ(rows("SELECT tipe, jumlah_point, keterangan, jenis_redeem, expired_at FROM point_log "
                 "WHERE id_penjualan IS NOT NULL ORDER BY id"),
            (Rows{"debit|50|Redeem diskon transaksi|diskon|NULL", "kredit|6|Point dari pembelian|NULL|2026-03-10",
                  "debit|6|VOID: batalkan point transaksi " + sale + "|NULL|NULL",
                  "kredit|50|VOID: kembalikan point terpakai transaksi " + sale + "|NULL|NULL"}));
  // The sale keeps its lines, stock-out rows and point figures.
  EXPECT_EQ(rows("SELECT status, void_reason, voided_by, voided_at IS NOT NULL, point_didapat, point_digunakan "
                 "FROM penjualan"),
            (Rows{"void|salah ketik|1|1|6|50"}));
  EXPECT_EQ(count("penjualan_detail"), 3);
  EXPECT_EQ(count("stok_keluar", "sumber = 'penjualan'"), 3);
  // The goods lie in their layers again, so the lines keep no cost and no slices are left that
  // could be given back a second time.
  EXPECT_EQ(count("penjualan_detail", "hpp_fifo IS NOT NULL"), 0);
  EXPECT_EQ(count("stok_batch_keluar"), 0);
  // ref_id is 0 here, and the sale's number is found in the detail.
  EXPECT_EQ(rows("SELECT user_id, aksi, tabel, ref_id, detail FROM audit_log"),
            (Rows{"1|penjualan.void|penjualan|0|{\"id_penjualan\":\"" + sale + "\",\"alasan\":\"salah ketik\"}"}));
  expect_books_balance();

  auto before = state();
  auto again = void_sale(db_, kSaleAdmin, sale, "lagi");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "Transaksi ini sudah di-void");
  // Apart from the voided sale this edit is in order, one piece at 1,500 paid in full, so the
  // status is what refuses it.
  UpdatePenjualanInput edit{sale, kSaleAdmin, ani_, 1'500, 0, 1'500, 1'500, {line(apel_, 1, 1'500, 1)}};
  auto edited = update_sale(db_, edit);
  ASSERT_FALSE(edited);
  EXPECT_EQ(edited.error(), "Transaksi yang sudah di-void tidak dapat diedit");
  EXPECT_EQ(state(), before);
}

TEST_F(VoidPenjualan, RefusalsComeInTheirOrderAndChangeNothing) {
  std::string sale = posted(this->sale({line(apel_, 1, 1'500, 4)}));
  struct Case {
    std::string name;
    std::int64_t actor;
    // An empty message stands for the length refusal. The setup SQL puts an obstacle in the way of
    // the void, and the teardown removes it again.
    std::string id, alasan, message, setup = {}, teardown = {};
  };
  // Several cases have two faults, to fix the order of the checks: role before reason, reason
  // before the search for the sale. The sale number is used as given, so its leading space returns
  // in the answer.
  const std::vector<Case> cases = {
      {"a Kasir with a blank reason", kSaleKasir, sale, " ", "Aksi ini hanya untuk Admin"},
      {"an inactive account", test::kSaleInactive, sale, "x", "Aksi ini hanya untuk Admin"},
      {"a blank reason", kSaleAdmin, "INV-X", " \t ", "Alasan void wajib diisi"},
      {"201 characters after collapsing", kSaleAdmin, sale, std::string(200, 'a') + "  b", ""},
      {"no such sale", kSaleAdmin, " INV-X", "x", "Transaksi  INV-X tidak ditemukan"},
      {"an active return", kSaleAdmin, sale, "x",
       "Transaksi ini memiliki retur aktif. Batalkan retur terlebih dahulu di menu Retur Penjualan.",
       "INSERT INTO retur_penjualan (no_retur, id_penjualan, id_user) SELECT 'R-1', id_penjualan, 1 FROM penjualan",
       "DELETE FROM retur_penjualan"},
      {"an active payment", kSaleAdmin, sale, "x",
       "Transaksi ini memiliki pembayaran piutang yang aktif. Batalkan pembayarannya terlebih dahulu.",
       "INSERT INTO pembayaran_kredit (jenis, id_ref, jumlah, tanggal, id_user, status) "
       "SELECT 'piutang', id_penjualan, 1000, '2025-03-10', 1, 'aktif' FROM penjualan",
       "DELETE FROM pembayaran_kredit"},
  };
  auto before = state();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.setup.empty()) db_.exec(c.setup);
    auto r = void_sale(db_, c.actor, c.id, c.alasan);
    // The teardown runs before the checks, so state() can be compared with the one taken before
    // the loop.
    if (!c.teardown.empty()) db_.exec(c.teardown);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.message.empty() ? "Alasan void maksimal 200 karakter" : c.message);
    EXPECT_EQ(state(), before);
  }
  // A cancelled return and a cancelled payment no longer stand in the way.
  db_.exec(
      "INSERT INTO retur_penjualan (no_retur, id_penjualan, id_user, status) "
      "SELECT 'R-1', id_penjualan, 1, 'batal' FROM penjualan");
  db_.exec(
      "INSERT INTO pembayaran_kredit (jenis, id_ref, jumlah, tanggal, id_user, status) "
      "SELECT 'piutang', id_penjualan, 1000, '2025-03-10', 1, 'batal' FROM penjualan");
  EXPECT_TRUE(void_sale(db_, kSaleAdmin, sale, "x"));
}

// The factor of a line: its copy, else the unit's present conversion, and a
// factor of 0 or 1 gives back the quantity itself.
TEST_F(VoidPenjualan, EachLineGivesBackItsQuantityTimesItsFactor) {
  std::string packs = posted(this->sale({line(apel_, 2, 15'000, 2)}));
  // This clears the copy on every line there is, so it runs before the second sale is posted.
  db_.exec("UPDATE penjualan_detail SET konversi_copy = NULL");
  std::string singles = posted(this->sale({line(apel_, 1, 1'500, 3)}));
  db_.query("UPDATE penjualan_detail SET konversi_copy = 0 WHERE id_penjualan = ?1").bind_all(singles).run();
  // 60 - 24 - 3 = 33.
  ASSERT_EQ(stock(apel_), 33);
  ASSERT_TRUE(void_sale(db_, kSaleAdmin, packs, "x"));
  // Without a copy the unit's conversion of 12 counts: 33 + 2 × 12 = 57.
  EXPECT_EQ(stock(apel_), 57);
  ASSERT_TRUE(void_sale(db_, kSaleAdmin, singles, "x"));
  // A factor of 0 is not multiplied, which would return nothing; the 3 pieces come back as they
  // are.
  EXPECT_EQ(stock(apel_), 60);
  expect_books_balance();
  // One layer, full again: 60 pieces at 1,000 each, worth 60,000.
  EXPECT_EQ(test::layers_of(db_, apel_), (std::vector<test::LayerState>{{60, 60, 60'000, 60'000}}));
}

// A credit sale without payments voids; its credit fields stay.
TEST_F(VoidPenjualan, ACreditSaleWithoutPaymentsVoids) {
  CheckoutInput in = sale({line(beras_, 1, 10'000, 2)}, ani_);
  in.kredit = true;
  // The 5,000 paid with the sale stands in its own bayar field and is no pembayaran_kredit row, so
  // it does not block the void.
  in.bayar = 5'000;
  in.jatuh_tempo = "2025-04-10";
  std::string sale = posted(in);
  ASSERT_TRUE(void_sale(db_, kSaleAdmin, sale, "x"));
  EXPECT_EQ(rows("SELECT status, kredit, jatuh_tempo, bayar FROM penjualan"), (Rows{"void|1|2025-04-10|5000"}));
  EXPECT_EQ(stock(beras_), 10);
}

// A take-back debit takes from the sale's own credit first: the points the
// voided sale earned do not outlive an older credit that expires.
TEST_F(VoidPenjualan, TheVoidsDebitTakesTheSalesOwnPointsFirst) {
  std::int64_t budi = member("Budi");
  // This credit is a day older than the sale and expires on 20 March, long before the points the
  // sale earns.
  db_.query(
         "INSERT INTO point_log (id_member, tipe, jumlah_point, saldo_sebelum, saldo_sesudah, keterangan, "
         "expired_at, created_at, updated_at) VALUES (?1, 'kredit', 100, 0, 100, 'Saldo awal', '2025-03-20', "
         "'2025-03-09 10:00:00', '2025-03-09 10:00:00')")
      .bind_all(budi)
      .run();
  std::string sale = posted(this->sale({line(beras_, 1, 10'000, 10)}, budi));
  ASSERT_EQ(scalar("SELECT point_didapat FROM penjualan"), 10);
  ASSERT_TRUE(void_sale(db_, kSaleAdmin, sale, "x"));
  EXPECT_EQ(active_point_balance(db_, budi), 100);
  // On the day of the void the balance is 100 whichever credit was debited, so the test moves past
  // the expiry. Had the debit taken from the older credit, 10 points of the voided sale would
  // still be live here.
  clock_.set("2025-03-21 09:00:00");
  EXPECT_EQ(active_point_balance(db_, budi), 0);
}

// A member sale that neither earned nor redeemed books nothing.
TEST_F(VoidPenjualan, AMemberSaleWithoutPointsBooksNone) {
  // 3,000 is too little for a point.
  std::string sale = posted(this->sale({line(apel_, 1, 1'500, 2)}, ani_));
  auto member_before = rows("SELECT * FROM member");
  ASSERT_TRUE(void_sale(db_, kSaleAdmin, sale, "x"));
  EXPECT_EQ(count("point_log", "id_penjualan IS NOT NULL"), 0);
  // The whole row is compared, so even a changed update time would fail.
  EXPECT_EQ(rows("SELECT * FROM member"), member_before);
}

// Two voids of one sale at once: one posts, the other finds it voided.
TEST_F(VoidPenjualan, TwoVoidsAtOnceRaiseTheStockOnce) {
  std::string sale = posted(this->sale({line(apel_, 1, 1'500, 7)}));
  // The starting text differs from the refusal expected below, so a thread that never stored its
  // answer cannot pass for the losing void.
  Status results[2] = {fail("not run"), fail("not run")};
  std::thread threads[2];
  for (int i = 0; i < 2; ++i) {
    threads[i] = std::thread([&, i] {
      Db db = open_posting_connection(app_.app());
      results[i] = void_sale(db, kSaleAdmin, sale, "x");
    });
  }
  for (auto& t : threads) t.join();
  // The two must differ: one success and one refusal, in either order.
  EXPECT_NE(static_cast<bool>(results[0]), static_cast<bool>(results[1]));
  for (const auto& r : results) {
    if (!r) {
      EXPECT_EQ(r.error(), "Transaksi ini sudah di-void");
    }
  }
  // 60 - 7 + 7 = 60; a second void that posted would make it 67.
  EXPECT_EQ(stock(apel_), 60);
  EXPECT_EQ(count("stok_masuk", "sumber = 'void_penjualan'"), 1);
  expect_books_balance();
}

// A return and a void of one sale at once: never both.
TEST_F(VoidPenjualan, AReturnAndAVoidAtOnceNeverBothPost) {
  // Which thread comes first is left to chance, so a few rounds give both orders an opportunity.
  // Each round posts a new sale, and the 60 pieces last for all four even if none came back.
  for (int round = 0; round < 4; ++round) {
    std::string sale = posted(this->sale({line(apel_, 1, 1'500, 5)}));
    Status voided = fail("not run");
    Result<ReturResult> returned_ = fail("not run");
    std::thread a([&] {
      Db db = open_posting_connection(app_.app());
      voided = void_sale(db, kSaleAdmin, sale, "x");
    });
    std::thread b([&] {
      Db db = open_posting_connection(app_.app());
      returned_ = create_return(db, retur(sale, {{apel_, 1, 2}}));
    });
    a.join();
    b.join();
    EXPECT_NE(static_cast<bool>(voided), static_cast<bool>(returned_));
    // If the return was first, the void meets an active return. If the void was first, the return
    // below finds the sale voided.
    if (!voided) {
      EXPECT_EQ(voided.error(), std::string(kReturAktif));
    }
    if (!returned_) {
      EXPECT_EQ(returned_.error(), "Transaksi ini sudah di-void, tidak dapat diretur");
    }
    // Whoever won, stock and layers must agree before the next round builds on them.
    expect_books_balance();
  }
}

}  // namespace
}  // namespace orven::db
