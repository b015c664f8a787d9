/*
 * Exercises the full read of one product, its active switch and its deletion, through the calls
 * that the code under test offers. Tests create products through the fixture, add usage, stock or
 * photos, then compare the returned values, the table rows, the audit rows and the files on disk.
 * Deletion gets the most attention because it spans two stores: the database, which can roll back,
 * and the photo folder, which cannot. Refused calls are checked twice, once for the message and
 * once for the data they must leave as it was.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "db/produk.h"
#include "db/produk/produk_fixture.h"
#include "db/stok.h"
#include "db/store/connection.h"
#include "db/store/own_files.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;
using test::kBox;
using test::kPak;
using test::kPcs;
using test::product;
using test::unit;

class ProdukDetailTest : public test::ProdukTest {
 protected:
  fs::path media() const { return get_media_dir(fixture_.app()); }
};

// PAK and BOX share conversion 10, so the expected order also fixes the tie: PAK comes first with
// the lower row id, although BOX has the lower id_satuan.
TEST_F(ProdukDetailTest, ReadsTheProductWithUnitsByConversionAndTheirInUseFlags) {
  ProdukInput input = product(
      "TLR-1", "Telur", {unit(kPcs, 1, 1'800, 2'000), unit(kPak, 10, 17'000, 19'000, "PAK-10"), unit(kBox, 10, 0, 0)});
  input.merk = "Ayam Kampung";
  input.satuan[1].diskon = 2.5;
  std::int64_t id = create(input);
  add_sale_line_of(id, kBox, /*voided=*/true);  // a voided sale still uses the unit
  Json detail_json = to_json(detail(id));
  Json expected = Json::parse(R"({"id_produk":1,"kode_produk":"TLR-1","nama_produk":"Telur","id_kategori":1,
    "nama_kategori":"Sembako","merk":"Ayam Kampung","foto":null,"is_active":true,"stok_dasar":0,"satuan":[
    {"id":1,"id_satuan":1,"nama_satuan":"PCS","kode_produk":null,"harga_beli":1800,"harga_jual":2000,"konversi":1,"diskon":0.0,"dipakai":false},
    {"id":2,"id_satuan":3,"nama_satuan":"PAK","kode_produk":"PAK-10","harga_beli":17000,"harga_jual":19000,"konversi":10,"diskon":2.5,"dipakai":false},
    {"id":3,"id_satuan":2,"nama_satuan":"BOX","kode_produk":null,"harga_beli":0,"harga_jual":0,"konversi":10,"diskon":0.0,"dipakai":true}]})");
  EXPECT_EQ(detail_json.dump(), expected.dump());
}

TEST_F(ProdukDetailTest, MissingCategoryUnitAndNullColumnsReadAsTheirDefaults) {
  std::int64_t id = create(product("X-1", "Produk X", {unit(kPcs, 1)}));
  db_.exec("PRAGMA foreign_keys = OFF");
  db_.exec("DELETE FROM kategori; UPDATE data_produk_satuan SET id_satuan = 77, harga_beli = NULL, konversi = NULL");
  db_.exec("PRAGMA foreign_keys = ON");
  ProdukDetail d = detail(id);
  // The stored category id is kept even though its name can't be found. A null conversion reads as
  // 1, the factor of a base unit, while a null price reads as 0.
  EXPECT_EQ(d.id_kategori, 1);
  EXPECT_EQ(d.nama_kategori, std::nullopt);
  ASSERT_EQ(d.satuan.size(), 1u);
  EXPECT_EQ(d.satuan[0].nama_satuan, "");
  EXPECT_EQ(d.satuan[0].harga_beli, 0);
  EXPECT_EQ(d.satuan[0].konversi, 1);
  db_.exec("DELETE FROM data_produk_satuan");
  EXPECT_TRUE(detail(id).satuan.empty());
  auto missing = load_product_detail(db_, id + 1);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Produk tidak ditemukan");
}

TEST_F(ProdukDetailTest, ActivationWritesItsAuditRowEveryTime) {
  std::int64_t id = create(product("X-1", "Produk X", {unit(kPcs, 1)}));
  ASSERT_TRUE(set_product_active(db_, test::kAdmin, id, false));
  // The product is already inactive here. The repeated call must still succeed and log a second
  // row, which the expected list below shows.
  ASSERT_TRUE(set_product_active(db_, test::kAdmin, id, false));
  EXPECT_FALSE(detail(id).is_active);
  ASSERT_TRUE(set_product_active(db_, test::kAdmin, id, true));
  EXPECT_TRUE(detail(id).is_active);
  std::vector<std::string> actions;
  for (const auto& row : audit_rows()) {
    if (row.aksi != "produk.create") actions.push_back(row.aksi + " " + row.detail);
  }
  EXPECT_EQ(actions,
            (std::vector<std::string>{"produk.nonaktifkan {}", "produk.nonaktifkan {}", "produk.aktifkan {}"}));

  auto r = set_product_active(db_, test::kAdmin, id + 1, true);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Produk tidak ditemukan");
  // The product is active at this point, so the final is_active check would notice if the
  // cashier's refused call had switched it off.
  r = set_product_active(db_, test::kKasir, id, false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Aksi ini hanya untuk Admin");
  EXPECT_TRUE(detail(id).is_active);
}

// The second product, KEEP, gets rows in the same tables, so that a delete reaching beyond its own
// id_produk is noticed.
TEST_F(ProdukDetailTest, DeletingAProductWithOpeningStockAdjustmentsAndAPhotoLeavesNoRowAndNoFile) {
  ProdukInput input = product("X-1", "Produk X", {unit(kPcs, 1, 1'000, 1'500), unit(kBox, 6, 5'800, 8'000)});
  input.stok_awal = 2;
  input.stok_awal_id_satuan = kBox;
  std::int64_t id = create(input);
  ProdukInput other = product("KEEP", "Tetap", {unit(kPcs, 1, 500, 700)});
  other.stok_awal = 3;
  other.stok_awal_id_satuan = kPcs;
  std::int64_t keep = create(other);
  ASSERT_TRUE(adjust_product_stock(db_, test::kAdmin, {keep, "kurang", kPcs, 1, "Dimakan tikus"}));
  // The opening stock is 2 boxes of 6, which is 12 pieces. Taking 5 leaves 7 and adding one box
  // gives 13, so the product has movements in both directions when it is deleted.
  ASSERT_TRUE(adjust_product_stock(db_, test::kAdmin, {id, "kurang", kPcs, 5, "Barang rusak"}));
  ASSERT_TRUE(adjust_product_stock(db_, test::kAdmin, {id, "tambah", kBox, 1, "Temuan gudang"}));
  fs::path source = fixture_.dir().path() / "foto.png";
  std::ofstream(source, std::ios::binary) << "\x89PNG\r\n\x1a\n-rest-of-image";
  auto name = save_product_photo(db_, media(), test::kAdmin, id, read_product_photo(OwnFiles(fixture_.app()), source));
  ASSERT_TRUE(name);
  // Confirms the file is there first; otherwise its absence after the delete would prove nothing.
  ASSERT_TRUE(fs::exists(media() / "produk" / *name));

  ASSERT_TRUE(delete_product(db_, media(), test::kAdmin, id));
  for (const char* table : {"data_produk", "data_produk_satuan", "stok_masuk", "stok_keluar", "stok_batch_fifo",
                            "audit_harga_beli", "audit_harga_jual"}) {
    EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM ") + table + " WHERE id_produk = " + std::to_string(id)), 0)
        << table;
    // KEEP must still have rows in each table. This also shows that the zero above doesn't come
    // from a table that was never filled.
    EXPECT_GT(count(std::string("SELECT COUNT(*) FROM ") + table + " WHERE id_produk = " + std::to_string(keep)), 0)
        << table;
  }
  EXPECT_FALSE(fs::exists(media() / "produk" / *name));
  // The entry carries code and name because the product row is gone and its id can no longer be
  // looked up.
  EXPECT_EQ(audit_rows().back(), (test::AuditRow{test::kAdmin, "produk.delete", "data_produk", std::to_string(id),
                                                 R"({"kode":"X-1","nama":"Produk X"})"}));
}

TEST_F(ProdukDetailTest, DeletionIsRefusedWithTheUsageListAndChangesNothing) {
  std::int64_t id = create(product("X-1", "Produk X", {unit(kPcs, 1), unit(kBox, 12)}));
  add_purchase_line_of(id, kBox);
  add_promo_rule_of(id, kPcs);
  add_promo_rule_of(id, kBox);
  auto before = written();
  auto r = delete_product(db_, media(), test::kAdmin, id);
  ASSERT_FALSE(r);
  // Kinds of use with a count of zero are left out of the message: here there are no sales and no
  // promo bonuses.
  EXPECT_EQ(r.error(),
            "Produk \"Produk X\" sudah dipakai (1 baris pembelian, 2 aturan promo), sehingga tidak bisa dihapus. "
            "Nonaktifkan (Discontinue) agar tidak muncul di kasir.");
  EXPECT_EQ(written(), before);
  // A voided sale blocks deletion as well. The new counts appear in a fixed order, sales first,
  // not in the order the rows were added.
  add_sale_line_of(id, kPcs, /*voided=*/true);
  add_promo_bonus_of(id, kBox);
  r = delete_product(db_, media(), test::kAdmin, id);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "Produk \"Produk X\" sudah dipakai (1 baris penjualan, 1 baris pembelian, 2 aturan promo, 1 bonus promo), "
            "sehingga tidak bisa dihapus. Nonaktifkan (Discontinue) agar tidak muncul di kasir.");
  EXPECT_EQ(count("SELECT COUNT(*) FROM data_produk"), 1);
  // A refusal has to end its transaction too, since SQLite rejects a BEGIN on a connection that
  // already has one open.
  EXPECT_FALSE(db_.in_transaction());
}

TEST_F(ProdukDetailTest, DeletionTakesTheWriteLockBeforeCountingUsage) {
  std::int64_t id = create(product("X-1", "Produk X", {unit(kPcs, 1)}));
  auto statements = traced([&] { ASSERT_TRUE(delete_product(db_, media(), test::kAdmin, id)); });
  ASSERT_FALSE(statements.empty());
  // BEGIN IMMEDIATE takes the write lock at once, so no other connection can add a sale line
  // between the usage count and the delete. A plain BEGIN would wait until the first write, when
  // the count might be out of date.
  EXPECT_EQ(statements.front(), "BEGIN IMMEDIATE");
  EXPECT_EQ(statements.back(), "COMMIT");
}

TEST_F(ProdukDetailTest, DeletionChecksTheAdminThenTheProduct) {
  std::int64_t id = create(product("X-1", "Produk X", {unit(kPcs, 1)}));
  auto r = delete_product(db_, media(), test::kKasir, id);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Aksi ini hanya untuk Admin");
  r = delete_product(db_, media(), test::kAdmin, id + 5);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Produk tidak ditemukan");
  EXPECT_EQ(count("SELECT COUNT(*) FROM data_produk"), 1);
}

TEST_F(ProdukDetailTest, AFailedDeletionRollsBackAndKeepsThePhoto) {
  std::int64_t id = create(product("X-1", "Produk X", {unit(kPcs, 1)}));
  fs::create_directories(media() / "produk");
  std::ofstream(media() / "produk" / "1_1.png") << "x";
  db_.exec("UPDATE data_produk SET foto = '1_1.png'");
  // The trigger makes the delete of the product row fail. The photo must outlive that failure,
  // because a rollback brings back rows but not a removed file.
  db_.exec(
      "CREATE TRIGGER refuse_delete BEFORE DELETE ON data_produk BEGIN SELECT RAISE(ABORT, 'delete refused'); END");
  auto before = written();
  auto r = delete_product(db_, media(), test::kAdmin, id);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "delete refused");
  EXPECT_EQ(written(), before);
  EXPECT_TRUE(fs::exists(media() / "produk" / "1_1.png"));
}

}  // namespace
}  // namespace orven::db
