/*
 * Checks what list_return_candidates offers for a sale: the lines that can be returned, the
 * quantity and refund left on them, and when it refuses. Sales and returns are posted through the
 * shared fixture, and the answer is compared as JSON, so field names and values are covered too.
 * The same sale is asked about before a return, after it and after its cancellation, as the
 * figures must follow the active returns.
 */
#include <gtest/gtest.h>

#include <string>

#include "db/retur/retur_fixture.h"

namespace orven::db {
namespace {

using test::kSaleAdmin;
using test::kSaleKasir;

class KandidatRetur : public test::SaleChangeTest {
 public:
  KandidatRetur() {
    apel_ = product("P-A", "Apel", 60, {{1, 1, 1'000, 1'500}, {2, 12, 12'000, 15'000}});
    beras_ = product("P-B", "Beras", 10, {{1, 1, 6'000, 10'000}});
  }
  // On a refusal the test is marked as failed and a null Json comes back, so the caller runs on
  // without reading an empty result.
  Json candidates(const std::string& id, std::int64_t actor = kSaleAdmin) {
    auto r = list_return_candidates(db_, actor, id);
    if (!r) {
      ADD_FAILURE() << r.error();
      return Json();
    }
    return to_json(*r);
  }
  // "answered" matches none of the expected messages, so a call that wrongly succeeds fails the
  // comparison.
  std::string refusal(const std::string& id, std::int64_t actor = kSaleAdmin) {
    auto r = list_return_candidates(db_, actor, id);
    return r ? "answered" : r.error();
  }
  std::int64_t apel_ = 0, beras_ = 0;
};

// One candidate per product and unit of the regular lines, in the order of
// their first line, each at its average net price and with what active returns left.
TEST_F(KandidatRetur, OneCandidatePerProductAndUnitWithWhatIsLeft) {
  std::int64_t ani = member("Ani");
  // Apel in pieces appears on two lines, 2 x 5,000 + 1 x 4,000 = 14,000 for 3, an average of 4,666
  // rounded down. With the pack at 15,000 the sale totals 29,000; the bonus line gives no
  // candidate.
  std::string sale = posted(this->sale(
      {line(apel_, 1, 5'000, 2), line(beras_, 1, 0, 1, true), line(apel_, 2, 15'000, 1), line(apel_, 1, 4'000, 1)},
      ani));
  std::string created_at = rows("SELECT created_at FROM penjualan")[0];
  Json expected = {{"id_penjualan", sale},
                   {"created_at", created_at},
                   {"total_harga", 29'000},
                   {"sudah_direfund", 0},
                   {"nama_member", "Ani"},
                   {"baris",
                    {{{"id_produk", apel_},
                      {"id_satuan", 1},
                      {"kode_produk", "P-A"},
                      {"nama_produk", "Apel"},
                      {"nama_satuan", "PCS"},
                      {"harga_jual", 4'666},
                      {"terjual", 3},
                      {"sudah_diretur", 0},
                      {"sisa", 3},
                      {"sisa_refund", 14'000}},
                     {{"id_produk", apel_},
                      {"id_satuan", 2},
                      {"kode_produk", "P-A"},
                      {"nama_produk", "Apel"},
                      {"nama_satuan", "SATUAN-2"},
                      {"harga_jual", 15'000},
                      {"terjual", 1},
                      {"sudah_diretur", 0},
                      {"sisa", 1},
                      {"sisa_refund", 15'000}}}}};
  EXPECT_EQ(candidates(" " + sale + "\n"), expected);

  ReturResult two = returned(retur(sale, {{apel_, 1, 2}, {apel_, 2, 1}}));
  Json after = candidates(sale);
  // 2 x 4,666 + 15,000 = 24,332.
  EXPECT_EQ(after["sudah_direfund"], 24'332);
  EXPECT_EQ(after["baris"][0]["sudah_diretur"], 2);
  EXPECT_EQ(after["baris"][0]["sisa"], 1);
  // The last piece refunds what the two at their average left of 14,000.
  EXPECT_EQ(after["baris"][0]["sisa_refund"], 4'668);
  // A group returned in full stays, with nothing left.
  EXPECT_EQ(after["baris"][1]["sudah_diretur"], 1);
  EXPECT_EQ(after["baris"][1]["sisa"], 0);
  EXPECT_EQ(after["baris"][1]["sisa_refund"], 0);

  ASSERT_TRUE(cancel_return(db_, kSaleAdmin, two.id_retur, "batal"));
  // The whole first answer must come back, not just the quantities.
  EXPECT_EQ(candidates(sale), expected);

  // The member row gone: no name.
  db_.exec("PRAGMA foreign_keys = OFF; DELETE FROM member; PRAGMA foreign_keys = ON");
  // Foreign keys are off during the delete because the sale still refers to the member. The sale
  // stays readable, with null for the name.
  EXPECT_TRUE(candidates(sale)["nama_member"].is_null());
}

TEST_F(KandidatRetur, RefusalsAndEmptyAnswers) {
  std::string bonus_only = posted(this->sale({line(beras_, 1, 0, 1, true)}));
  // A sale without regular lines is answered with an empty list, not refused.
  EXPECT_EQ(candidates(bonus_only)["baris"], Json::array());
  EXPECT_TRUE(candidates(bonus_only)["nama_member"].is_null());

  // The sale does not exist either, so the Admin check must come before the lookup.
  EXPECT_EQ(refusal("INV-X", kSaleKasir), "Aksi ini hanya untuk Admin");
  EXPECT_EQ(refusal("INV-X", 99), "Aksi ini hanya untuk Admin");
  EXPECT_EQ(refusal(" INV-X "), "Transaksi INV-X tidak ditemukan");
  // A blank id is trimmed to nothing and looked up as such, hence the two spaces in the message.
  EXPECT_EQ(refusal("   "), "Transaksi  tidak ditemukan");

  std::string sale = posted(this->sale({line(apel_, 1, 1'500, 2)}));
  ReturResult r = returned(retur(sale, {{apel_, 1, 1}}));
  ASSERT_TRUE(cancel_return(db_, kSaleAdmin, r.id_retur, "batal"));
  db_.query("UPDATE penjualan SET status = 'void' WHERE id_penjualan = ?1").bind_all(sale).run();
  // The cancelled return left both pieces returnable, so the status alone causes the refusal.
  EXPECT_EQ(refusal(sale), "Transaksi ini sudah di-void, tidak dapat diretur");
}

}  // namespace
}  // namespace orven::db
