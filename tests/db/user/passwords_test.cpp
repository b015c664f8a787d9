/*
 * Drives password change, admin reset and recovery-key renewal against a test database and checks
 * the returned message together with what was stored. Each test starts with one admin, adds the
 * accounts it needs, calls the functions at chosen instants around t0_, then reads users,
 * app_secret and audit_log back with SQL. The throttle table is shared by the calls within a test,
 * so earlier failures change later answers and the order of the calls matters. Change and renewal
 * count wrong passwords under one key per account, while an admin reset leaves the table alone.
 */
#include <gtest/gtest.h>

#include "db/user.h"
#include "db/user/user_fixture.h"

namespace orven::db {
namespace {

using std::chrono::seconds;

// The wait shown is the whole seconds left plus one. A 5 s lock set at t0_ and checked at t0_ + 1
// s has 4 s left, which reads as 5.
constexpr const char* kUserPasswordsLocked5 = "Terlalu banyak percobaan gagal. Coba lagi dalam 5 detik.";

class PasswordsTest : public test::ThrottledUserDbTest {
 protected:
  // The base set-up runs first because add_admin needs the open database. The admin is the first
  // row and gets id 1, which the literal "chpw:1" keys and the audit rows below rely on.
  void SetUp() override {
    ThrottledUserDbTest::SetUp();
    admin_ = add_admin("admin");
  }
  std::string hash_of(std::int64_t id) { return text("SELECT password FROM users WHERE id = " + std::to_string(id)); }
  std::int64_t admin_ = 0;
};

TEST_F(PasswordsTest, ChangeStoresTheNewHashAndAudits) {
  std::int64_t kasir = add_kasir("kasir1", 0);  // a deactivated account may still change its password
  ASSERT_TRUE(change_password(db(), table_, kasir, test::kKasirPassword, "baru-sekali", t0_).ok());
  EXPECT_TRUE(verify_password("baru-sekali", hash_of(kasir)));
  EXPECT_FALSE(verify_password(test::kKasirPassword, hash_of(kasir)));
  // The admin holds id 1, so the kasir is user 2, both as the one acting and as the account
  // changed.
  EXPECT_EQ(text("SELECT user_id || '|' || aksi || '|' || ref_id || '|' || detail FROM audit_log"),
            "2|user_ganti_password|2|{}");
  EXPECT_EQ(count("SELECT updated_at != '2026-01-01 08:00:00' FROM users WHERE id = 2"), 1);
}

TEST_F(PasswordsTest, ChangeChecksInOrder) {
  // Two things are wrong here, the old password and the length of the new one. The length message
  // wins, so the rule for new passwords is applied before the old password is compared.
  EXPECT_EQ(change_password(db(), table_, admin_, "salah-lama", "pendek", t0_).error(), "Password minimal 8 karakter");
  EXPECT_EQ(change_password(db(), table_, 999, "apa-saja", "baru-sekali", t0_).error(), "User tidak ditemukan");
  // Neither a refused new password nor an unknown id counts as a failed guess, so both counters
  // are still zero.
  EXPECT_EQ(fails("chpw:" + std::to_string(admin_)) + fails("chpw:999"), 0u);
  EXPECT_EQ(change_password(db(), table_, admin_, "salah-lama", "baru-sekali", t0_).error(), "Password lama salah");
  EXPECT_EQ(fails("chpw:1"), 1u);
  // The old password is right, so this call gets past the comparison and is refused because the
  // new one is the same. The counter is cleared although the change itself fails.
  EXPECT_EQ(change_password(db(), table_, admin_, test::kAdminPassword, test::kAdminPassword, t0_).error(),
            "Password baru harus berbeda dari password lama");
  EXPECT_EQ(fails("chpw:1"), 0u);  // confirmed, so cleared
  EXPECT_EQ(hash_of(admin_), test::kAdminHash);
}

TEST_F(PasswordsTest, ChangeAndRenewalShareOneLock) {
  // Three failed changes and two failed renewals add up to five under the same key, and the fifth
  // starts the 5 s lock. With separate counters neither function would be locked yet.
  for (int i = 0; i < 3; ++i) (void)change_password(db(), table_, admin_, "salah-lama", "baru-sekali", t0_);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(regenerate_recovery_key(db(), table_, admin_, "salah-lama", t0_).error(), "Password salah");
  }
  // Even the right password is refused while the lock runs, so the lock is tested before the
  // password.
  EXPECT_EQ(change_password(db(), table_, admin_, test::kAdminPassword, "baru-sekali", t0_ + seconds(1)).error(),
            kUserPasswordsLocked5);
  // At t0_ the full 5 s remain, and 5 + 1 gives 6.
  EXPECT_EQ(regenerate_recovery_key(db(), table_, admin_, test::kAdminPassword, t0_).error(),
            "Terlalu banyak percobaan gagal. Coba lagi dalam 6 detik.");
  // The lock ends exactly at t0_ + 5 s, and the successful change then removes the entry instead
  // of leaving it at zero.
  EXPECT_TRUE(change_password(db(), table_, admin_, test::kAdminPassword, "baru-sekali", t0_ + seconds(5)).ok());
  EXPECT_EQ(table_.entries.count(attempt_entry_key("chpw:1")), 0u);
}

TEST_F(PasswordsTest, AdminResetsAnyPasswordWithoutTouchingTheThrottle) {
  std::int64_t admin2 = add_admin("admin2");
  std::int64_t kasir = add_kasir("kasir1", 0);
  record_login_failure(table_, "kasir1", t0_);
  // The targets are the caller's own account, another admin and a deactivated kasir, none of which
  // needs the old password.
  for (std::int64_t target : {admin_, admin2, kasir}) {
    ASSERT_TRUE(reset_user_password(db(), admin_, target, "setel-ulang").ok());
    EXPECT_TRUE(verify_password("setel-ulang", hash_of(target)));
  }
  // The failed sign-in recorded before the resets is still there, so a reset does not lift a lock
  // or a count for the account.
  EXPECT_EQ(fails("kasir1"), 1u);
  EXPECT_EQ(text("SELECT group_concat(user_id || ':' || aksi || ':' || ref_id, ',') FROM audit_log"),
            "1:user_reset_password:1,1:user_reset_password:2,1:user_reset_password:3");
  EXPECT_EQ(reset_user_password(db(), admin_, 999, "setel-ulang").error(), "User tidak ditemukan");
  EXPECT_EQ(reset_user_password(db(), admin_, kasir, "        ").error(), "Password tidak boleh hanya berisi spasi");
}

TEST_F(PasswordsTest, KasirGetsAdminOnlyAndNothingIsCounted) {
  std::int64_t kasir = add_kasir("kasir1");
  EXPECT_EQ(reset_user_password(db(), kasir, admin_, "setel-ulang").error(), "Aksi ini hanya untuk Admin");
  EXPECT_EQ(recovery_key_status(db(), kasir).error(), "Aksi ini hanya untuk Admin");
  EXPECT_EQ(regenerate_recovery_key(db(), table_, kasir, "salah", t0_).error(), "Aksi ini hanya untuk Admin");
  // The renewal was called with a wrong password too, yet nothing was counted, because the role is
  // checked before the password.
  EXPECT_TRUE(table_.entries.empty());
  EXPECT_EQ(hash_of(admin_), test::kAdminHash);
}

TEST_F(PasswordsTest, RenewalReplacesTheKeyOnlyWithTheRightPassword) {
  EXPECT_FALSE(recovery_key_status(db(), admin_).value());
  auto first = store_new_recovery_key(db());
  ASSERT_TRUE(first.ok());
  EXPECT_TRUE(recovery_key_status(db(), admin_).value());

  EXPECT_EQ(regenerate_recovery_key(db(), table_, admin_, "salah-lama", t0_).error(), "Password salah");
  std::string stored = text("SELECT value FROM app_secret WHERE key = 'recovery_hash'");
  // A refused renewal must leave the old key usable, otherwise a typing mistake would cost the
  // shop its way back in.
  EXPECT_TRUE(verify_password(normalize_recovery_key(*first), stored));

  auto next = regenerate_recovery_key(db(), table_, admin_, test::kAdminPassword, t0_);
  ASSERT_TRUE(next.ok()) << next.error();
  // Six groups of four symbols and five dashes make 24 + 5 = 29 characters.
  EXPECT_EQ(next->size(), 29u);
  stored = text("SELECT value FROM app_secret WHERE key = 'recovery_hash'");
  EXPECT_TRUE(verify_password(normalize_recovery_key(*next), stored));
  // There is one stored hash, so writing the new key makes the previous one invalid at once.
  EXPECT_FALSE(verify_password(normalize_recovery_key(*first), stored));
  EXPECT_EQ(table_.entries.count(attempt_entry_key("chpw:1")), 0u);
  EXPECT_EQ(text("SELECT user_id || '|' || aksi || '|' || ref_id || '|' || detail FROM audit_log"),
            "1|recovery_key_dibuat_ulang|1|{}");
  EXPECT_TRUE(recovery_key_status(db(), admin_).value());
}

}  // namespace
}  // namespace orven::db
