/*
 * Runs the first-time setup, which creates the admin, the shop settings, the default units and
 * category, the recovery key and an audit row in one go. Tests start from a database without an
 * admin, vary one common input, and read the tables back. They hold setup to three rules: input is
 * checked before anything is written, a failure midway leaves nothing behind, and once an active
 * admin exists it is refused. Rows already present are reused, which lets setup run again after
 * the users are gone.
 */
#include <gtest/gtest.h>

#include <future>
#include <set>

#include "db/user.h"
#include "db/user/user_fixture.h"
#include "test_support/own_path.h"

namespace orven::db {
namespace {

class SetupTest : public test::UserDbTest {
 protected:
  SetupInput input() {
    return SetupInput{"  Toko Maju  ", std::string(" Jl. Merdeka 1 "), std::string(" 0812 "),
                      " Budi ",        std::string("Budi@Toko.ID"),    std::string("Budi"),
                      "rahasia123"};
  }
};

TEST_F(SetupTest, FirstRunWritesEverySeedAndAnswersWhatItCommitted) {
  EXPECT_TRUE(setup_status(db())->needs_setup);
  auto r = setup_initialize(db(), input());
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_FALSE(setup_status(db())->needs_setup);

  // The answer is checked in its JSON form because the order of the fields is part of what is
  // tested. The ordered type keeps them in the order they were written.
  nlohmann::ordered_json j = *r;
  EXPECT_EQ(j["user"].dump(), R"({"id":1,"name":"Budi","email":"budi@toko.id","username":"budi","level":1})");
  EXPECT_EQ(j.begin().key(), "user");
  std::string key = j["recovery_key"];
  EXPECT_EQ(key.size(), 29u);
  // The key is returned in plain form just here, while the table keeps a hash of its normalized
  // form.
  EXPECT_TRUE(
      verify_password(normalize_recovery_key(key), text("SELECT value FROM app_secret WHERE key = 'recovery_hash'")));
  EXPECT_TRUE(verify_password("rahasia123", text("SELECT password FROM users")));

  // In SQL, joining with NULL gives NULL, so this match also shows that none of the columns is
  // NULL. The two paths at the end are empty strings.
  EXPECT_EQ(
      text("SELECT id_setting || '|' || nama_perusahaan || '|' || alamat || '|' || telepon || '|' || lebar_kertas "
           "|| '|' || tipe_nota || '|' || format_struk || '|' || path_logo || '|' || path_kartu_member FROM setting"),
      "1|Toko Maju|Jl. Merdeka 1|0812|80mm|thermal|2baris||");
  EXPECT_EQ(text("SELECT typeof(lebar_kertas) FROM setting"), "text");
  // The inner query sorts by id before the names are joined, so the result shows the order of
  // insertion as well as urutan.
  EXPECT_EQ(
      text(
          "SELECT group_concat(nama_satuan || ':' || urutan, ',') FROM (SELECT * FROM data_satuan ORDER BY id_satuan)"),
      "PCS:1,BOX:2,LUSIN:3,KG:4,GRAM:5,LITER:6,PACK:7");
  EXPECT_EQ(text("SELECT nama_kategori || '|' || slug || '|' || urutan FROM kategori"), "Umum|umum|1");
  EXPECT_EQ(text("SELECT user_id || '|' || aksi || '|' || tabel || '|' || ref_id || '|' || detail FROM audit_log"),
            R"(1|setup_awal|users|1|{"nama_toko":"Toko Maju"})");
}

TEST_F(SetupTest, ASecondSetupIsRefusedAndChangesNothing) {
  ASSERT_TRUE(setup_initialize(db(), input()).ok());
  SetupInput again = input();
  // Different identities rule out a clash of username or e-mail, so the refusal can come from
  // nothing but the finished setup.
  again.admin_username = "lain";
  again.admin_email = "lain@toko.id";
  EXPECT_EQ(setup_initialize(db(), again).error(), "Aplikasi sudah diatur. Silakan login.");
  EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log"), 1);
}

TEST_F(SetupTest, ChecksComeInOrderBeforeAnythingIsWritten) {
  struct Case {
    // Each case edits the valid input in place, so whatever it does not touch is known to be
    // acceptable.
    std::function<void(SetupInput&)> change;
    std::string message;
  };
  // Cases that spoil two fields fix the order of the checks. The first has a blank shop name and a
  // short password and must report the shop name, and the third reports the admin's name ahead of
  // the password.
  std::vector<Case> cases = {
      {[](SetupInput& i) {
         i.nama_toko = " \t ";
         i.admin_password = "pendek";
       },
       "Nama toko wajib diisi"},
      {[](SetupInput& i) { i.nama_toko = std::string("Toko\0Maju", 9); }, "Nama toko wajib diisi"},
      {[](SetupInput& i) {
         i.admin_nama = "  ";
         i.admin_password = "pendek";
       },
       "Nama wajib diisi"},
      {[](SetupInput& i) {
         i.admin_email = std::nullopt;
         i.admin_username = std::nullopt;
         i.admin_password = "x";
       },
       "Isi username atau email"},
      {[](SetupInput& i) { i.admin_password = "pendek"; }, "Password minimal 8 karakter"},
  };
  for (const auto& c : cases) {
    SetupInput in = input();
    c.change(in);
    EXPECT_EQ(setup_initialize(db(), in).error(), c.message);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM setting") + count("SELECT COUNT(*) FROM kategori"), 0);
  // One unit is in the database before setup runs, so 1 here means that nothing was added.
  EXPECT_EQ(count("SELECT COUNT(*) FROM data_satuan"), 1);
}

TEST_F(SetupTest, EmptyAddressAndPhoneAndNoEmail) {
  SetupInput in = input();
  in.alamat = "  ";
  in.telepon = std::nullopt;
  in.admin_email = std::nullopt;
  auto r = setup_initialize(db(), in);
  ASSERT_TRUE(r.ok()) << r.error();
  // The admin's record hides the placeholder address, while the users table does store it.
  EXPECT_EQ(r->user.email, std::nullopt);
  EXPECT_EQ(text("SELECT email FROM users"), "budi@" + std::string(RESERVED_EMAIL_DOMAIN));
  // quote() tells NULL from an empty string. A blank address is stored as NULL, but a missing
  // phone number becomes ''.
  EXPECT_EQ(text("SELECT quote(alamat) || '|' || quote(telepon) FROM setting"), "NULL|''");
}

TEST_F(SetupTest, ExistingRowsAreUpdatedOrKeptNotDuplicated) {
  // The settings row has id 5 rather than 1, so setup must update the row it finds. The shop name
  // is overwritten and the logo path survives.
  db().exec(
      "INSERT INTO setting (id_setting, nama_perusahaan, telepon, lebar_kertas, tipe_nota, path_logo, "
      "path_kartu_member) VALUES (5, 'Lama', '1', '58mm', 'thermal', 'logo.png', '')");
  // Units and categories are matched without regard to case. "lusin" stands in for LUSIN and keeps
  // its place 9, so LUSIN:3 is not inserted, and "UMUM" likewise keeps its 4.
  db().exec("INSERT INTO data_satuan (nama_satuan, urutan) VALUES ('lusin', 9)");
  db().exec("INSERT INTO kategori (nama_kategori, slug, urutan) VALUES ('UMUM', 'umum', 4)");
  ASSERT_TRUE(setup_initialize(db(), input()).ok());
  EXPECT_EQ(text("SELECT group_concat(id_setting || ':' || nama_perusahaan || ':' || path_logo) FROM setting"),
            "5:Toko Maju:logo.png");
  EXPECT_EQ(
      text(
          "SELECT group_concat(nama_satuan || ':' || urutan, ',') FROM (SELECT * FROM data_satuan ORDER BY id_satuan)"),
      "PCS:1,lusin:9,BOX:2,KG:4,GRAM:5,LITER:6,PACK:7");
  EXPECT_EQ(text("SELECT group_concat(nama_kategori || ':' || urutan) FROM kategori"), "UMUM:4");
}

TEST_F(SetupTest, AFailureInsideLeavesNothingBehind) {
  // The trigger makes storing the recovery key fail, and the message reaches the caller unchanged.
  // The zero counts below then show that users, settings, category and audit row are kept or
  // dropped together.
  db().exec("CREATE TRIGGER no_secret BEFORE INSERT ON app_secret BEGIN SELECT RAISE(ABORT, 'disk penuh'); END");
  EXPECT_EQ(setup_initialize(db(), input()).error(), "disk penuh");
  EXPECT_EQ(count("SELECT COUNT(*) FROM users") + count("SELECT COUNT(*) FROM setting") +
                count("SELECT COUNT(*) FROM kategori") + count("SELECT COUNT(*) FROM audit_log"),
            0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM data_satuan"), 1);
}

TEST_F(SetupTest, AnInactiveAdminAloneStillNeedsSetupAndIdentitiesStayUnique) {
  add_user("Admin Lama", "budi@toko.id", "lama", test::kAdminHash, LEVEL_ADMIN, 0);
  EXPECT_TRUE(setup_status(db())->needs_setup);
  EXPECT_EQ(setup_initialize(db(), input()).error(), "Email sudah dipakai user lain");
}

TEST_F(SetupTest, OfTwoSetupsAtOnceExactlyOneCommits) {
  // Each thread opens its own connection to the same file, so the two setups meet in the database
  // and not on a shared handle. The lambda borrows the fixture by reference, which holds because
  // both futures are waited for before the test ends.
  auto run = [&](std::string username) {
    Db own = Db::open(test::own_path(dir_ / "pos.db"));
    SetupInput in = input();
    in.admin_username = username;
    // Without an e-mail each run gets a placeholder from its own username, so the loser is refused
    // for the finished setup and not for a duplicate address.
    in.admin_email = std::nullopt;
    auto r = setup_initialize(own, in);
    return r ? std::string("ok") : r.error();
  };
  auto first = std::async(std::launch::async, run, "satu");
  auto second = std::async(std::launch::async, run, "dua");
  // Either thread may win, so the answers are compared as a multiset, without regard to order.
  std::multiset<std::string> answers = {first.get(), second.get()};
  EXPECT_EQ(answers, (std::multiset<std::string>{"ok", "Aplikasi sudah diatur. Silakan login."}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM setting"), 1);
}

TEST_F(SetupTest, TheKeyOfAnEarlierInstallationNoLongerRecovers) {
  auto first = setup_initialize(db(), input());
  ASSERT_TRUE(first.ok());
  // The old recovery hash stays in app_secret, so the second setup has to overwrite it and cannot
  // simply insert or keep it.
  db().exec("DELETE FROM users");  // as a factory reset leaves it
  SetupInput in = input();
  auto second = setup_initialize(db(), in);
  ASSERT_TRUE(second.ok()) << second.error();
  std::string stored = text("SELECT value FROM app_secret WHERE key = 'recovery_hash'");
  EXPECT_TRUE(verify_password(normalize_recovery_key(second->recovery_key), stored));
  // If the old hash were kept, the key returned by the second setup would be useless and the
  // earlier one would still open the new admin's account.
  EXPECT_FALSE(verify_password(normalize_recovery_key(first->recovery_key), stored));
}

}  // namespace
}  // namespace orven::db
