/*
 * Covers the layer that reads and writes accounts and secrets: the admin check, record lookup,
 * account insertion and the key-value table for secrets. Tests add rows through the fixture or
 * insert_user, call one function and compare its value or message. Refusals by a rule and failures
 * of the database come back through the same result type, so the exact text is what tells them
 * apart.
 */
#include <gtest/gtest.h>

#include "db/user.h"
#include "db/user/user_fixture.h"

namespace orven::db {
namespace {

using test::UserDbTest;

TEST_F(UserDbTest, RequireAdminAdmitsOnlyAnActiveAdmin) {
  std::int64_t admin = add_admin();
  std::int64_t kasir = add_kasir();
  std::int64_t inactive_admin = add_user("Admin Lama", "lama@toko.id", "lama", test::kAdminHash, LEVEL_ADMIN, 0);
  // The active flag is 2, neither 0 nor 1. Such an admin is refused too, so a test for "not zero"
  // would be too wide.
  std::int64_t odd_admin = add_user("Admin Aneh", "aneh@toko.id", "aneh", test::kAdminHash, LEVEL_ADMIN, 2);

  EXPECT_TRUE(require_admin(db(), admin).ok());
  // Ids without a row get the same answer as a kasir or an inactive admin.
  for (std::int64_t id : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{999}, kasir, inactive_admin, odd_admin}) {
    EXPECT_EQ(require_admin(db(), id).error(), "Aksi ini hanya untuk Admin") << id;
  }
  // The count applies the same test for an active admin, so the rows flagged 0 and 2 are left out
  // and 1 remains.
  EXPECT_EQ(count_active_admins(db()).value(), 1);
}

TEST_F(UserDbTest, RequireAdminPassesADatabaseFailureOn) {
  // A missing table must surface as its own error. Reported as a lack of rights, it would hide a
  // broken database.
  db().exec("DROP TABLE users");
  EXPECT_EQ(require_admin(db(), 1).error(), "no such table: users");
}

TEST_F(UserDbTest, RecordsHidePlaceholderAddresses) {
  std::string placeholder = "kasir2@" + std::string(RESERVED_EMAIL_DOMAIN);
  auto id = insert_user(db(), "Kasir Dua", placeholder, std::string("kasir2"), test::kKasirHash, LEVEL_KASIR);
  ASSERT_TRUE(id.ok());
  auto record = get_user_by_id(db(), *id);
  ASSERT_TRUE(record.ok());
  // The row holds the placeholder, but the record shows no e-mail, which becomes null in the JSON
  // below.
  EXPECT_EQ(record->email, std::nullopt);
  EXPECT_EQ(nlohmann::ordered_json(*record).dump(),
            R"({"id":1,"name":"Kasir Dua","email":null,"username":"kasir2","level":2})");
  // The reserved domain is recognized in capitals as well, while an ordinary address is returned
  // with its case untouched.
  EXPECT_EQ(public_email("KASIR2@PENGGUNA.ORVEN.INVALID"), std::nullopt);
  EXPECT_EQ(public_email("Budi@Toko.id"), "Budi@Toko.id");
  EXPECT_EQ(get_user_level_status(db(), 77).error(), "User tidak ditemukan");
}

TEST_F(UserDbTest, UsernamesAreUniqueRegardlessOfCaseButMayBeAbsent) {
  // SQLite treats NULLs as distinct in a UNIQUE column, so several accounts can go without a
  // username.
  ASSERT_TRUE(insert_user(db(), "A", "a@toko.id", std::nullopt, test::kKasirHash, LEVEL_KASIR).ok());
  ASSERT_TRUE(insert_user(db(), "B", "b@toko.id", std::nullopt, test::kKasirHash, LEVEL_KASIR).ok());
  ASSERT_TRUE(insert_user(db(), "C", "c@toko.id", std::string("kasir1"), test::kKasirHash, LEVEL_KASIR).ok());
  // The message is the database's own, so the constraint holds even when no uniqueness check ran
  // beforehand.
  EXPECT_EQ(insert_user(db(), "D", "d@toko.id", std::string("KASIR1"), test::kKasirHash, LEVEL_KASIR).error(),
            "UNIQUE constraint failed: users.username");
  EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE username IS NULL"), 2);
}

TEST_F(UserDbTest, SecretsAreUpsertedByKey) {
  // A key that was never stored is a successful lookup with no value, not an error.
  EXPECT_EQ(get_app_secret(db(), "recovery_hash").value(), std::nullopt);
  ASSERT_TRUE(set_app_secret(db(), "recovery_hash", "satu").ok());
  // The stamp is moved far back because two writes within the same second could otherwise carry
  // equal times, and the check below could not see the update.
  db().exec("UPDATE app_secret SET updated_at = '2000-01-01 00:00:00'");
  ASSERT_TRUE(set_app_secret(db(), "recovery_hash", "dua").ok());
  EXPECT_EQ(get_app_secret(db(), "recovery_hash").value(), "dua");
  EXPECT_EQ(count("SELECT COUNT(*) FROM app_secret"), 1);
  EXPECT_NE(text("SELECT updated_at FROM app_secret"), "2000-01-01 00:00:00");
  ASSERT_TRUE(set_app_secret(db(), "recovery_hash", "").ok());
  EXPECT_EQ(get_app_secret(db(), "recovery_hash").value(), "");  // an empty value is still a stored key
}

}  // namespace
}  // namespace orven::db
