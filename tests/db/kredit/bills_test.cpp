/*
 * Checks how open and settled bills are worked out, listed and refused, for both receivables
 * (piutang, from credit sales) and payables (hutang, from purchases). Documents come from the
 * fixture's helpers and instalments from pay_row(), then load_bill(), list_bills() and
 * list_bill_payments() compute their figures from those rows. The remainder is derived from the
 * document, its payments and its returns, so a test changes a bill by adding or updating rows and
 * reading it again.
 */
#include <gtest/gtest.h>

#include "db/kredit.h"
#include "db/kredit/credit_fixture.h"
#include "db/transaksi.h"

namespace orven::db {
namespace {

using Ids = std::vector<std::string>;

class Bills : public test::CreditTest {
 protected:
  // A refusal is recorded as a test failure and answered with an empty page, so a check that
  // expects an empty list cannot pass by mistake on an error.
  TagihanPage list(const std::string& jenis, std::optional<std::string> status = std::nullopt,
                   const std::string& search = "", std::int64_t page = 1, std::int64_t limit = 20) {
    auto r = list_bills(db_, test::kPurchaseAdmin, {jenis, search, std::move(status), page, limit});
    if (!r) ADD_FAILURE() << r.error();
    return r ? *r : TagihanPage{};
  }
  Ids ids(const TagihanPage& page) {
    Ids out;
    for (const auto& r : page.data) out.push_back(r.id_ref);
    return out;
  }
  // Writes the row without going through pay_bill, which lets a test store cancelled payments and
  // chosen dates directly, with none of that function's checks.
  void pay_row(const std::string& jenis, const std::string& id_ref, std::int64_t jumlah, const std::string& status,
               const std::string& tanggal = "2024-06-01") {
    db_.query(
           "INSERT INTO pembayaran_kredit (jenis, id_ref, jumlah, tanggal, id_user, status) "
           "VALUES (?1, ?2, ?3, ?4, 1, ?5)")
        .bind_all(jenis, id_ref, jumlah, tanggal, status)
        .run();
  }
};

TEST_F(Bills, AReceivableIsItsSaleLessDownPaymentActivePaymentsAndCompletedReturns) {
  std::int64_t ani = add_member("Ani", "0812");
  add_sale("INV-1", 100'000, 20'000, true, ani, day(5));
  pay_row("piutang", "INV-1", 30'000, "aktif");
  pay_row("piutang", "INV-1", 25'000, "batal");
  add_return("RTR-1", "INV-1", 10'000);
  add_return("RTR-2", "INV-1", 7'000, "batal");
  add_sale("INV-2", 50'000, 0, false);  // cash: never a bill

  // 100,000 less 20,000 down, 30,000 paid and 10,000 returned leaves 40,000. The cancelled payment
  // of 25,000 and the cancelled return of 7,000 change nothing, and a due date five days ahead is
  // not late.
  TagihanRow bill = load_bill(db_, "piutang", "INV-1").value();
  EXPECT_EQ(to_json(bill).dump(), R"({"id_ref":"INV-1","tanggal":"2024-05-01 10:00:00","pihak":"Ani","telepon":"0812",)"
                                  R"("tagihan":100000,"uang_muka":20000,"dibayar":30000,"retur":10000,"sisa":40000,)"
                                  R"("jatuh_tempo":")" +
                                      day(5) + R"(","terlambat":false})");
  EXPECT_EQ(load_bill(db_, "piutang", "INV-2").error(),
            "Tagihan tidak ditemukan (mungkin sudah di-void atau bukan kredit)");

  // This pays exactly what is left. Without a status the list shows open bills, so INV-1 drops out
  // of it and turns up under "lunas".
  pay_row("piutang", "INV-1", 40'000, "aktif");
  EXPECT_EQ(load_bill(db_, "piutang", "INV-1")->sisa, 0);
  EXPECT_TRUE(list("piutang").data.empty());
  EXPECT_EQ(ids(list("piutang", "lunas")), Ids{"INV-1"});

  // Returns beyond the debt never make a negative remainder.
  add_sale("INV-3", 10'000, 0, true);
  add_return("RTR-3", "INV-3", 25'000);
  EXPECT_EQ(load_bill(db_, "piutang", "INV-3")->sisa, 0);
  EXPECT_EQ(load_bill(db_, "piutang", "INV-3")->pihak, "Umum");
  // A voided sale is no bill.
  db_.query("UPDATE penjualan SET status = 'void' WHERE id_penjualan = 'INV-3'").run();
  EXPECT_FALSE(load_bill(db_, "piutang", "INV-3"));
}

TEST_F(Bills, APayableIsAPurchasePaidShortAndStaysOneWhenSettled) {
  // Paid in full when posted, so this purchase is no bill at all and is missing even from the
  // settled ones below.
  std::int64_t full = add_payable("F-1", 500'000, 0, 500'000);
  std::int64_t shortp = add_payable("F-2", 500'000, 50'000, 100'000);
  EXPECT_EQ(load_bill(db_, "hutang", std::to_string(full)).error(),
            "Tagihan tidak ditemukan (mungkin sudah di-void atau bukan kredit)");
  for (const char* status : {"belum", "lunas", "semua"}) {
    EXPECT_EQ(ids(list("hutang", status)), (std::string(status) == "lunas" ? Ids{} : Ids{std::to_string(shortp)}));
  }
  // The discount lowers the bill itself: 500,000 - 50,000 = 450,000. The 100,000 paid at posting
  // counts as down payment and leaves 350,000.
  TagihanRow bill = load_bill(db_, "hutang", std::to_string(shortp)).value();
  EXPECT_EQ(bill.tagihan, 450'000);
  EXPECT_EQ(bill.uang_muka, 100'000);
  EXPECT_EQ(bill.sisa, 350'000);
  EXPECT_EQ(bill.retur, 0);
  EXPECT_EQ(bill.pihak, "PT Sumber Rejeki");
  EXPECT_EQ(bill.telepon, "0812345");
  // The reference is the id as text: a zero in front names no bill.
  EXPECT_FALSE(load_bill(db_, "hutang", "0" + std::to_string(shortp)));
  // Later instalments do not alter what was paid at posting, so a purchase once short remains a
  // bill and only moves to the settled list.
  pay_row("hutang", std::to_string(shortp), 350'000, "aktif");
  EXPECT_EQ(ids(list("hutang", "lunas")), Ids{std::to_string(shortp)});
  // A supplier that is gone shows as "-".
  db_.query("DELETE FROM supplier").run();
  EXPECT_EQ(load_bill(db_, "hutang", std::to_string(shortp))->pihak, "-");
  // The guard asks about payments, not about bills: a purchase that is no bill passes because
  // nothing was paid on it.
  ASSERT_TRUE(db::ensure_no_active_payments(db_, "hutang", std::to_string(full)));
}

TEST_F(Bills, OverdueBillsAreOpenAndDueBeforeTodayAndUndatedOnesComeLast) {
  add_sale("A-none", 10'000, 0, true, std::nullopt, std::nullopt, "2024-05-03 10:00:00");
  add_sale("B-yesterday", 10'000, 0, true, std::nullopt, day(-1));
  add_sale("C-today", 10'000, 0, true, std::nullopt, day(0));
  add_sale("D-paid", 10'000, 10'000, true, std::nullopt, day(-9));
  add_sale("E-empty", 10'000, 0, true, std::nullopt, std::string(""), "2024-05-02 10:00:00");
  add_sale("F-yesterday-new", 10'000, 0, true, std::nullopt, day(-1), "2024-05-09 10:00:00");
  TagihanPage page = list("piutang", "semua");
  // Earliest due date first, and on equal dates the newest document first: F of 9 May comes before
  // B of 1 May. An empty due date counts as none, so A of 3 May and E of 2 May close the list in
  // that same newest-first order.
  EXPECT_EQ(ids(page), (Ids{"D-paid", "F-yesterday-new", "B-yesterday", "C-today", "A-none", "E-empty"}));
  std::vector<bool> late;
  for (const auto& r : page.data) late.push_back(r.terlambat);
  // D is nine days past its date but has nothing left to pay, and C is due today, so neither is
  // late.
  EXPECT_EQ(late, (std::vector<bool>{false, true, true, false, false, false}));
  EXPECT_EQ(page.jumlah_terlambat, 2);
  // Five open bills of 10,000 each; the settled one adds 0.
  EXPECT_EQ(page.total_sisa, 50'000);
  EXPECT_EQ(page.total, 6);
}

TEST_F(Bills, FiltersPagesAndHeadFiguresFollowTheirRules) {
  std::int64_t ani = add_member("Ani Wijaya");
  // Odd numbers belong to Ani and even ones have no member, which gives her three bills and leaves
  // two without a name. The open totals are 1,000 + 2,000 + 3,000 + 4,000 + 5,000 = 15,000.
  for (int i = 1; i <= 5; ++i)
    add_sale("INV-" + std::to_string(i), 1'000 * i, 0, true, i % 2 ? ani : std::optional<std::int64_t>{});
  add_sale("INV-6", 1'000, 1'000, true);  // settled
  auto open = list("piutang");
  EXPECT_EQ(open.total, 5);
  // The status is matched exactly: "Lunas" with a capital is not recognised and acts like a
  // missing status, which means open bills.
  for (const auto& [status, total] : std::vector<std::pair<std::optional<std::string>, std::int64_t>>{
           {"belum", 5}, {"Lunas", 5}, {std::nullopt, 5}, {"lunas", 1}, {"semua", 6}}) {
    auto page = list("piutang", status);
    EXPECT_EQ(page.total, total) << status.value_or("(none)");
    EXPECT_EQ(page.total_sisa, 15'000);  // the head figures ignore the filters
  }
  // A search of blanks filters nothing. The next one finds the two sales without a member by the
  // name shown in its place, in any letter case.
  EXPECT_EQ(list("piutang", "belum", "   ").total, 5);
  EXPECT_EQ(ids(list("piutang", "belum", "umum")).size(), 2u);
  EXPECT_EQ(list("piutang", "belum", "WIJAYA").total, 3);
  EXPECT_EQ(ids(list("piutang", "semua", "inv-6")), Ids{"INV-6"});
  // A limit of 0 is raised to 1. Page 2 with two rows a page holds the third and fourth of five.
  EXPECT_EQ(list("piutang", "belum", "", 1, 0).data.size(), 1u);
  EXPECT_EQ(list("piutang", "belum", "", 2, 2).data.size(), 2u);
  EXPECT_EQ(ids(list("piutang", "belum", "", 0, 2)), ids(list("piutang", "belum", "", -3, 2)));
  // Multiplying this page number by the page size would not fit in 64 bits; the answer must still
  // be an empty page.
  EXPECT_TRUE(list("piutang", "belum", "", std::numeric_limits<std::int64_t>::max(), 200).data.empty());

  // Together with the five from above 210 bills are open, so the requested 1,000 is cut to the cap
  // of 200.
  for (int i = 0; i < 205; ++i) add_sale("X-" + std::to_string(i), 1'000, 0, true);
  EXPECT_EQ(list("piutang", "belum", "", 1, 1000).data.size(), 200u);

  std::int64_t id = add_payable("FAK/77", 9'000, 0, 0);
  EXPECT_EQ(ids(list("hutang", "belum", "fak/7")), Ids{std::to_string(id)});
  EXPECT_EQ(ids(list("hutang", "belum", "sumber")), Ids{std::to_string(id)});
  // The same search text would find sales, but a payable list never looks among them.
  EXPECT_TRUE(list("hutang", "belum", "INV").data.empty());
}

TEST_F(Bills, OnlyAnActiveAdminReadsBillsOfAKnownKind) {
  add_sale("INV-1", 1'000, 0, true);
  TagihanRequest req{"piutang", "", std::nullopt, 1, 20};
  EXPECT_EQ(list_bills(db_, test::kPurchaseKasir, req).error(), "Aksi ini hanya untuk Admin");
  // An id without a user gets the same refusal as a cashier.
  EXPECT_EQ(list_bills(db_, 0, req).error(), "Aksi ini hanya untuk Admin");
  // Kinds are compared with their letter case, so a capital makes this one unknown.
  req.jenis = "Piutang";
  EXPECT_EQ(list_bills(db_, test::kPurchaseAdmin, req).error(), "Jenis tidak dikenal");
  EXPECT_EQ(list_bill_payments(db_, test::kPurchaseKasir, "piutang", "INV-1").error(), "Aksi ini hanya untuk Admin");
  EXPECT_EQ(list_bill_payments(db_, test::kPurchaseAdmin, "kredit", "INV-1").error(), "Jenis tidak dikenal");
  EXPECT_EQ(list_bill_payments(db_, test::kPurchaseAdmin, "piutang", "INV-9").error(),
            "Tagihan tidak ditemukan (mungkin sudah di-void atau bukan kredit)");
}

TEST_F(Bills, TheHistoryListsEveryPaymentNewestDateFirstThenLatestRecorded) {
  add_sale("INV-1", 100'000, 0, true);
  pay_row("piutang", "INV-1", 1'000, "aktif", "2024-06-01");
  pay_row("piutang", "INV-1", 2'000, "aktif", "2024-06-03");
  pay_row("piutang", "INV-1", 3'000, "aktif", "2024-06-01");
  // The amount picks out the first payment. No user has id 77, so the name in its history row
  // comes back as null.
  db_.query("UPDATE pembayaran_kredit SET status = 'batal', batal_reason = 'salah', id_user = 77 WHERE jumlah = 1000")
      .run();
  auto detail = list_bill_payments(db_, test::kPurchaseAdmin, "piutang", "INV-1").value();
  // The cancelled 1,000 is still listed but not summed: 2,000 + 3,000 = 5,000. Row 2 leads by its
  // date, then row 3 comes before row 1 because it was recorded later on the same date.
  EXPECT_EQ(detail.header.dibayar, 5'000);
  Json cicilan = to_json(detail)["cicilan"];
  ASSERT_EQ(cicilan.size(), 3u);
  EXPECT_EQ(cicilan[0]["jumlah"], 2'000);
  EXPECT_EQ(cicilan[1]["jumlah"], 3'000);
  EXPECT_EQ(cicilan[1]["nama_user"], "User 1");
  EXPECT_EQ(cicilan[2].dump(), R"({"id":1,"jumlah":1000,"tanggal":"2024-06-01","catatan":null,"nama_user":null,)"
                               R"("status":"batal","batal_reason":"salah"})");
}

}  // namespace
}  // namespace orven::db
