/*
 * Runs the account commands (list, create, update, delete, activate) directly on a test database,
 * without the dispatcher or its tickets. The fixture seeds one active Admin, the actor of most
 * calls, so that account has id 1 and the next one added gets id 2; the literal ids in the
 * expected strings rest on this. A test calls a command, compares the returned value or error
 * text, and in most cases then reads users or audit_log by SQL to see what was written or left
 * alone.
 */
#include <gtest/gtest.h>

#include "db/user.h"
#include "db/user/user_fixture.h"
#include "test_support/log_capture.h"

namespace orven::db {
namespace {

constexpr const char* kUserAccountsAdminOnly = "Aksi ini hanya untuk Admin";

class AccountsTest : public test::UserDbTest {
 protected:
  void SetUp() override {
    // This override hides the base version, which gtest then no longer runs by itself, so it is
    // called here before the first account is added.
    UserDbTest::SetUp();
    admin_ = add_admin("admin");
  }
  // Gives one line per audit row, oldest first, as user_id|aksi|tabel|ref_id|detail; the inner
  // SELECT sets the order before group_concat joins the rows. In SQLite `||` with a NULL yields
  // NULL and group_concat skips NULLs, so a row with a NULL in one of these columns would drop out
  // of the text instead of showing a gap.
  std::string audit_rows() {
    return text(
        "SELECT group_concat(user_id || '|' || aksi || '|' || tabel || '|' || ref_id || '|' || detail, '\n') "
        "FROM (SELECT * FROM audit_log ORDER BY id)");
  }
  std::int64_t admin_ = 0;
};

TEST_F(AccountsTest, ListShowsEveryAccountAdminsFirstWithSalesCount) {
  // The address lies in the reserved domain, so it is a placeholder and the list answers null for
  // it below.
  std::int64_t zed = add_user("zed", "zed@" + std::string(RESERVED_EMAIL_DOMAIN), "zed", test::kKasirHash, LEVEL_KASIR);
  add_user("Ani", "ani@toko.id", std::nullopt, test::kKasirHash, LEVEL_KASIR, 2);
  // A voided sale counts like a normal one: one "void" and one plain sale make the
  // jumlah_transaksi of 2 expected below.
  add_sale(zed, "void");
  add_sale(zed);

  auto rows = list_users(db(), admin_);
  ASSERT_TRUE(rows.ok()) << rows.error();
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ((*rows)[0].name, "Admin Toko");
  EXPECT_EQ((*rows)[1].name, "Ani");
  EXPECT_FALSE((*rows)[1].is_active);  // is_active 2 is not active
  // The dump of an ordered_json pins the field order as well as the values, so reordering the
  // fields of the row type fails here.
  EXPECT_EQ(nlohmann::ordered_json((*rows)[2]).dump(),
            R"({"id":2,"name":"zed","email":null,"username":"zed","level":2,"is_active":true,)"
            R"("last_login_at":null,"created_at":"2026-01-01 08:00:00","jumlah_transaksi":2})");
}

TEST_F(AccountsTest, EveryCommandRefusesAnActorWhoIsNotAnActiveAdmin) {
  std::int64_t kasir = add_kasir();
  std::int64_t old_admin = add_user("Admin Lama", "lama@toko.id", "lama", test::kAdminHash, LEVEL_ADMIN, 0);
  UserCreateInput create{"Baru", std::nullopt, std::string("baru"), "rahasia123", LEVEL_KASIR};
  UserUpdateInput update{"Baru", std::nullopt, std::string("baru"), LEVEL_KASIR};
  // The three actors fail in different ways: a cashier, an Admin with is_active 0, and an id with
  // no account.
  for (std::int64_t actor : {kasir, old_admin, std::int64_t{0}}) {
    EXPECT_EQ(list_users(db(), actor).error(), kUserAccountsAdminOnly);
    EXPECT_EQ(create_user(db(), actor, create).error(), kUserAccountsAdminOnly);
    EXPECT_EQ(update_user(db(), actor, kasir, update).error(), kUserAccountsAdminOnly);
    // Actor and target are the same here, yet the answer is the Admin refusal and not the one
    // about deleting oneself, so the actor check has to come before the checks on the target.
    EXPECT_EQ(delete_user(db(), actor, actor).error(), kUserAccountsAdminOnly);
    EXPECT_EQ(set_user_active(db(), actor, kasir, false).error(), kUserAccountsAdminOnly);
  }
  // Only the seeded Admin and the two accounts added above exist, and the refused calls left no
  // audit row. Accounts added through the fixture write none either.
  EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log"), 0);
}

TEST_F(AccountsTest, CreateStoresTheNormalisedAccountAndAudits) {
  auto id = create_user(
      db(), admin_,
      {"  Siti  Aminah ", std::string(" Siti@Toko.ID "), std::string(" SITI "), "rahasia-siti", LEVEL_KASIR});
  ASSERT_TRUE(id.ok()) << id.error();
  EXPECT_EQ(text("SELECT name || '|' || email || '|' || username || '|' || level || '|' || is_active FROM users "
                 "WHERE id = " +
                 std::to_string(*id)),
            "Siti  Aminah|siti@toko.id|siti|2|1");
  // The column holds a hash, so the password is confirmed through verify_password and not by
  // comparing text.
  EXPECT_TRUE(verify_password("rahasia-siti", text("SELECT password FROM users WHERE id = " + std::to_string(*id))));
  EXPECT_EQ(audit_rows(), "1|user_dibuat|users|2|{\"name\":\"Siti  Aminah\",\"level\":2}");
}

// The first inputs break several rules at once, so the expected message shows which check runs
// first: name, level, password length, then the need for a username or e-mail. The first case has
// a blank name, level 3, a one-character password and no identifier, yet only the name is
// reported. The last two cases are valid in themselves and collide with the seeded Admin after
// lower-casing.
TEST_F(AccountsTest, CreateChecksInOrder) {
  struct Case {
    UserCreateInput input;
    std::string message;
  };
  std::vector<Case> cases = {
      {{" ", std::nullopt, std::nullopt, "x", 3}, "Nama wajib diisi"},
      {{"Baru", std::nullopt, std::nullopt, "x", 3}, "Level harus 1 (Admin) atau 2 (Kasir)"},
      {{"Baru", std::nullopt, std::nullopt, "pendek", 2}, "Password minimal 8 karakter"},
      {{"Baru", std::string(""), std::string(" "), "rahasia123", 2}, "Isi username atau email"},
      {{"Baru", std::string("ADMIN@toko.id"), std::nullopt, "rahasia123", 2}, "Email sudah dipakai user lain"},
      {{"Baru", std::nullopt, std::string("Admin"), "rahasia123", 2}, "Username sudah dipakai user lain"},
  };
  for (const auto& c : cases) EXPECT_EQ(create_user(db(), admin_, c.input).error(), c.message);
  EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log"), 0);
}

TEST_F(AccountsTest, UpdateGuardsTheAdminsAndRebuildsPlaceholders) {
  std::int64_t kasir = add_kasir("kasir1");
  // own demotion refused even with another active Admin present
  std::int64_t admin2 = add_admin("admin2");
  EXPECT_EQ(update_user(db(), admin_, admin_, {"Admin Toko", std::nullopt, std::string("admin"), LEVEL_KASIR}).error(),
            "Anda tidak bisa menurunkan level akun Anda sendiri");
  // Id 999 does not exist, but level 5 is reported first: the input is checked before the account
  // is looked up. With level 2 the next call gets as far as the lookup.
  EXPECT_EQ(update_user(db(), admin_, 999, {"X", std::nullopt, std::string("xyz"), 5}).error(),
            "Level harus 1 (Admin) atau 2 (Kasir)");
  EXPECT_EQ(update_user(db(), admin_, 999, {"X", std::nullopt, std::string("xyz"), 2}).error(), "User tidak ditemukan");
  ASSERT_TRUE(update_user(db(), admin_, admin2, {"Admin Dua", std::nullopt, std::string("admin2"), LEVEL_KASIR}).ok());
  // admin2 is now a cashier; admin_ is the last active Admin
  std::int64_t admin3 = add_admin("admin3");
  // Once deactivated, admin3 no longer counts among the active Admins, so demoting it cannot
  // reduce their number and passes.
  ASSERT_TRUE(set_user_active(db(), admin_, admin3, false).ok());
  EXPECT_TRUE(update_user(db(), admin_, admin3, {"Admin Tiga", std::nullopt, std::string("admin3"), LEVEL_KASIR}).ok());

  // clearing the e-mail stores the placeholder of the (new) username
  ASSERT_TRUE(
      update_user(db(), admin_, kasir, {"Kasir Satu", std::string(" "), std::string("Kasir.Baru"), LEVEL_KASIR}).ok());
  EXPECT_EQ(text("SELECT email FROM users WHERE id = " + std::to_string(kasir)),
            "kasir.baru@" + std::string(RESERVED_EMAIL_DOMAIN));
  // The account already has a stored username, but an update without either identifier does not
  // fall back on it and is refused.
  EXPECT_EQ(update_user(db(), admin_, kasir, {"Kasir Satu", std::nullopt, std::nullopt, LEVEL_KASIR}).error(),
            "Isi username atau email");
  // the own account may keep level 1
  EXPECT_TRUE(
      update_user(db(), admin_, admin_, {"Admin Utama", std::string("admin@toko.id"), std::string("admin"), 1}).ok());
  EXPECT_EQ(text("SELECT aksi || ':' || detail FROM audit_log ORDER BY id DESC LIMIT 1"),
            "user_diubah:{\"name\":\"Admin Utama\",\"level\":1}");
}

// The stored hash must be exactly the fixture's afterwards; an update that hashed anything again
// would change it, because bcrypt salts each hash.
TEST_F(AccountsTest, UpdateDataCarriesNoPassword) {
  std::int64_t kasir = add_kasir("kasir1");
  ASSERT_TRUE(update_user(db(), admin_, kasir, {"Kasir", std::string("k@toko.id"), std::string("kasir1"), 2}).ok());
  EXPECT_EQ(text("SELECT password FROM users WHERE id = " + std::to_string(kasir)), test::kKasirHash);
}

TEST_F(AccountsTest, DeleteRefusalsAndHistoryGuard) {
  EXPECT_EQ(delete_user(db(), admin_, admin_).error(), "Anda tidak bisa menghapus akun Anda sendiri");
  EXPECT_EQ(delete_user(db(), admin_, 999).error(), "User tidak ditemukan");

  std::int64_t kasir = add_kasir("kasir1");
  // History is the sum of sales, voided ones included, and audit rows in which the account is the
  // actor: 3 sales + 2 audit rows = 5. The price audits added below bring it to 7.
  add_sale(kasir, "void");
  add_sale(kasir, "void");
  add_sale(kasir);
  db().query("INSERT INTO audit_log (user_id, aksi) VALUES (?1, 'x'), (?1, 'y')").bind_all(kasir).run();
  EXPECT_EQ(delete_user(db(), admin_, kasir).error(),
            "User ini sudah punya 5 catatan riwayat (transaksi/audit) sehingga tidak bisa dihapus. Nonaktifkan saja.");
  add_price_audits(kasir);
  EXPECT_EQ(delete_user(db(), admin_, kasir).error(),
            "User ini sudah punya 7 catatan riwayat (transaksi/audit) sehingga tidak bisa dihapus. Nonaktifkan saja.");
  EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE id = " + std::to_string(kasir)), 1);
}

// A draft does not count as history: it does not block the deletion and is removed along with the
// account.
TEST_F(AccountsTest, DeleteRemovesAnAccountWithoutHistoryAndItsDrafts) {
  auto id = create_user(db(), admin_, {"Baru", std::nullopt, std::string("baru"), "rahasia123", LEVEL_KASIR});
  ASSERT_TRUE(id.ok());
  db().query("INSERT INTO penjualan_draft (kode_draft, cart_json, user_id) VALUES ('D1', '[]', ?1)")
      .bind_all(*id)
      .run();
  // the creation row names the creating Admin, so it is not the new account's history
  ASSERT_TRUE(delete_user(db(), admin_, *id).ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM penjualan_draft"), 0);
  EXPECT_EQ(text("SELECT aksi || '|' || ref_id || '|' || detail FROM audit_log ORDER BY id DESC LIMIT 1"),
            "user_dihapus|2|{}");
}

TEST_F(AccountsTest, ADeactivatedAdminLosesAccessAtOnce) {
  std::int64_t admin2 = add_admin("admin2");
  EXPECT_EQ(set_user_active(db(), admin_, admin_, false).error(), "Anda tidak bisa menonaktifkan akun Anda sendiri");
  ASSERT_TRUE(set_user_active(db(), admin_, admin2, false).ok());
  EXPECT_EQ(count_active_admins(db()).value(), 1);
  EXPECT_EQ(list_users(db(), admin2).error(), kUserAccountsAdminOnly);
  // The actor check comes first, so a deactivated Admin cannot switch itself back on.
  EXPECT_EQ(set_user_active(db(), admin2, admin2, true).error(), kUserAccountsAdminOnly);
  // a deactivated Admin may be deleted or demoted without the last-Admin guards
  ASSERT_TRUE(update_user(db(), admin_, admin2, {"Admin Dua", std::nullopt, std::string("admin2"), LEVEL_KASIR}).ok());
  // The update and deactivation rows name admin_ as the actor and admin2 only as the target, so
  // they do not block this deletion as history.
  ASSERT_TRUE(delete_user(db(), admin_, admin2).ok());
}

// The commands do not skip a call that changes nothing: three calls give three audit rows,
// although the first two leave is_active as it was.
TEST_F(AccountsTest, SetActiveRunsAndAuditsEveryCall) {
  std::int64_t kasir = add_kasir("kasir1", 0);
  ASSERT_TRUE(set_user_active(db(), admin_, kasir, false).ok());  // already inactive: still runs
  ASSERT_TRUE(set_user_active(db(), admin_, admin_, true).ok());  // activating oneself passes
  ASSERT_TRUE(set_user_active(db(), admin_, kasir, true).ok());
  EXPECT_EQ(audit_rows(),
            "1|user_dinonaktifkan|users|2|{}\n1|user_diaktifkan|users|1|{}\n1|user_diaktifkan|users|2|{}");
  EXPECT_EQ(set_user_active(db(), admin_, 999, true).error(), "User tidak ditemukan");
  // The fixture stamps its rows 2026-01-01 08:00:00, so a different value proves that the command
  // renewed updated_at.
  EXPECT_EQ(count("SELECT updated_at != '2026-01-01 08:00:00' FROM users WHERE id = 2"), 1);
}

TEST_F(AccountsTest, AFailedAuditRowIsLoggedAndTheChangeStands) {
  // The capture has to be in place before create_user runs, since the failed audit write shows up
  // in the log and not in the command's result.
  test::LogCapture capture(dir_.path() / "logs");
  db().exec("DROP TABLE audit_log");
  auto id = create_user(db(), admin_, {"Baru", std::nullopt, std::string("baru"), "rahasia123", LEVEL_KASIR});
  ASSERT_TRUE(id.ok()) << id.error();
  EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 2);
  EXPECT_EQ(capture.messages("pos_desktop_lib::db::user"),
            std::vector<std::string>{"Gagal menulis audit_log (user_dibuat): no such table: audit_log"});
}

}  // namespace
}  // namespace orven::db
