/*
 * Checks slug building first, then creating, updating and deleting categories against the
 * fixture's database. Accepted writes are judged by the stored columns and by their audit row,
 * refused ones by the exact error text. Most tests seed rows through the create helper, which acts
 * as the admin, so each seeded category also adds an audit row that later counts must include.
 */
#include <gtest/gtest.h>

#include "db/kategori.h"
#include "db/master_fixture.h"

namespace orven::db {
namespace {

using test::kAdmin;

class Kategori : public test::MasterTest {
 protected:
  // A refusal is recorded as a test failure and yields 0, after which the test carries on.
  std::int64_t create(std::string nama, std::optional<std::int64_t> urutan = std::nullopt) {
    auto r = create_kategori(db_, kAdmin, {std::move(nama), urutan});
    EXPECT_TRUE(r) << r.error();
    return r ? *r : 0;
  }
  // A column name cannot be a bound parameter, so it is joined into the SQL; pass literals only.
  // The cast lets the numeric position be compared as text.
  std::string stored(const char* column, std::int64_t id) {
    return text(std::string("SELECT CAST(") + column + " AS TEXT) FROM kategori WHERE id_kategori = ?1", id)
        .value_or("<null>");
  }
};

// Bytes outside ASCII count as separators, and dashes at either end are dropped: "Café" ends in
// such a run and gives "caf". "Éé Ñ" leaves nothing at all, so the fallback "kategori" is used.
TEST(SlugifyKategori, KeepsAsciiLettersAndDigitsWithOneDashForEachOtherRun) {
  const std::pair<const char*, const char*> cases[] = {
      {"Makanan & Minuman", "makanan-minuman"},
      {"100% Halal", "100-halal"},
      {"Café", "caf"},
      {"Éé Ñ", "kategori"},
      {"Snack!!", "snack"},
      {"--Rokok--", "rokok"},
      {"Alat Tulis Kantor", "alat-tulis-kantor"},
      {"A", "a"},
  };
  for (auto [name, slug] : cases) EXPECT_EQ(slugify_kategori(name), slug) << name;
}

TEST_F(Kategori, CreateStoresTheNormalisedNameSlugNextPositionAndAnAuditRow) {
  std::int64_t id = create("  Makanan   &  Minuman ");
  EXPECT_EQ(stored("nama_kategori", id), "Makanan & Minuman");
  EXPECT_EQ(stored("slug", id), "makanan-minuman");
  EXPECT_EQ(stored("urutan", id), "1");
  EXPECT_EQ(audit_rows(), (std::vector<test::AuditRow>{{kAdmin, "kategori.create", "kategori", std::to_string(id),
                                                        R"({"nama":"Makanan & Minuman"})"}}));
  std::int64_t second = create("Rokok", 7);
  EXPECT_EQ(stored("urutan", second), "7");
  // The next position builds on the highest one, not on the number of rows: with 1 and 7 stored
  // the result is 8, not 3.
  EXPECT_EQ(stored("urutan", create("Snack")), "8");
  // An explicit 0 is a real position and is not taken for a missing one.
  EXPECT_EQ(stored("urutan", create("Nol", 0)), "0");
  create("Akhir", 9999);
  // The 9999 limit applies to a position the caller gives. One that is worked out may pass it,
  // here 9999 + 1.
  EXPECT_EQ(stored("urutan", create("Sesudah Akhir")), "10000");
}

TEST_F(Kategori, RefusalsComeInOrderAndChangeNothing) {
  create("Minuman", 3);
  struct Case {
    std::int64_t actor;
    KategoriInput input;
    const char* message;
  };
  // The bad names come with position 99999, which is out of range too, so their messages prove
  // that the name and duplicate checks run before the range check. " MINUMAN " collides with
  // "Minuman" because case is ignored, and the message quotes the trimmed input rather than the
  // stored name.
  const std::vector<Case> cases = {
      {test::kKasir, {"Baru", 1}, "Aksi ini hanya untuk Admin"},
      {test::kInactiveAdmin, {"Baru", 1}, "Aksi ini hanya untuk Admin"},
      {0, {"Baru", 1}, "Aksi ini hanya untuk Admin"},
      {kAdmin, {" \t ", 99999}, "Nama kategori wajib diisi"},
      {kAdmin, {std::string(101, 'x'), 99999}, "Nama kategori maksimal 100 karakter"},
      {kAdmin, {" MINUMAN ", 99999}, "Kategori \"MINUMAN\" sudah ada"},
      {kAdmin, {"Baru", -1}, "Urutan harus antara 0 dan 9999"},
      {kAdmin, {"Baru", 10000}, "Urutan harus antara 0 dan 9999"},
  };
  for (const Case& c : cases) {
    auto r = create_kategori(db_, c.actor, c.input);
    ASSERT_FALSE(r) << c.message;
    EXPECT_EQ(r.error(), c.message);
  }
  // Only the seeded category and its audit row remain.
  EXPECT_EQ(count("SELECT COUNT(*) FROM kategori"), 1);
  EXPECT_EQ(audit_rows().size(), 1u);
  // Exactly 100 characters is still accepted; 101 was refused above.
  EXPECT_TRUE(create_kategori(db_, kAdmin, {std::string(100, 'x'), std::nullopt}));
}

TEST_F(Kategori, UpdateChecksTheIdBeforeTheNameAndKeepsThePositionWhenNoneIsGiven) {
  std::int64_t id = create("Kopi Susu", 5);
  std::int64_t other = create("Teh");
  // The empty name would be refused as well, so this answer shows that the id is looked up first.
  // The next call shows that the actor is checked before the id.
  auto missing = update_kategori(db_, kAdmin, 999, {"", std::nullopt});
  EXPECT_EQ(missing.error(), "Kategori tidak ditemukan");
  EXPECT_EQ(update_kategori(db_, test::kKasir, 999, {"", std::nullopt}).error(), "Aksi ini hanya untuk Admin");
  EXPECT_EQ(update_kategori(db_, kAdmin, other, {"kopi susu", std::nullopt}).error(),
            "Kategori \"kopi susu\" sudah ada");

  // Changing only the case of its own name must work, so the duplicate test has to leave out the
  // row being edited.
  ASSERT_TRUE(update_kategori(db_, kAdmin, id, {"KOPI SUSU", std::nullopt}));
  EXPECT_EQ(stored("nama_kategori", id), "KOPI SUSU");
  EXPECT_EQ(stored("slug", id), "kopi-susu");
  EXPECT_EQ(stored("urutan", id), "5");
  ASSERT_TRUE(update_kategori(db_, kAdmin, id, {"Kopi Gula Aren", 0}));
  EXPECT_EQ(stored("slug", id), "kopi-gula-aren");
  EXPECT_EQ(stored("urutan", id), "0");
  auto rows = audit_rows();
  // Two creates and two accepted updates; the three refused updates wrote nothing.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[2], (test::AuditRow{kAdmin, "kategori.update", "kategori", std::to_string(id),
                                     R"({"dari":"Kopi Susu","ke":"KOPI SUSU"})"}));
  EXPECT_EQ(rows[3].detail, R"({"dari":"KOPI SUSU","ke":"Kopi Gula Aren"})");
}

TEST_F(Kategori, DeleteIsRefusedWhileAnyProductUsesItEvenAnInactiveOne) {
  std::int64_t id = create("Umum");
  // One product of each state, and both count towards the 2 in the message.
  add_product(id, false);
  add_product(id, true);
  EXPECT_EQ(delete_kategori(db_, kAdmin, id).error(),
            "Kategori \"Umum\" dipakai 2 produk. Pindahkan produknya ke kategori lain terlebih dahulu.");
  db_.exec("DELETE FROM data_produk");
  ASSERT_TRUE(delete_kategori(db_, kAdmin, id));
  EXPECT_EQ(count("SELECT COUNT(*) FROM kategori"), 0);
  EXPECT_EQ(audit_rows().back(),
            (test::AuditRow{kAdmin, "kategori.delete", "kategori", std::to_string(id), R"({"nama":"Umum"})"}));
  EXPECT_EQ(delete_kategori(db_, kAdmin, id).error(), "Kategori tidak ditemukan");
}

TEST_F(Kategori, AConcurrentDuplicateFailsOnTheUniqueIndexWithTheDatabaseText) {
  create("Kopi");
  // Another writer stored the name between the duplicate test and the insert.
  db_.exec(
      "CREATE TEMP TRIGGER sneak BEFORE INSERT ON kategori BEGIN "
      "INSERT INTO kategori (nama_kategori) VALUES ('TEH'); END");
  // "teh" passes the duplicate test, then the trigger stores "TEH" just ahead of the insert. The
  // unique index ignores case and rejects the row, and the caller gets SQLite's own text instead
  // of the usual message about an existing category.
  auto r = create_kategori(db_, kAdmin, {"teh", std::nullopt});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "UNIQUE constraint failed: kategori.nama_kategori");
}

}  // namespace
}  // namespace orven::db
