/*
 * Runs the create, update and delete calls for units against the fixture's database, then reads
 * data_satuan and the audit rows back through SQL, so a right answer with a wrong write is caught
 * too. The tests rely on the fixture starting with one row: id 1, PCS, at position 1. Refusals are
 * compared by their exact text, and inputs with several faults show which check answers first. The
 * last test creates rows inside a transaction that the caller opened.
 */
#include <gtest/gtest.h>

#include "db/master_fixture.h"
#include "db/satuan.h"

namespace orven::db {
namespace {

using test::kAdmin;

class Satuan : public test::MasterTest {
 protected:
  // Gives the new id, or 0 after a refusal, so the test carries on without reading a value that is
  // not there. The streamed r.error() is evaluated only when the expectation fails.
  std::int64_t create(std::string nama, std::optional<std::int64_t> urutan = std::nullopt) {
    auto r = create_satuan(db_, kAdmin, {std::move(nama), urutan});
    EXPECT_TRUE(r) << r.error();
    return r ? *r : 0;
  }
  // A column name cannot be a bound parameter, so it is joined into the SQL; pass literals only.
  // The cast lets the integer urutan come back as text like the name.
  std::string stored(const char* column, std::int64_t id) {
    return text(std::string("SELECT CAST(") + column + " AS TEXT) FROM data_satuan WHERE id_satuan = ?1", id)
        .value_or("<null>");
  }
};

TEST_F(Satuan, CreateNormalisesTheNameAndRefusesItsCaseVariant) {
  std::int64_t id = create(" box   besar ");
  EXPECT_EQ(stored("nama_satuan", id), "box besar");
  EXPECT_EQ(stored("urutan", id), "2");  // after the built-in PCS at 1
  // The refusal quotes the name as typed, "Box Besar", not the stored "box besar".
  EXPECT_EQ(create_satuan(db_, kAdmin, {"Box Besar", std::nullopt}).error(), "Satuan \"Box Besar\" sudah ada");
  EXPECT_EQ(create_satuan(db_, kAdmin, {"pcs", std::nullopt}).error(), "Satuan \"pcs\" sudah ada");
  // Comparing the full list also proves that the two refused creates left no audit row.
  EXPECT_EQ(audit_rows(), (std::vector<test::AuditRow>{{kAdmin, "satuan.create", "data_satuan", std::to_string(id),
                                                        R"({"nama":"box besar"})"}}));
}

TEST_F(Satuan, RefusalsComeInOrder) {
  struct Case {
    std::int64_t actor;
    SatuanInput input;
    const char* message;
  };
  // All but the first and last inputs break a later rule as well, which fixes the order: role,
  // blank name, length, duplicate, range. "PCS" with -5, for instance, must answer the duplicate,
  // not the range.
  const std::vector<Case> cases = {
      {test::kKasir, {"KG", 1}, "Aksi ini hanya untuk Admin"},
      {kAdmin, {"\u00A0", -5}, "Nama satuan wajib diisi"},
      {kAdmin, {std::string(31, 'L'), -5}, "Nama satuan maksimal 30 karakter"},
      {kAdmin, {"PCS", -5}, "Satuan \"PCS\" sudah ada"},
      {kAdmin, {"KG", 10000}, "Urutan harus antara 0 dan 9999"},
  };
  for (const Case& c : cases) EXPECT_EQ(create_satuan(db_, c.actor, c.input).error(), c.message);
  // The one row left is the built-in PCS.
  EXPECT_EQ(count("SELECT COUNT(*) FROM data_satuan"), 1);
  EXPECT_TRUE(audit_rows().empty());
  // Thirty characters is the longest name accepted. This create comes last because it adds a row
  // and would upset the counts above.
  EXPECT_EQ(stored("nama_satuan", create(std::string(30, 'L'))), std::string(30, 'L'));
}

TEST_F(Satuan, PositionsFollowTheLargestOrStartAtOne) {
  // Raw SQL is needed to empty the table, as delete_satuan refuses the built-in unit.
  db_.exec("DELETE FROM data_satuan WHERE id_satuan = 1");
  EXPECT_EQ(stored("urutan", create("KG")), "1");
  create("LUSIN", 7);
  EXPECT_EQ(stored("urutan", create("BOX")), "8");
  create("DUS", 9999);
  // A computed position is not held to the 0 to 9999 range of a typed one: 9999 + 1 is stored as
  // 10000.
  EXPECT_EQ(stored("urutan", create("PAK")), "10000");
  // An explicit 0 is a real position and is not taken for a missing one.
  EXPECT_EQ(stored("urutan", create("ONS", 0)), "0");
}

TEST_F(Satuan, TheBuiltInUnitCanBeRenamedButNeverDeleted) {
  ASSERT_TRUE(update_satuan(db_, kAdmin, 1, {"Pieces", 3}));
  EXPECT_EQ(stored("nama_satuan", 1), "Pieces");
  EXPECT_EQ(stored("urutan", 1), "3");
  // On update a missing position keeps the stored 3; on create it would mean the next free one.
  ASSERT_TRUE(update_satuan(db_, kAdmin, 1, {"PIECES", std::nullopt}));  // own name in other case
  EXPECT_EQ(stored("urutan", 1), "3");
  ASSERT_TRUE(update_satuan(db_, kAdmin, 1, {"PIECES", std::nullopt}));  // nothing changes, still audited
  EXPECT_EQ(delete_satuan(db_, kAdmin, 1).error(),
            "Satuan \"PIECES\" adalah satuan bawaan sistem dan tidak bisa dihapus");
  auto rows = audit_rows();
  // Three accepted updates, and nothing for the refused delete.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (test::AuditRow{kAdmin, "satuan.update", "data_satuan", "1", R"({"dari":"PCS","ke":"Pieces"})"}));
  EXPECT_EQ(rows[2].detail, R"({"dari":"PIECES","ke":"PIECES"})");
}

TEST_F(Satuan, UpdateAndDeleteOfAMissingIdAnswerNotFoundAfterTheAdminCheck) {
  // The blank name and -1 are faults too, so this answer shows that the id is looked up before the
  // input is checked.
  EXPECT_EQ(update_satuan(db_, kAdmin, 404, {"", -1}).error(), "Satuan tidak ditemukan");
  EXPECT_EQ(delete_satuan(db_, kAdmin, 404).error(), "Satuan tidak ditemukan");
  EXPECT_EQ(delete_satuan(db_, test::kInactiveAdmin, 404).error(), "Aksi ini hanya untuk Admin");
}

TEST_F(Satuan, DeleteIsRefusedWithEveryNonZeroUsageInOrder) {
  // Usages are added in mixed order, so the order in the message cannot come from the inserts.
  // Kinds with a count of zero are left out until the sale and purchase lines exist.
  std::int64_t id = create("KG");
  add_promo_bonus(id);
  add_product_unit(id);
  add_promo_rule(id);
  add_product_unit(id);
  add_product_unit(id);
  add_promo_rule(id);
  EXPECT_EQ(delete_satuan(db_, kAdmin, id).error(),
            "Satuan \"KG\" masih dipakai (3 produk, 2 aturan promo, 1 bonus promo), sehingga tidak bisa dihapus.");
  add_sale_line(id);
  add_purchase_line(id);
  EXPECT_EQ(delete_satuan(db_, kAdmin, id).error(),
            "Satuan \"KG\" masih dipakai (3 produk, 1 baris penjualan, 1 baris pembelian, 2 aturan promo, 1 bonus "
            "promo), sehingga tidak bisa dihapus.");
  EXPECT_EQ(count("SELECT COUNT(*) FROM data_satuan"), 2);
}

TEST_F(Satuan, AUnitNamedOnlyByStockAndPriceHistoryIsDeleted) {
  std::int64_t id = create("KG");
  // A stok_masuk row naming the unit is not among the usages that block a delete.
  db_.query("INSERT INTO stok_masuk (id_produk, id_satuan, qty, tanggal) VALUES (1, ?1, 1, '2026-01-01')")
      .bind_all(id)
      .run();
  ASSERT_TRUE(delete_satuan(db_, kAdmin, id));
  EXPECT_EQ(audit_rows().back(),
            (test::AuditRow{kAdmin, "satuan.delete", "data_satuan", std::to_string(id), R"({"nama":"KG"})"}));
}

}  // namespace
}  // namespace orven::db

namespace orven::db {
namespace {

using ImportStyle = test::MasterTest;

TEST_F(ImportStyle, InsideTheCallersTransactionAFailedRowAnswersItsTextAndTheOtherRowsCommit) {
  // RAISE(ABORT) undoes the failing statement but leaves the open transaction alive, which is what
  // lets the later row commit. A TEMP trigger exists only on the connection that made it, so it
  // has to be created through db_.
  db_.exec(
      "CREATE TEMP TRIGGER rusak BEFORE INSERT ON data_satuan WHEN NEW.nama_satuan = 'RUSAK' "
      "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
  Transaction tx(db_);
  ASSERT_TRUE(create_satuan(db_, test::kAdmin, {"KG", std::nullopt}));
  auto failed = create_satuan(db_, test::kAdmin, {"RUSAK", std::nullopt});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "database or disk is full");
  ASSERT_TRUE(create_satuan(db_, test::kAdmin, {"LUSIN", std::nullopt}));
  tx.commit();
  // PCS, KG and LUSIN; the two audit rows belong to KG and LUSIN.
  EXPECT_EQ(count("SELECT COUNT(*) FROM data_satuan"), 3);
  EXPECT_EQ(audit_rows().size(), 2u);
}

}  // namespace
}  // namespace orven::db
