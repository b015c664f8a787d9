/*
 * Exercises the recovery of an admin's password with the recovery key: which identifiers and keys
 * are accepted, what is counted, and what changes in the database. The fixture creates an admin
 * and a stored key, and recover() calls the function with the shared throttle table at the fixed
 * instant t0_. Success swaps the password and the key together and returns the new key, so a key
 * works once. Failures gather under the single throttle key "recovery", whatever account was
 * named.
 */
#include <gtest/gtest.h>

#include "db/user.h"
#include "db/user/user_fixture.h"

namespace orven::db {
namespace {

// The same text answers an unknown account, a kasir and a wrong key, so the caller cannot tell
// from it which part was wrong.
constexpr const char* kInvalid = "Recovery key atau akun admin tidak valid";

class RecoveryTest : public test::ThrottledUserDbTest {
 protected:
  void SetUp() override {
    ThrottledUserDbTest::SetUp();
    admin_ = add_admin("admin");
    // The plain key has to be kept here, as the database holds a hash that cannot be turned back
    // into it.
    key_ = store_new_recovery_key(db()).value();
  }
  // Time stands still at t0_, so a lock started in a test never lapses during it. The default
  // password satisfies the length rule, which leaves the identifier and the key to decide the
  // result.
  Result<std::string> recover(std::string_view identifier, std::string_view key,
                              std::string_view password = "pulih-lagi") {
    return recover_admin_password(db(), table_, identifier, key, password, t0_);
  }
  std::string stored_key_hash() { return text("SELECT value FROM app_secret WHERE key = 'recovery_hash'"); }
  std::int64_t admin_ = 0;
  std::string key_;
};

TEST_F(RecoveryTest, TheKeyTypedLooselyRecoversAndIsReplaced) {
  std::string loose = key_;
  // The cast to unsigned char is needed because std::tolower is undefined for negative values
  // other than EOF.
  for (char& c : loose) c = (c == '-') ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (int i = 0; i < 5; ++i) record_login_failure(table_, "admin", t0_);  // the Admin's sign-in was locked
  record_login_failure(table_, "recovery", t0_);

  // The lock on the "admin" sign-in does not block recovery, and success removes both that entry
  // and the "recovery" one, which leaves the table empty.
  auto next = recover("  ADMIN ", loose);
  ASSERT_TRUE(next.ok()) << next.error();
  EXPECT_NE(*next, key_);
  EXPECT_TRUE(verify_password("pulih-lagi", text("SELECT password FROM users")));
  EXPECT_TRUE(verify_password(normalize_recovery_key(*next), stored_key_hash()));
  EXPECT_EQ(text("SELECT user_id || '|' || aksi || '|' || ref_id || '|' || detail FROM audit_log"),
            "1|recovery_password|1|{}");
  EXPECT_TRUE(table_.entries.empty());

  // the used key works no more
  EXPECT_EQ(recover("admin", key_).error(), kInvalid);
  LoginAttempts fresh;
  EXPECT_TRUE(login_user(db(), fresh, "admin", "pulih-lagi", t0_).ok());
}

TEST_F(RecoveryTest, WrongKeysAreRefusedAndCounted) {
  // Without dashes the key has 24 symbols, so the cases below can be one symbol short or long
  // exactly.
  std::string no_dashes = normalize_recovery_key(key_);
  std::vector<std::string> wrong = {
      no_dashes.substr(0, 23),    // 23 symbols
      no_dashes + "A",            // 25 symbols
      "O" + no_dashes.substr(1),  // a look-alike letter never matches
      "",
  };
  for (const auto& k : wrong) EXPECT_EQ(recover("admin", k).error(), kInvalid) << k;
  // Four failures stay one below the lock. A fifth wrong key in the list would still get kInvalid,
  // but a sixth would get the lockout message instead.
  EXPECT_EQ(fails("recovery"), 4u);
  EXPECT_EQ(text("SELECT password FROM users"), test::kAdminHash);
}

TEST_F(RecoveryTest, OneAnswerForKasirUnknownAndWrongKeyButDeactivatedAdminIsTold) {
  add_kasir("kasir1");
  add_user("Admin Lama", "lama@toko.id", "lama", test::kAdminHash, LEVEL_ADMIN, 0);
  EXPECT_EQ(recover("kasir1", key_).error(), kInvalid);
  EXPECT_EQ(recover("tidak.ada", key_).error(), kInvalid);
  // A wrong key for the deactivated admin gets the general answer. The account's state is revealed
  // two lines on, to a caller holding the right key.
  EXPECT_EQ(recover("lama", "AAAA-AAAA-AAAA-AAAA-AAAA-AAAA").error(), kInvalid);
  EXPECT_EQ(fails("recovery"), 3u);
  EXPECT_EQ(recover("lama", key_).error(), "Akun admin ini dinonaktifkan. Aktifkan lewat admin lain.");
  // The right key for a deactivated account is neither counted as a failure nor clears the three
  // already there.
  EXPECT_EQ(fails("recovery"), 3u);
  EXPECT_TRUE(verify_password(normalize_recovery_key(key_), stored_key_hash()));
}

TEST_F(RecoveryTest, FiveFailuresLockRecoveryForEveryoneAndLoginSharesTheKey) {
  // The identifiers differ, yet the four failures share one counter. The sign-in below is the
  // fifth and starts the 5 s lock, so the right key at t0_ is told to wait 5 + 1 = 6 seconds.
  for (int i = 0; i < 4; ++i) (void)recover("siapa-" + std::to_string(i), key_);
  // a sign-in whose identifier is the text "recovery" counts under the same key
  EXPECT_EQ(login_user(db(), table_, "Recovery", "apa-saja-1", t0_).error(), "Email/username atau password salah");
  EXPECT_EQ(recover("admin", key_).error(), "Terlalu banyak percobaan gagal. Coba lagi dalam 6 detik.");
  EXPECT_EQ(text("SELECT password FROM users"), test::kAdminHash);
}

TEST_F(RecoveryTest, AShortNewPasswordIsRefusedFirstAndKeepsTheKey) {
  // The new password has 7 characters, one too few. It is refused before any failure is counted
  // and before the key is used up.
  EXPECT_EQ(recover("admin", key_, "pendek7").error(), "Password minimal 8 karakter");
  EXPECT_TRUE(table_.entries.empty());
  EXPECT_TRUE(verify_password(normalize_recovery_key(key_), stored_key_hash()));
}

TEST_F(RecoveryTest, WithoutAStoredKeyNothingRecovers) {
  // With no hash to compare against, the attempt is treated as a wrong key, counted and given the
  // same answer.
  db().exec("DELETE FROM app_secret");
  EXPECT_EQ(recover("admin", key_).error(), kInvalid);
  EXPECT_EQ(fails("recovery"), 1u);
}

TEST_F(RecoveryTest, AFailedCommitLeavesPasswordAndKeyAsTheyWere) {
  // The stored key is replaced by an UPDATE, so this trigger makes that step fail. Password, key
  // and audit log must then all be as before, since a new password with an unreported key, or the
  // reverse, would leave the admin stranded.
  db().exec("CREATE TRIGGER no_secret BEFORE UPDATE ON app_secret BEGIN SELECT RAISE(ABORT, 'disk penuh'); END");
  EXPECT_EQ(recover("admin", key_).error(), "disk penuh");
  EXPECT_EQ(text("SELECT password FROM users"), test::kAdminHash);
  EXPECT_TRUE(verify_password(normalize_recovery_key(key_), stored_key_hash()));
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log"), 0);
}

}  // namespace
}  // namespace orven::db
