/*
 * Checks what editing a product may change, what it must leave alone and which edits are refused.
 * The cases create a product, read it back with detail(), turn that into a form request with
 * as_input(), alter some fields and send it through update(). Accepted edits are judged by the
 * stored rows and the price audits. Refused ones are judged by the exact message and, in several
 * cases, by written() being the same before and after. A snapshot must therefore be taken after
 * the setup and before the first update.
 */
#include <gtest/gtest.h>

#include "db/produk.h"
#include "db/produk/produk_fixture.h"
#include "test_support/fifo_state.h"

namespace orven::db {
namespace {

using test::kBox;
using test::kPak;
using test::kPcs;
using test::product;
using test::unit;

class ProdukUpdate : public test::ProdukTest {
 protected:
  // Gula: PCS (1) and BOX (12), 30 PCS of opening stock.
  std::int64_t gula() {
    ProdukInput input =
        product("GLA-1", "Gula", {unit(kPcs, 1, 1'000, 1'500, "899-1"), unit(kBox, 12, 11'500, 17'000)});
    input.stok_awal = 30;
    input.stok_awal_id_satuan = kPcs;
    return create(input);
  }

  Status update(std::int64_t id, const ProdukInput& input) { return update_product(db_, test::kAdmin, id, input); }

  // Puts the stock, the receipts and the layers into one comparable row. Only the stock is limited
  // to id; receipts and layers are read for the whole database, so the cases using this create a
  // single product.
  std::vector<std::string> stock_state(std::int64_t id) {
    return rows("SELECT (SELECT stok_dasar FROM data_produk WHERE id_produk = " + std::to_string(id) +
                "), (SELECT group_concat(qty) FROM (SELECT qty FROM stok_masuk ORDER BY id)), (SELECT "
                "group_concat(jumlah_sisa || ':' || nilai_sisa) "
                "FROM stok_batch_fifo)");
  }

  std::int64_t price_audits() {
    return count("SELECT (SELECT COUNT(*) FROM audit_harga_beli) + (SELECT COUNT(*) FROM audit_harga_jual)");
  }
};

TEST_F(ProdukUpdate, AnUnchangedResendWritesNoPriceAuditAndKeepsStockAndLayers) {
  std::int64_t id = gula();
  auto stock = stock_state(id);
  // Taken after the creation, so that price rows written by creating the product do not count
  // against the edit.
  std::int64_t audits = price_audits();
  ProdukDetail before = detail(id);
  ASSERT_TRUE(update(id, as_input(before)));
  EXPECT_EQ(price_audits(), audits);
  EXPECT_EQ(stock_state(id), stock);
  ProdukDetail after = detail(id);
  ASSERT_EQ(after.satuan.size(), 2u);
  // Equal ids show that the unit rows were updated in place rather than deleted and inserted
  // again.
  EXPECT_EQ(after.satuan[0].id, before.satuan[0].id);
  EXPECT_EQ(after.satuan[1].id, before.satuan[1].id);
  EXPECT_EQ(audit_rows().back(),
            (test::AuditRow{test::kAdmin, "produk.update", "data_produk", std::to_string(id),
                            R"({"kode_lama":"GLA-1","kode":"GLA-1","nama_lama":"Gula","nama":"Gula","satuan":2})"}));
}

TEST_F(ProdukUpdate, RecordsEachChangedPriceUnderTheUnitAfterTheEdit) {
  std::int64_t id = gula();
  // Clears the rows from the creation, so the lists below hold only what the edit wrote.
  db_.exec("DELETE FROM audit_harga_beli; DELETE FROM audit_harga_jual");
  ProdukInput input = as_input(detail(id));
  input.kode_produk = "GLA-2";
  input.satuan[0].harga_jual = 1'600;  // selling price only
  input.satuan[1].id_satuan = kPak;    // a unit not in use may be replaced
  input.satuan[1].harga_beli = 12'000;
  // BOX is free for this new row because the second row gives it up to PAK in the same request.
  input.satuan.push_back(unit(kBox, 24, 0, 30'000));  // a new row: old prices 0
  ASSERT_TRUE(update(id, input));
  // The second row is logged under PAK (3), its unit after the edit, with the new code GLA-2 as
  // reference. PCS kept its buying price, and the new BOX row goes from 0 to 0, so neither
  // appears.
  EXPECT_EQ(rows("SELECT id_satuan, harga_lama, harga_baru, sumber, no_referensi FROM audit_harga_beli"),
            (std::vector<std::string>{"3|11500|12000|master|GLA-2"}));
  // The PAK row keeps its selling price of 17000 and is missing here. The new BOX row counts as a
  // change from 0 to 30000.
  EXPECT_EQ(rows("SELECT id_satuan, harga_lama, harga_baru, sumber FROM audit_harga_jual ORDER BY id"),
            (std::vector<std::string>{"1|1500|1600|master", "2|0|30000|master"}));
}

TEST_F(ProdukUpdate, GuardsUnitsThatDocumentsUseAndListsTheirUsage) {
  std::int64_t id = gula();
  // BOX: two live sale lines, one line of a voided sale and a promotion bonus.
  add_sale_line_of(id, kBox);
  add_sale_line_of(id, kBox);
  add_sale_line_of(id, kBox, /*voided=*/true);
  // The helper hangs the bonus on a rule for product 999, so this product's usage shows a bonus
  // and no rule.
  add_promo_bonus_of(id, kBox);
  ProdukInput base = as_input(detail(id));
  // Taken once the documents are in place; every refused edit below is compared with it, audit_log
  // included.
  auto before = written();

  ProdukInput removed = base;
  removed.satuan.pop_back();
  ProdukInput replaced = base;
  replaced.satuan[1].id_satuan = kPak;
  replaced.satuan[1].konversi = 10;  // a replaced unit is not tested for its conversion as well
  ProdukInput reconverted = base;
  // Only the conversion differs. The expected message names the sale lines but not the bonus,
  // since promotions do not hold a conversion in place. The voided sale counts like the live ones,
  // which makes 3 lines.
  reconverted.satuan[1].konversi = 10;
  const std::pair<ProdukInput, std::string> cases[] = {
      {removed,
       "Satuan \"BOX\" tidak bisa dihapus dari produk karena sudah dipakai (3 baris penjualan, 1 bonus promo)."},
      {replaced,
       "Satuan \"BOX\" tidak bisa diganti karena sudah dipakai (3 baris penjualan, 1 bonus promo). Tambahkan satuan "
       "baru sebagai gantinya."},
      {reconverted,
       "Konversi satuan \"BOX\" tidak bisa diubah karena sudah dipakai transaksi (3 baris penjualan). Tambahkan satuan "
       "baru bila perlu."},
  };
  for (const auto& [input, message] : cases) {
    auto r = update(id, input);
    ASSERT_FALSE(r) << message;
    EXPECT_EQ(r.error(), message);
    EXPECT_EQ(written(), before);
  }
  // Prices, barcode and discount of a used unit change freely.
  ProdukInput repriced = base;
  repriced.satuan[1].harga_jual = 18'000;
  repriced.satuan[1].kode_produk = "899-BOX";
  repriced.satuan[1].diskon = 5;
  EXPECT_TRUE(update(id, repriced));
}

TEST_F(ProdukUpdate, APromotionRuleBlocksRemovalButNotANewConversion) {
  std::int64_t id = gula();
  add_promo_rule_of(id, kBox);
  // Puts PCS in use by a purchase, so that the last edit of this case is refused for a reason
  // other than the promotion.
  add_purchase_line_of(id, kPcs);
  ProdukInput base = as_input(detail(id));
  ProdukInput removed = base;
  removed.satuan.pop_back();
  auto r = update(id, removed);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Satuan \"BOX\" tidak bisa dihapus dari produk karena sudah dipakai (1 aturan promo).");
  ProdukInput reconverted = base;
  reconverted.satuan[1].konversi = 6;
  EXPECT_TRUE(update(id, reconverted));
  // Read again because the accepted edit has changed the BOX conversion to 6; reusing base would
  // send the old 12 along with the new unit.
  ProdukInput pcs_changed = as_input(detail(id));
  pcs_changed.satuan[0].id_satuan = kPak;
  r = update(id, pcs_changed);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "Satuan \"PCS\" tidak bisa diganti karena sudah dipakai (1 baris pembelian). Tambahkan satuan baru sebagai "
            "gantinya.");
}

TEST_F(ProdukUpdate, RefusesRowIdsOfOtherProductsAndRepeatedRowIds) {
  std::int64_t id = gula();
  std::int64_t other = create(product("LAIN", "Lain", {unit(kPcs, 1)}));
  auto before = written();
  ProdukInput foreign = as_input(detail(id));
  // A row id that exists but belongs to another product gets the same answer as one that does not
  // exist at all.
  foreign.satuan[1].id = detail(other).satuan[0].id;
  ProdukInput repeated = as_input(detail(id));
  repeated.satuan[1].id = repeated.satuan[0].id;
  ProdukInput unknown = as_input(detail(id));
  unknown.satuan[0].id = 9'999;
  const std::pair<ProdukInput, std::string> cases[] = {
      {foreign, "Data satuan tidak sinkron dengan database. Muat ulang halaman lalu coba lagi."},
      {unknown, "Data satuan tidak sinkron dengan database. Muat ulang halaman lalu coba lagi."},
      {repeated, "Baris satuan ganda pada permintaan"},
  };
  for (const auto& [input, message] : cases) {
    auto r = update(id, input);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), message);
  }
  // One comparison after the loop is enough, because none of the three requests may write
  // anything.
  EXPECT_EQ(written(), before);
}

TEST_F(ProdukUpdate, AStoredOddCodeIsKeptInAnyCaseButNotChangedToAnotherOddCode) {
  std::int64_t id = gula();
  // Set by SQL because the command refuses a newly entered code with spaces, as the end of this
  // case shows.
  db_.exec(
      "UPDATE data_produk SET kode_produk = 'KODE LAMA'; UPDATE data_produk_satuan SET kode_produk = 'BAR KODE' "
      "WHERE id_satuan = 1");
  ProdukInput input = as_input(detail(id));
  // Differs from the stored code only in case and outer spaces, so it passes as unchanged. It is
  // still written as typed, trimmed: 'KODE LAMA' becomes 'kode lama'.
  input.kode_produk = " kode lama ";
  input.satuan[0].kode_produk = "bar kode";
  ASSERT_TRUE(update(id, input));
  EXPECT_EQ(rows("SELECT kode_produk FROM data_produk"), (std::vector<std::string>{"kode lama"}));
  input.kode_produk = "KODE BARU";
  auto r = update(id, input);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "Kode produk hanya boleh berisi huruf, angka, strip, garis bawah, titik, atau garis miring (tanpa spasi)");
}

TEST_F(ProdukUpdate, KeepsTheActiveFlagWhenAbsentIgnoresOpeningStockAndNeverChangesStock) {
  std::int64_t id = gula();
  ASSERT_TRUE(set_product_active(db_, test::kAdmin, id, false));
  auto stock = stock_state(id);
  // as_input() does not fill in is_active, so this request says nothing about the flag and the
  // product has to stay inactive.
  ProdukInput input = as_input(detail(id));
  input.stok_awal = 99;
  input.stok_awal_id_satuan = kPcs;
  // BOX becomes the base unit and PCS a pack of 12: the stock keeps its number.
  input.satuan[0].konversi = 12;
  // Swapping the conversions changes what the stock is counted in, yet 30 stays 30: the edit
  // neither converts it nor writes a receipt or touches a layer.
  input.satuan[1].konversi = 1;
  ASSERT_TRUE(update(id, input));
  EXPECT_FALSE(detail(id).is_active);
  EXPECT_EQ(stock_state(id), stock);
  input = as_input(detail(id));
  input.is_active = true;
  ASSERT_TRUE(update(id, input));
  EXPECT_TRUE(detail(id).is_active);
}

TEST_F(ProdukUpdate, ChecksTheAdminAndTheProductFirst) {
  std::int64_t id = gula();
  ProdukInput input = as_input(detail(id));
  // An empty name makes the request invalid as well, so the two messages below show that the role
  // and then the product are checked before the input.
  input.nama_produk = "";
  auto r = update_product(db_, test::kKasir, id, input);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Aksi ini hanya untuk Admin");
  r = update(id + 100, input);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Produk tidak ditemukan");
  input = as_input(detail(id));
  input.satuan[1].kode_produk = "899-1";  // the product's own barcode, now on two rows
  r = update(id, input);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Barcode \"899-1\" dipakai lebih dari satu satuan");
}

TEST_F(ProdukUpdate, ACodeOfAnotherProductIsRefusedButItsOwnBarcodeAsCodeIsNot) {
  std::int64_t id = gula();
  create(product("KOPI", "Kopi", {unit(kPcs, 1, 0, 0, "kopi-bc")}));
  ProdukInput input = as_input(detail(id));
  // Stored as "kopi-bc" and sent in capitals: the clash is found regardless of case, and the
  // message quotes the code as sent.
  input.satuan[1].kode_produk = "KOPI-BC";
  auto r = update(id, input);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Kode/barcode \"KOPI-BC\" sudah dipakai produk \"Kopi\"");
  input = as_input(detail(id));
  input.kode_produk = "899-1";  // the product's own barcode
  EXPECT_TRUE(update(id, input));
}

}  // namespace
}  // namespace orven::db
