#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "db/kredit.h"
#include "db/kredit/credit_fixture.h"
#include "db/pembelian.h"
#include "db/transaksi.h"

namespace orven::db {
namespace {

constexpr std::string_view kNoBill = "Tagihan tidak ditemukan (mungkin sudah di-void atau bukan kredit)";

class PaidLater : public test::CreditTest {
 protected:
  // The purchase's row of the purchase list, which its detail dialog shows too.
  PembelianRow list_row(std::int64_t id) {
    PembelianListRequest r;
    r.limit = 100;
    r.date_start = "2000-01-01";
    r.date_end = "2100-12-31";
    r.sort_dir = "desc";
    PembelianPage page = get_purchase_page(db_, r).value();
    for (const PembelianRow& row : page.data) {
      if (row.id_pembelian == id) return row;
    }
    ADD_FAILURE() << "purchase " << id << " not listed";
    return {};
  }
  // The remainder of the payable in the bill list (every status), nullopt when it is not listed.
  std::optional<std::int64_t> listed_bill(const std::string& id_ref) {
    TagihanPage page = list_bills(db_, test::kPurchaseAdmin, {"hutang", "", "semua", 1, 200}).value();
    for (const TagihanRow& row : page.data) {
      if (row.id_ref == id_ref) return row.sisa;
    }
    return std::nullopt;
  }
  // The remainder in the payable's own detail, or the refusal when there is no payable.
  std::string bill_detail(const std::string& id_ref) {
    auto d = list_bill_payments(db_, test::kPurchaseAdmin, "hutang", id_ref);
    return d ? std::to_string(d->header.sisa) : d.error();
  }
};

// One purchase of 1,250,000 less 20,000 discount, so 1,230,000 due, through
// the life a payable has. The purchase's remainder counts what was paid at
// posting and every active payment since; the payable shows the same figure
// while it exists.
TEST_F(PaidLater, ThePurchaseRemainderIsThePayables) {
  struct Case {
    const char* name;
    std::int64_t bayar;                   // paid at posting
    std::vector<std::int64_t> payments;   // paid through the payable, in order
    bool cancel_last;                     // the last payment is cancelled
    bool voided;                          // then the purchase is voided
    std::int64_t sisa;                    // the purchase list's remainder
    std::optional<std::int64_t> payable;  // the payable's, when there is one
  };
  const Case cases[] = {
      {"paid at posting only", 500'000, {}, false, false, 730'000, 730'000},
      {"part paid later", 500'000, {300'000}, false, false, 430'000, 430'000},
      {"paid in full later", 500'000, {300'000, 430'000}, false, false, 0, 0},
      {"full debt paid in full later", 0, {1'230'000}, false, false, 0, 0},
      {"a payment then cancelled", 500'000, {300'000, 100'000}, true, false, 430'000, 430'000},
      {"the only payment cancelled, then voided", 500'000, {730'000}, true, true, 730'000, std::nullopt},
      {"paid in full at posting", 1'230'000, {}, false, false, 0, std::nullopt},
      {"paid over at posting", 1'300'000, {}, false, false, -70'000, std::nullopt},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::int64_t id = add_payable("F-" + std::to_string(++n), 1'250'000, 20'000, c.bayar);
    std::string ref = std::to_string(id);
    // A receivable's payment under the same reference is no payment of the purchase.
    db_.query(
           "INSERT INTO pembayaran_kredit (jenis, id_ref, jumlah, tanggal, id_user, status) "
           "VALUES ('piutang', ?1, 99, '2024-06-01', 1, 'aktif')")
        .bind_all(ref)
        .run();
    std::int64_t last = 0;
    for (std::int64_t jumlah : c.payments) last = pay("hutang", ref, jumlah).value();
    if (c.cancel_last) {
      Status cancelled = cancel_bill_payment(db_, test::kPurchaseAdmin, last, "salah transfer");
      ASSERT_TRUE(cancelled) << cancelled.error();
    }
    if (c.voided) {
      auto voided = void_purchase(db_, test::kPurchaseAdmin, id, "barang dikembalikan");
      ASSERT_TRUE(voided) << voided.error();
    }

    PembelianRow row = list_row(id);
    EXPECT_EQ(row.sisa, c.sisa);
    EXPECT_EQ(row.bayar, c.bayar);  // still what was paid at posting
    EXPECT_EQ(row.status, c.voided ? "void" : "selesai");
    EXPECT_EQ(listed_bill(ref), c.payable);
    EXPECT_EQ(bill_detail(ref), c.payable ? std::to_string(*c.payable) : std::string(kNoBill));
  }
}

}  // namespace
}  // namespace orven::db
