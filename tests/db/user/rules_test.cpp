/*
 * Checks the input rules for names, login identities, passwords and optional text, and the
 * uniqueness check that needs the database. The validators are called directly and answer with
 * either a cleaned value or the message for the first rule broken, so several inputs break two
 * rules to fix their order. Lengths are counted in characters, not bytes. The last test uses the
 * database fixture because uniqueness depends on stored accounts.
 */
#include <gtest/gtest.h>

#include "db/user.h"
#include "db/user/user_fixture.h"

namespace orven::db {
namespace {

using test::UserDbTest;

// Compared byte for byte, including the en dash, so a change to the wording or the dash has to be
// made on both sides.
constexpr const char* kUsernameMessage =
    "Username 3–30 karakter: huruf, angka, titik, garis bawah, atau strip (tanpa spasi)";

TEST(UserRules, NameIsTrimmedAndLimitedToHundredCharacters) {
  // Spaces at the ends go, while the double space inside the name stays.
  EXPECT_EQ(validate_user_name("  Budi  Santoso  ").value(), "Budi  Santoso");
  EXPECT_EQ(validate_user_name(std::string(100, 'x')).value(), std::string(100, 'x'));
  EXPECT_EQ(validate_user_name(std::string(101, 'x')).error(), "Nama maksimal 100 karakter");
  // 100 two-byte characters are 100 characters, not 200
  std::string accented;
  for (int i = 0; i < 100; ++i) accented += "é";
  EXPECT_TRUE(validate_user_name(accented).ok());
  // U+3000 is the ideographic space, three bytes in UTF-8, so trimming has to know Unicode spaces
  // and not just ASCII ones.
  EXPECT_EQ(validate_user_name(" \u3000 ").error(), "Nama wajib diisi");
  // The explicit length is needed, since a std::string built from the bare literal would stop at
  // the NUL and be empty.
  EXPECT_EQ(validate_user_name(std::string("\0", 1)).error(), "Nama wajib diisi");
  EXPECT_EQ(validate_user_name(std::string("Bu\0di", 5)).error(), "Nama wajib diisi");
}

// An absent field and a blank one are different inputs, so both are optional here and the table
// can hold either.
struct IdentityCase {
  std::optional<std::string> email;
  std::optional<std::string> username;
  std::string expected;  // "email|username" or the refusal
};

TEST(UserRules, LoginIdentityFollowsItsRulesInOrder) {
  // An account without an e-mail gets its username at the reserved domain, so the e-mail column is
  // filled and stays unique per username.
  std::string placeholder = "@" + std::string(RESERVED_EMAIL_DOMAIN);
  // Rows with a "|" are accepted and show the trimmed, lower-cased result. Usernames are tried at
  // 2, 30 and 31 characters. The long address has 110 + 11 = 121 characters and is refused for its
  // length, as its shape is fine. The odd but accepted "a,b@toko..id" pins down that the format
  // check is a loose one.
  std::vector<IdentityCase> cases = {
      {std::nullopt, "  Kasir.Satu ", "kasir.satu" + placeholder + "|kasir.satu"},
      {"  Budi@Toko.ID ", std::nullopt, "budi@toko.id|"},
      {"budi@toko.id", "  ", "budi@toko.id|"},
      {"", "", "Isi username atau email"},
      {std::nullopt, std::nullopt, "Isi username atau email"},
      {std::nullopt, "ab", kUsernameMessage},
      {std::nullopt, std::string(31, 'a'), kUsernameMessage},
      {std::nullopt, std::string(30, 'a'), std::string(30, 'a') + placeholder + "|" + std::string(30, 'a')},
      {std::nullopt, "kasir satu", kUsernameMessage},
      {std::nullopt, "kasir@satu", kUsernameMessage},
      {"not-an-email", "ab", kUsernameMessage},  // the username is checked first
      {"budi.toko.id", std::nullopt, "Format email tidak valid"},
      {"a@b@toko.id", std::nullopt, "Format email tidak valid"},
      {"@toko.id", std::nullopt, "Format email tidak valid"},
      {"a@b.", std::nullopt, "Format email tidak valid"},
      {"a@bc", std::nullopt, "Format email tidak valid"},
      {"a@.bc", std::nullopt, "Format email tidak valid"},
      {"a@b.c.", std::nullopt, "Format email tidak valid"},
      {"a b@toko.id", std::nullopt, "Format email tidak valid"},
      {std::string(110, 'a') + "@toko.id.co", std::nullopt, "Format email tidak valid"},
      {"a@b.c", std::nullopt, "a@b.c|"},
      {"a,b@toko..id", std::nullopt, "a,b@toko..id|"},
      {"x@" + std::string(RESERVED_EMAIL_DOMAIN), std::nullopt, "Domain email ini dicadangkan oleh aplikasi"},
      {"X@PENGGUNA.ORVEN.INVALID", std::nullopt, "Domain email ini dicadangkan oleh aplikasi"},
  };
  for (const auto& c : cases) {
    auto r = validate_login_identity(c.email, c.username);
    std::string got = r ? r->email + "|" + r->username.value_or("") : r.error();
    EXPECT_EQ(got, c.expected) << c.email.value_or("<none>") << " / " << c.username.value_or("<none>");
  }
}

TEST(UserRules, PasswordIsCheckedAsSent) {
  EXPECT_EQ(validate_new_password("1234567").error(), "Password minimal 8 karakter");
  EXPECT_EQ(validate_new_password("        ").error(), "Password tidak boleh hanya berisi spasi");
  // Nine characters pass because the spaces count. Trimmed to "abc" it would be too short.
  EXPECT_TRUE(validate_new_password("   abc   ").ok());
  EXPECT_TRUE(validate_new_password("ééééèèèè").ok());  // 8 characters, 16 bytes
  // These are 4 characters in 8 bytes, so a check on bytes would wrongly let them through.
  EXPECT_EQ(validate_new_password("éééé").error(), "Password minimal 8 karakter");
}

TEST(UserRules, TrimToOptionTreatsBlankAsAbsent) {
  EXPECT_EQ(trim_to_option(std::nullopt), std::nullopt);
  EXPECT_EQ(trim_to_option(std::string("  ")), std::nullopt);
  EXPECT_EQ(trim_to_option(std::string(" Jl. Merdeka ")), "Jl. Merdeka");
}

TEST_F(UserDbTest, UniquenessIgnoresCaseAndTheEditedAccount) {
  std::int64_t kasir = add_kasir("kasir1");  // e-mail kasir1@toko.id
  // The last argument is the account to leave out of the search. Ids start at 1, so 0 leaves out
  // none, as for a new account.
  EXPECT_EQ(check_user_unique(db(), "lain@toko.id", std::string("KASIR1"), 0).error(),
            "Username sudah dipakai user lain");
  EXPECT_EQ(check_user_unique(db(), "KASIR1@toko.id", std::nullopt, 0).error(), "Email sudah dipakai user lain");
  // both taken: the username message comes first
  EXPECT_EQ(check_user_unique(db(), "kasir1@toko.id", std::string("kasir1"), 0).error(),
            "Username sudah dipakai user lain");
  // With the kasir's own id passed, its unchanged e-mail and username do not collide with
  // themselves.
  EXPECT_TRUE(check_user_unique(db(), "kasir1@toko.id", std::string("kasir1"), kasir).ok());
}

}  // namespace
}  // namespace orven::db
