/*
 * Tests the password and recovery key helpers, mostly without a database. Passwords are stored as
 * bcrypt hashes, and verification first demands the right form, so anything else in the column
 * counts as a mismatch. A recovery key is generated in a grouped form for display, reduced to bare
 * letters and digits by normalisation, and stored only as a hash of that reduced form; checking a
 * typed key therefore means normalising it first.
 */
#include <gtest/gtest.h>

#include <set>

#include "db/user.h"
#include "db/user/user_fixture.h"

namespace orven::db {
namespace {

using test::UserDbTest;

TEST(PasswordHash, HashesAsBcrypt2bCost12AndVerifies) {
  auto hash = hash_password("rahasia123");
  ASSERT_TRUE(hash.ok()) << hash.error();
  EXPECT_EQ(hash->size(), 60u);
  EXPECT_EQ(hash->substr(0, 7), "$2b$12$");
  EXPECT_TRUE(verify_password("rahasia123", *hash));
  EXPECT_FALSE(verify_password("rahasia124", *hash));
  EXPECT_FALSE(verify_password("", *hash));
}

TEST(PasswordHash, VerifiesHashesMadeElsewhere) {
  // $2y$ (and $2a$) hashes written by other bcrypt implementations
  EXPECT_TRUE(verify_password("rasmuslerdorf", "$2y$10$.vGA1O9wmRjrwAVXD98HNOgsNpDczlqm3Jq7KnEd1rVAGv3Fykk1a"));
  EXPECT_FALSE(verify_password("rasmuslerdorF", "$2y$10$.vGA1O9wmRjrwAVXD98HNOgsNpDczlqm3Jq7KnEd1rVAGv3Fykk1a"));
  EXPECT_TRUE(verify_password(test::kAdminPassword, test::kAdminHash));
}

TEST(PasswordHash, AnythingButA60CharacterBcryptHashIsNotConfirmed) {
  // This hash confirms the password typed below, so the variants made from it are refused for
  // their form alone. The two with a changed prefix keep all 60 characters, which means length is
  // not what rules them out.
  const std::string good = test::kAdminHash;
  std::vector<std::string> stored = {
      "",
      "rahasia123",             // plain text stored by mistake
      "ga3B1/aPyo5qQ",          // a DES crypt the library would happily compute
      good.substr(0, 59),       // cut short
      "$2x$" + good.substr(4),  // a version this program never writes
      "$1$" + good.substr(3),   // MD5 crypt prefix
      good + "x",
  };
  for (const auto& s : stored) EXPECT_FALSE(verify_password(test::kAdminPassword, s)) << s;
  EXPECT_FALSE(verify_password("rahasia123", "ga3B1/aPyo5qQ"));
}

TEST(PasswordHash, OnlyTheFirst72BytesCountAndNulIsRefused) {
  // bcrypt reads at most 72 bytes. The two passwords differ only after that point and so match the
  // same hash, while 71 characters do not.
  std::string long_password(72, 'a');
  auto hash = hash_password(long_password + "tail-one");
  ASSERT_TRUE(hash.ok());
  EXPECT_TRUE(verify_password(long_password + "tail-two", *hash));
  EXPECT_FALSE(verify_password(std::string(71, 'a'), *hash));

  using namespace std::string_literals;
  EXPECT_EQ(hash_password("rahasia\0tambahan"s).error(), "Gagal memproses password: password berisi karakter NUL");
  // The literal is split because "\0123" would be read as the octal escape \012 followed by "3".
  // The s suffix keeps the NUL, at which a plain C string would end.
  EXPECT_FALSE(verify_password("rahasia\0"s + "123", test::kAdminHash));
}

TEST(PasswordHash, DummyHashIsBuiltOnceAndConfirmsNothingTyped) {
  const std::string& dummy = dummy_password_hash();
  // Equal addresses show that later calls return the same object instead of paying for another
  // bcrypt run. Its version and cost match those of real hashes, so checking against it takes the
  // same work.
  EXPECT_EQ(&dummy, &dummy_password_hash());
  EXPECT_EQ(dummy.substr(0, 7), "$2b$12$");
  EXPECT_FALSE(verify_password("rahasia123", dummy));
}

// Six groups of four alphabet symbols joined by "-".
bool has_display_form(const std::string& key) {
  // 6 groups of 4 symbols and 5 dashes make 29 characters. The dashes sit at indexes 4, 9, 14, 19
  // and 24, where i % 5 is 4.
  if (key.size() != 29) return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    bool dash_place = i % 5 == 4;
    if (dash_place != (key[i] == '-')) return false;
    if (!dash_place && RECOVERY_KEY_ALPHABET.find(key[i]) == std::string_view::npos) return false;
  }
  return true;
}

TEST(RecoveryKey, GeneratedKeysHaveTheDisplayForm) {
  // Checks the helper itself first: length and dashes are right, and only the last letter is
  // wrong.
  EXPECT_FALSE(has_display_form("ABCD-EFGH-JKLM-NPQR-STUV-WXYI"));  // I is not in the alphabet
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    auto key = generate_recovery_key();
    ASSERT_TRUE(key.ok());
    EXPECT_TRUE(has_display_form(*key)) << *key;
    seen.insert(*key);
  }
  EXPECT_EQ(seen.size(), 50u);
}

TEST(RecoveryKey, NormalisationKeepsAsciiLettersAndDigitsUpperCased) {
  const std::string symbols = "ABCDEFGHJKLMNPQRSTUVWXYZ";
  EXPECT_EQ(normalize_recovery_key("ABCD-EFGH-JKLM-NPQR-STUV-WXYZ"), symbols);
  EXPECT_EQ(normalize_recovery_key("abcd efgh jklm npqr stuv wxyz"), symbols);
  EXPECT_EQ(normalize_recovery_key(" abcdefghjklmnpqrstuvwxyz\n"), symbols);
  EXPECT_EQ(normalize_recovery_key("o0-I1–é"), "O0I1");  // no look-alike mapping
}

TEST_F(UserDbTest, StoringANewRecoveryKeyReplacesTheOldOne) {
  auto first = store_new_recovery_key(db());
  ASSERT_TRUE(first.ok());
  std::string first_hash = text("SELECT value FROM app_secret WHERE key = 'recovery_hash'");
  // The hash is made from the normalised key, so the displayed form with its dashes has to be
  // normalised before it is compared.
  EXPECT_TRUE(verify_password(normalize_recovery_key(*first), first_hash));

  auto second = store_new_recovery_key(db());
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM app_secret"), 1);
  std::string second_hash = text("SELECT value FROM app_secret WHERE key = 'recovery_hash'");
  EXPECT_TRUE(verify_password(normalize_recovery_key(*second), second_hash));
  EXPECT_FALSE(verify_password(normalize_recovery_key(*first), second_hash));
}

}  // namespace
}  // namespace orven::db
