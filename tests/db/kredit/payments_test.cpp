/*
 * Checks paying an instalment, cancelling it, and the lock that an active payment puts on its
 * document. Each test starts from one payable with 150,000 open; payments go in through pay() or
 * the page commands, and load_bill() shows the new remainder. Refusals are compared by their
 * message, and in several places a snapshot taken before them must be equal afterwards, so a
 * refused call leaves no partial write.
 */
#include <gtest/gtest.h>

#include "db/kredit.h"
#include "db/kredit/credit_fixture.h"
#include "db/transaksi.h"

namespace orven::db {
namespace {

using Rows = std::vector<std::string>;

class Payments : public test::CreditTest {
 protected:
  // The base constructor has already created the product that this purchase needs.
  Payments() { bill_ = std::to_string(add_payable("F-1", 200'000, 0, 50'000)); }  // sisa 150,000
  // Returns a marker in place of the message when the payment went through, so the comparison
  // fails readably and does not read an error that is not there.
  std::string refused(Result<std::int64_t> r) {
    EXPECT_FALSE(r);
    return r ? std::string("(paid)") : r.error();
  }
  std::string bill_;
};

TEST_F(Payments, AnInstalmentIsAtMostTheRemainder) {
  auto before = snapshot();
  // 200,000 is the full purchase, but 50,000 was paid when it was posted, so 150,000 is the limit.
  // The next payment of exactly that amount is accepted.
  EXPECT_EQ(refused(pay("hutang", bill_, 200'000)), "Jumlah melebihi sisa tagihan (Rp 150000)");
  EXPECT_EQ(snapshot(), before);
  std::int64_t id = pay("hutang", bill_, 150'000).value();
  EXPECT_EQ(load_bill(db_, "hutang", bill_)->sisa, 0);
  EXPECT_EQ(refused(pay("hutang", bill_, 1)), "Tagihan ini sudah lunas");
  // With no date given the payment takes today's local date. The last column is a comparison, and
  // 1 means that both timestamps are equal.
  EXPECT_EQ(rows("SELECT jenis, id_ref, jumlah, tanggal, catatan, id_user, status, created_at = updated_at "
                 "FROM pembayaran_kredit"),
            Rows{"hutang|" + bill_ + "|150000|" + day(0) + "|NULL|1|aktif|1"});
  EXPECT_EQ(rows("SELECT user_id, aksi, tabel, ref_id, detail FROM audit_log WHERE tabel = 'pembayaran_kredit'"),
            Rows{"1|kredit.bayar|pembayaran_kredit|" + std::to_string(id) + "|{\"jenis\":\"hutang\",\"ref\":\"" +
                 bill_ + "\",\"jumlah\":150000}"});
}

TEST_F(Payments, RefusalsBeforeTheBillIsReadComeInTheirOrder) {
  auto before = snapshot();
  EXPECT_EQ(refused(db::pay_bill(db_, test::kPurchaseKasir, "hutang", bill_, 1, {}, {})), "Aksi ini hanya untuk Admin");
  EXPECT_EQ(refused(pay("Hutang", bill_, 1)), "Jenis tidak dikenal");
  for (std::int64_t jumlah : {0, -5}) {
    // The bill does not exist either, yet the amount is what gets refused: it is checked before
    // the bill is looked up.
    EXPECT_EQ(refused(pay("hutang", "no-such-bill", jumlah)), "Jumlah pembayaran harus lebih dari 0");
  }
  EXPECT_EQ(refused(pay("hutang", bill_, 1, "03/02/2024")), "Tanggal tidak valid (format YYYY-MM-DD)");
  EXPECT_EQ(refused(pay("hutang", bill_, 1, std::nullopt, std::string(201, 'x'))), "Catatan maksimal 200 karakter");
  // Everything else in this call is valid, so the lookup of the bill is reached and fails.
  EXPECT_EQ(refused(pay("hutang", "999", 1)), "Tagihan tidak ditemukan (mungkin sudah di-void atau bukan kredit)");
  EXPECT_EQ(snapshot(), before);
}

TEST_F(Payments, DatesAndNotesAreCleanedBeforeTheyAreStored) {
  std::string note200;
  // The letter takes two bytes in UTF-8, so 400 bytes must pass a limit of 200 characters.
  for (int i = 0; i < 200; ++i) note200 += "ü";
  const std::tuple<std::optional<std::string>, std::optional<std::string>, std::string, std::string> cases[] = {
      {std::nullopt, std::nullopt, day(0), "NULL"},
      {"", "   ", day(0), "NULL"},
      {" \t", " transfer\n\n BCA  pagi ", day(0), "transfer BCA pagi"},
      {"2024-2-3", note200, "2024-02-03", note200},
      {"2031-12-31", std::nullopt, "2031-12-31", "NULL"},
  };
  // Each case pays 1, so all five fit in the remainder. Blank dates become today and blank notes
  // NULL, while runs of spaces and line breaks inside a note shrink to one space.
  for (const auto& [tanggal, catatan, stored_date, stored_note] : cases) {
    std::int64_t id = pay("hutang", bill_, 1, tanggal, catatan).value();
    EXPECT_EQ(rows("SELECT tanggal, COALESCE(catatan, 'NULL') FROM pembayaran_kredit WHERE id = " + std::to_string(id)),
              Rows{stored_date + "|" + stored_note});
  }
}

TEST_F(Payments, ACancelledPaymentGivesTheRemainderBackAndUnlocksTheDocument) {
  std::int64_t id = pay("hutang", bill_, 40'000).value();
  // 150,000 - 40,000 = 110,000.
  EXPECT_EQ(load_bill(db_, "hutang", bill_)->sisa, 110'000);
  std::int64_t id_pembelian = std::stoll(bill_);
  const std::string guard =
      "Transaksi ini memiliki pembayaran hutang yang aktif. Batalkan pembayarannya terlebih dahulu.";
  // Repeats the purchase exactly as it was posted, so the payment alone can be the reason for the
  // refusals that follow.
  auto stored = request("F-1", {item(produk_, 1, 1, 200'000)}, 0, 50'000);
  auto before = snapshot();
  EXPECT_EQ(update_purchase(db_, id_pembelian, test::kPurchaseAdmin, stored).error(), guard);
  EXPECT_EQ(void_purchase(db_, test::kPurchaseAdmin, id_pembelian, "salah").error(), guard);
  EXPECT_EQ(snapshot(), before);

  EXPECT_EQ(cancel_bill_payment(db_, test::kPurchaseKasir, id, "salah").error(), "Aksi ini hanya untuk Admin");
  EXPECT_EQ(cancel_bill_payment(db_, test::kPurchaseAdmin, id, "  ").error(), "Alasan pembatalan wajib diisi");
  EXPECT_EQ(cancel_bill_payment(db_, test::kPurchaseAdmin, id, std::string(201, 'x')).error(),
            "Alasan pembatalan maksimal 200 karakter");
  EXPECT_EQ(cancel_bill_payment(db_, test::kPurchaseAdmin, 999, "salah").error(), "Pembayaran tidak ditemukan");
  ASSERT_TRUE(cancel_bill_payment(db_, test::kPurchaseAdmin, id, " salah \n input "));
  // A second cancellation is refused, which keeps the first reason in place, as the next query
  // shows.
  EXPECT_EQ(cancel_bill_payment(db_, test::kPurchaseAdmin, id, "lagi").error(), "Pembayaran ini sudah dibatalkan");
  EXPECT_EQ(rows("SELECT status, batal_reason, batal_by, batal_at = updated_at FROM pembayaran_kredit"),
            Rows{"batal|salah input|1|1"});
  EXPECT_EQ(rows("SELECT detail FROM audit_log WHERE aksi = 'kredit.batal'"),
            Rows{"{\"jenis\":\"hutang\",\"ref\":\"" + bill_ + "\",\"alasan\":\"salah input\"}"});
  // The cancelled 40,000 no longer counts, so the full 150,000 is open again and both calls
  // refused earlier now succeed.
  EXPECT_EQ(load_bill(db_, "hutang", bill_)->sisa, 150'000);

  // The edit form sends the stored discount and paid amount back: the bill stays.
  ASSERT_TRUE(update_purchase(db_, id_pembelian, test::kPurchaseAdmin, stored));
  EXPECT_EQ(load_bill(db_, "hutang", bill_)->sisa, 150'000);
  ASSERT_TRUE(void_purchase(db_, test::kPurchaseAdmin, id_pembelian, "salah"));
  // A voided purchase is no bill any more and takes no further payment.
  EXPECT_EQ(refused(pay("hutang", bill_, 1)), "Tagihan tidak ditemukan (mungkin sudah di-void atau bukan kredit)");
}

TEST_F(Payments, AReceivableGuardsItsSaleTheSameWay) {
  add_sale("INV-1", 100'000, 20'000, true);
  pay("piutang", "INV-1", 1'000).value();
  EXPECT_EQ(ensure_no_active_payments(db_, "piutang", "INV-1").error(),
            "Transaksi ini memiliki pembayaran piutang yang aktif. Batalkan pembayarannya terlebih dahulu.");
  // INV-2 was never written; a reference without active payments passes whether or not its
  // document exists.
  EXPECT_TRUE(ensure_no_active_payments(db_, "piutang", "INV-2"));
  // Voids the sale directly in its table, past the guard, so the payment is still active when the
  // bill disappears.
  db_.query("UPDATE penjualan SET status = 'void'").run();
  EXPECT_EQ(refused(pay("piutang", "INV-1", 1)), "Tagihan tidak ditemukan (mungkin sudah di-void atau bukan kredit)");
}

TEST_F(Payments, TheCommandsDecodeTheirArgumentsAndAnswerAsThePageExpects) {
  Json args = {{"actorId", 1}, {"jenis", "hutang"}, {"idRef", bill_}, {"jumlah", 1'000}};
  auto id = run("db_bayar_tagihan", args);
  ASSERT_TRUE(id) << id.error();
  EXPECT_TRUE(id->is_number_integer());
  // An amount with a fraction is refused while the arguments are decoded, and is not rounded.
  args["jumlah"] = 10.5;
  EXPECT_EQ(run("db_bayar_tagihan", args).error(),
            "invalid args `jumlah` for command `db_bayar_tagihan`: invalid type: floating point `10.5`, expected i64");
  // Cancelling answers null. The 1,000 is open again afterwards, so the page reports 150,000 while
  // the history keeps the cancelled row.
  EXPECT_EQ(run("db_batal_bayar_tagihan", {{"actorId", 1}, {"id", *id}, {"alasan", "salah"}}).value(), Json());
  Json page = run("db_get_tagihan", {{"actorId", 1}, {"jenis", "hutang"}, {"page", 1}, {"limit", 20}}).value();
  EXPECT_EQ(page["total"], 1);
  EXPECT_EQ(page["total_sisa"], 150'000);
  Json detail = run("db_get_tagihan_detail", {{"actorId", 1}, {"jenis", "hutang"}, {"idRef", bill_}}).value();
  EXPECT_EQ(detail["header"]["sisa"], 150'000);
  EXPECT_EQ(detail["cicilan"][0]["status"], "batal");
}

}  // namespace
}  // namespace orven::db
