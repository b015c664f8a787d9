/*
 * Tests signing in together with its throttle, which counts failures per identifier and locks it
 * for a while after the fifth. Each attempt is given the throttle table and the current time, so a
 * test steps through lock periods by adding seconds to t0_ instead of waiting. Afterwards it looks
 * at the answer, the failure count and last_login_at.
 */
#include <gtest/gtest.h>

#include "db/user.h"
#include "db/user/user_fixture.h"

namespace orven::db {
namespace {

using std::chrono::seconds;

constexpr const char* kRefused = "Email/username atau password salah";
constexpr const char* kUserLoginLocked5 = "Terlalu banyak percobaan gagal. Coba lagi dalam 5 detik.";

class LoginTest : public test::ThrottledUserDbTest {
 protected:
  Result<UserRecord> login(std::string_view identifier, std::string_view password, MonoTime now) {
    return login_user(db(), table_, identifier, password, now);
  }
};

TEST_F(LoginTest, SignsInByUsernameOrEmailTypedLoosely) {
  std::int64_t id = add_admin("admin");
  auto by_name = login("  ADMIN ", test::kAdminPassword, t0_);
  ASSERT_TRUE(by_name.ok()) << by_name.error();
  EXPECT_EQ(nlohmann::ordered_json(*by_name).dump(),
            R"({"id":1,"name":"Admin Toko","email":"admin@toko.id","username":"admin","level":1})");
  EXPECT_EQ(by_name->id, id);
  // The same account is found by its e-mail, whatever the case typed.
  EXPECT_TRUE(login("Admin@TOKO.id", test::kAdminPassword, t0_).ok());
  EXPECT_NE(text("SELECT last_login_at FROM users"), "<none>");
}

// An unknown identifier gets the same text and its own failure count, so neither the answer nor a
// later lock tells whether the account exists.
TEST_F(LoginTest, WrongPasswordAndUnknownAccountGiveTheSameCountedAnswer) {
  add_admin("admin");
  EXPECT_EQ(login("admin", "salah-sekali", t0_).error(), kRefused);
  EXPECT_EQ(login("tidak.ada", "salah-sekali", t0_).error(), kRefused);
  EXPECT_EQ(fails("admin"), 1u);
  EXPECT_EQ(fails("tidak.ada"), 1u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE last_login_at IS NOT NULL"), 0);
}

TEST_F(LoginTest, EmptyInputIsRefusedAtOnceEvenWhileLocked) {
  add_admin("admin");
  for (int i = 0; i < 5; ++i) (void)login("admin", "salah-sekali", t0_);
  // Five failures have locked "admin", but an empty password gets the plain refusal and not the
  // lock text: this check comes before the throttle. The count stays at 5, and the blank
  // identifier creates no entry.
  EXPECT_EQ(login("admin", "", t0_).error(), kRefused);
  EXPECT_EQ(login(" \u3000 ", test::kAdminPassword, t0_).error(), kRefused);
  EXPECT_EQ(fails("admin"), 5u);
  EXPECT_EQ(table_.entries.size(), 1u);
}

TEST_F(LoginTest, LockScheduleHoldsEvenForTheRightPassword) {
  add_admin("admin");
  // Four failures do not lock yet, and the success that follows removes the entry. The next five
  // therefore count from zero.
  for (int i = 0; i < 4; ++i) (void)login("admin", "salah-sekali", t0_);
  EXPECT_TRUE(login("admin", test::kAdminPassword, t0_).ok());
  EXPECT_EQ(table_.entries.count(attempt_entry_key("admin")), 0u);

  for (int i = 0; i < 5; ++i) (void)login("admin", "salah-sekali", t0_);
  EXPECT_EQ(login("admin", test::kAdminPassword, t0_ + std::chrono::milliseconds(1)).error(), kUserLoginLocked5);
  EXPECT_EQ(fails("admin"), 5u);  // attempts during a lock are not counted
  // lapsed: one more failure locks for 10 s; then the right password clears
  EXPECT_EQ(login("admin", "salah-sekali", t0_ + seconds(5)).error(), kRefused);
  EXPECT_EQ(login("admin", test::kAdminPassword, t0_ + seconds(6)).error(),
            "Terlalu banyak percobaan gagal. Coba lagi dalam 10 detik.");
  EXPECT_TRUE(login("admin", test::kAdminPassword, t0_ + seconds(15)).ok());
  EXPECT_EQ(table_.entries.count(attempt_entry_key("admin")), 0u);
}

// Someone without the right password cannot learn that the account is deactivated. The right one
// clears the failure count although no sign-in takes place, and last_login_at stays empty.
TEST_F(LoginTest, DeactivatedAccountIsToldOnlyWithTheRightPassword) {
  add_kasir("kasir1", 0);
  EXPECT_EQ(login("kasir1", "salah-sekali", t0_).error(), kRefused);
  EXPECT_EQ(fails("kasir1"), 1u);
  EXPECT_EQ(login("kasir1", test::kKasirPassword, t0_).error(), "Akun ini dinonaktifkan. Hubungi admin toko.");
  EXPECT_EQ(table_.entries.count(attempt_entry_key("kasir1")), 0u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE last_login_at IS NOT NULL"), 0);
}

TEST_F(LoginTest, HashesFromElsewhereSignInAndUnreadableOnesAreCounted) {
  add_user("Lama", "lama@toko.id", "lama", "$2y$10$.vGA1O9wmRjrwAVXD98HNOgsNpDczlqm3Jq7KnEd1rVAGv3Fykk1a", LEVEL_ADMIN);
  // The password column holds plain text here. Typing exactly that text must not sign in; it
  // counts as an ordinary failure.
  add_user("Rusak", "rusak@toko.id", "rusak", "rasmuslerdorf", LEVEL_ADMIN);
  EXPECT_TRUE(login("lama", "rasmuslerdorf", t0_).ok());
  EXPECT_EQ(login("rusak", "rasmuslerdorf", t0_).error(), kRefused);
  EXPECT_EQ(fails("rusak"), 1u);
}

TEST_F(LoginTest, PlaceholderEmailAndMissingUsernameAnswerNull) {
  add_user("Tanpa Email", "kasir9@" + std::string(RESERVED_EMAIL_DOMAIN), "kasir9", test::kKasirHash, LEVEL_KASIR);
  add_user("Tanpa Username", "budi@toko.id", std::nullopt, test::kKasirHash, LEVEL_KASIR);
  // An address in the reserved domain only fills the column, so the sign-in answers null for it.
  EXPECT_EQ(login("kasir9", test::kKasirPassword, t0_)->email, std::nullopt);
  EXPECT_EQ(login("budi@toko.id", test::kKasirPassword, t0_)->username, std::nullopt);
}

TEST_F(LoginTest, ADatabaseFailureIsAnsweredAndNotCounted) {
  db().exec("DROP TABLE users");
  // The database's own message is passed on, and the failure is not held against the identifier.
  EXPECT_EQ(login("admin", "apa-saja-123", t0_).error(), "no such table: users");
  EXPECT_TRUE(table_.entries.empty());
}

}  // namespace
}  // namespace orven::db
