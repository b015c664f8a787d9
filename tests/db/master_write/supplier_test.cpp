/*
 * Drives the supplier create, update and delete calls through the fixture's database and compares
 * their exact refusal texts, the stored columns and the audit rows. Name, address and phone are
 * each normalised by a different rule, and a blank address or phone becomes NULL. The supplier
 * table starts empty, so row counts and new ids follow from what a test itself inserts.
 */
#include <gtest/gtest.h>

#include "db/master_data.h"
#include "db/master_fixture.h"
#include "db/supplier.h"

namespace orven::db {
namespace {

using test::kAdmin;

class Supplier : public test::MasterTest {
 protected:
  // Returns 0 after recording a failure, so one refused create does not stop the rest of the test.
  std::int64_t create(SupplierInput input) {
    auto r = create_supplier(db_, kAdmin, input);
    EXPECT_TRUE(r) << r.error();
    return r ? *r : 0;
  }
  // The column name is joined into the SQL, so only literals may be passed.
  std::string stored(const char* column, std::int64_t id) {
    return text(std::string("SELECT ") + column + " FROM supplier WHERE id_supplier = ?1", id).value_or("<null>");
  }
};

TEST_F(Supplier, CreateNormalisesEveryFieldAndStoresBlankOnesAsNull) {
  // Inner runs of spaces collapse in the name but stay in the address, which is only trimmed at
  // its ends. The phone loses its spaces and hyphens and keeps the leading plus.
  std::int64_t id = create({"  Budi   Jaya ", "  Jl. Pasar  Baru 5\n ", " +62 812-3456-789 "});
  EXPECT_EQ(stored("nama", id), "Budi Jaya");
  EXPECT_EQ(stored("alamat", id), "Jl. Pasar  Baru 5");
  EXPECT_EQ(stored("telepon", id), "+628123456789");
  std::int64_t bare = create({"Sari Rasa", "   ", ""});
  EXPECT_EQ(stored("alamat", bare), "<null>");
  EXPECT_EQ(stored("telepon", bare), "<null>");
  EXPECT_EQ(audit_rows().front(),
            (test::AuditRow{kAdmin, "supplier.create", "supplier", std::to_string(id), R"({"nama":"Budi Jaya"})"}));
}

TEST_F(Supplier, RefusalsComeInOrder) {
  create({"Budi Jaya", std::nullopt, std::nullopt});
  struct Case {
    std::int64_t actor;
    SupplierInput input;
    const char* message;
  };
  const std::string long_address(256, 'a');
  // Each case mends the fault answered just before it and leaves later ones in place, so the order
  // is role, name, address, phone characters, phone length, duplicate. Unlike for units, the
  // duplicate check comes last: "budi jaya" already clashes in the address and phone cases. Actor
  // 0 gets the same refusal as the cashier.
  const std::vector<Case> cases = {
      {test::kKasir, {"X", long_address, "x"}, "Aksi ini hanya untuk Admin"},
      {0, {"X", long_address, "x"}, "Aksi ini hanya untuk Admin"},
      {kAdmin, {"  ", long_address, "x"}, "Nama supplier wajib diisi"},
      {kAdmin, {std::string(101, 'n'), long_address, "x"}, "Nama supplier maksimal 100 karakter"},
      {kAdmin, {"budi jaya", long_address, "x"}, "Alamat maksimal 255 karakter"},
      {kAdmin, {"budi jaya", "ok", "x"}, "Nomor telepon hanya boleh berisi angka (boleh diawali +)"},
      {kAdmin, {"budi jaya", "ok", "12345"}, "Nomor telepon harus 6–16 digit"},
      {kAdmin, {"  budi   JAYA ", "ok", "123456"}, "Supplier \"budi JAYA\" sudah ada"},
  };
  for (const Case& c : cases) EXPECT_EQ(create_supplier(db_, c.actor, c.input).error(), c.message);
  EXPECT_EQ(count("SELECT COUNT(*) FROM supplier"), 1);
}

TEST_F(Supplier, UpdateKeepsOrRecasesItsOwnNameAndChecksTheIdFirst) {
  std::int64_t id = create({"Budi Jaya", "Lama", "0811111111"});
  std::int64_t other = create({"Sari Rasa", std::nullopt, std::nullopt});
  // A blank name and a bad phone go along with the unknown id, yet the id is what gets answered.
  EXPECT_EQ(update_supplier(db_, kAdmin, 999, {"", std::nullopt, "x"}).error(), "Supplier tidak ditemukan");
  EXPECT_EQ(update_supplier(db_, kAdmin, other, {"BUDI JAYA", std::nullopt, std::nullopt}).error(),
            "Supplier \"BUDI JAYA\" sudah ada");
  // The row itself is left out of the duplicate check, so a change of case alone is accepted.
  ASSERT_TRUE(update_supplier(db_, kAdmin, id, {"BUDI JAYA", std::nullopt, std::nullopt}));
  EXPECT_EQ(stored("nama", id), "BUDI JAYA");
  EXPECT_EQ(stored("alamat", id), "<null>");  // the edit replaces every field
  EXPECT_EQ(audit_rows().back(), (test::AuditRow{kAdmin, "supplier.update", "supplier", std::to_string(id),
                                                 R"({"dari":"Budi Jaya","ke":"BUDI JAYA"})"}));
}

TEST_F(Supplier, DeleteIsRefusedWhileAnyPurchaseNamesItAndAnIdIsNeverReused) {
  std::int64_t id = create({"Budi Jaya", std::nullopt, std::nullopt});
  add_purchase(id);  // a voided purchase still counts: every status does
  EXPECT_EQ(delete_supplier(db_, kAdmin, id).error(),
            "Supplier \"Budi Jaya\" sudah punya 1 transaksi pembelian, sehingga tidak bisa dihapus.");
  // With the purchase gone, nothing else blocks the delete.
  db_.exec("DELETE FROM pembelian");
  ASSERT_TRUE(delete_supplier(db_, kAdmin, id));
  EXPECT_EQ(audit_rows().back(),
            (test::AuditRow{kAdmin, "supplier.delete", "supplier", std::to_string(id), R"({"nama":"Budi Jaya"})"}));
  EXPECT_EQ(delete_supplier(db_, kAdmin, id).error(), "Supplier tidak ditemukan");
  // The deleted row held the largest id, and a plain SQLite rowid would hand that number out
  // again. Getting id + 1 means old audit rows cannot come to point at a new supplier.
  EXPECT_EQ(create({"Budi Jaya", std::nullopt, std::nullopt}), id + 1);
}

TEST_F(Supplier, ARowWithoutANameIsNamedEmptyInRefusalsAndAuditRows) {
  // Inserted by SQL because create_supplier refuses a blank name. The NULL must read as an empty
  // string in messages and in the audit detail.
  db_.exec("INSERT INTO supplier (id_supplier, nama) VALUES (50, NULL)");
  add_purchase(50);
  add_purchase(50);
  EXPECT_EQ(delete_supplier(db_, kAdmin, 50).error(),
            "Supplier \"\" sudah punya 2 transaksi pembelian, sehingga tidak bisa dihapus.");
  ASSERT_TRUE(update_supplier(db_, kAdmin, 50, {"Tanpa Nama", std::nullopt, std::nullopt}));
  EXPECT_EQ(audit_rows().back().detail, R"({"dari":"","ke":"Tanpa Nama"})");
}

}  // namespace
}  // namespace orven::db
