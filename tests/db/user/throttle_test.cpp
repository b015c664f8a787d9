/*
 * Tests the in-memory throttle for failed attempts: counting, lock times, clearing, eviction from
 * a full table and how names become keys. Time is passed in as an argument, so the tests move it
 * by hand and never sleep. Callers ask check_login_lockout first, then record a failure or clear
 * the key. The table has a soft limit: above it, keys are dropped to make room, but a lock that is
 * still running is never given up.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "db/user.h"

namespace orven::db {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

class ThrottleTest : public ::testing::Test {
 protected:
  // Starting one hour in leaves room to step back, as the tests with lapsed locks do by 60 s.
  MonoTime t0_ = MonoTime{} + std::chrono::hours(1);
  LoginAttempts table_;
  std::string lockout(int n) { return fmt::format("Terlalu banyak percobaan gagal. Coba lagi dalam {} detik.", n); }
  // Names are stored as digests, so the lookup has to convert the key the same way. The pointer
  // refers into the table and is good until that entry is removed.
  const AttemptState* entry(const std::string& key) {
    auto it = table_.entries.find(attempt_entry_key(key));
    return it == table_.entries.end() ? nullptr : &it->second;
  }
};

TEST_F(ThrottleTest, FifthFailureLocksAndLaterFailuresFollowTheSchedule) {
  for (int i = 0; i < 4; ++i) record_login_failure(table_, "budi", t0_);
  EXPECT_TRUE(check_login_lockout(table_, "budi", t0_).ok());

  // failure n happens just after the previous lock has lapsed; expected lock seconds
  const std::vector<int> schedule = {5, 10, 20, 40, 80, 160, 300, 300, 300};
  MonoTime now = t0_;
  for (int lock : schedule) {
    record_login_failure(table_, "budi", now);
    // One millisecond in, a 5 s lock has 4.999 s left, which is 4 whole seconds plus one, so the
    // message shows the nominal 5.
    EXPECT_EQ(check_login_lockout(table_, "budi", now + milliseconds(1)).error(), lockout(lock));
    // exactly at the end of the lock the key is free again
    EXPECT_TRUE(check_login_lockout(table_, "budi", now + seconds(lock)).ok());
    now += seconds(lock);
  }
  // Four failures before the schedule and nine within it make 13. A lapsed lock does not reset the
  // count, which is why the times keep growing.
  EXPECT_EQ(entry("budi")->fails, 13u);
}

TEST_F(ThrottleTest, RemainingTimeIsWholeSecondsPlusOne) {
  for (int i = 0; i < 5; ++i) record_login_failure(table_, "k", t0_);
  EXPECT_EQ(check_login_lockout(table_, "k", t0_).error(), lockout(6));  // exactly 5 s left
  // 4.5 s left gives 4 + 1 = 5, and 1 ms left gives 0 + 1 = 1, so a locked caller is never told to
  // wait 0 seconds.
  EXPECT_EQ(check_login_lockout(table_, "k", t0_ + milliseconds(500)).error(), lockout(5));
  EXPECT_EQ(check_login_lockout(table_, "k", t0_ + milliseconds(4999)).error(), lockout(1));
}

TEST_F(ThrottleTest, ClearingRemovesTheKeyAndOtherKeysAreSeparate) {
  for (int i = 0; i < 5; ++i) record_login_failure(table_, "a", t0_);
  record_login_failure(table_, "b", t0_);
  clear_login_failures(table_, "a");
  EXPECT_EQ(entry("a"), nullptr);
  EXPECT_TRUE(check_login_lockout(table_, "a", t0_).ok());
  EXPECT_EQ(entry("b")->fails, 1u);
}

TEST_F(ThrottleTest, AFullTableEvictsUnlockedKeysButNeverARunningLock) {
  for (int i = 0; i < 5; ++i) record_login_failure(table_, "target", t0_);
  // The fifth failure 60 s ago locked the key for 5 s, so the lock ended 55 s before t0_, though
  // the count of five remains.
  for (int i = 0; i < 5; ++i) record_login_failure(table_, "lapsed", t0_ - seconds(60));
  for (int i = 0; i < 3; ++i) record_login_failure(table_, "counting", t0_);
  // The loop stops at one entry above the limit, the first size at which the next failure triggers
  // an eviction.
  for (std::size_t i = 0; table_.entries.size() <= kLoginAttemptsLimit; ++i) {
    record_login_failure(table_, fmt::format("invented-{}", i), t0_);
  }
  ASSERT_EQ(table_.entries.size(), kLoginAttemptsLimit + 1);

  record_login_failure(table_, "counting", t0_);
  // invented names and other never-locked keys went; locked and lapsed keys stay
  EXPECT_EQ(table_.entries.size(), 3u);
  // "counting" was never locked either, but it is the key being recorded, so it is spared and goes
  // from 3 to 4.
  EXPECT_EQ(entry("counting")->fails, 4u);
  EXPECT_EQ(check_login_lockout(table_, "target", t0_).error(), lockout(6));
  EXPECT_EQ(entry("lapsed")->fails, 5u);
}

TEST_F(ThrottleTest, ATableFullOfLocksEvictsLapsedKeysThenGrowsRatherThanUnlock) {
  // Five failures each lock limit + 1 keys at t0_, so the table is over its limit and holds no
  // entry that may be dropped.
  for (std::size_t i = 0; i <= kLoginAttemptsLimit; ++i) {
    for (int f = 0; f < 5; ++f) record_login_failure(table_, fmt::format("locked-{}", i), t0_);
  }
  for (int f = 0; f < 5; ++f) record_login_failure(table_, "lapsed", t0_ - seconds(60));
  record_login_failure(table_, "new", t0_);
  EXPECT_EQ(entry("lapsed"), nullptr);
  EXPECT_EQ(entry("new")->fails, 1u);
  // Dropping "lapsed" leaves the limit + 1 running locks, and "new" makes it limit + 2. The table
  // may outgrow its limit, since dropping a lock would let its holder try again at once.
  EXPECT_EQ(table_.entries.size(), kLoginAttemptsLimit + 2);
  EXPECT_FALSE(check_login_lockout(table_, "locked-0", t0_).ok());
}

TEST_F(ThrottleTest, ExactlyAtTheLimitANewKeyIsOnlyAdded) {
  // With exactly the limit stored, the table is not yet over it, so the new key joins without an
  // eviction.
  for (std::size_t i = 0; i < kLoginAttemptsLimit; ++i) record_login_failure(table_, fmt::format("k{}", i), t0_);
  record_login_failure(table_, "new", t0_);
  EXPECT_EQ(table_.entries.size(), kLoginAttemptsLimit + 1);
}

TEST_F(ThrottleTest, LongInventedNamesAreKeptAsShortDigests) {
  // The letters repeat after 26 names, and the number at the end keeps them distinct, as with 0
  // and 26, which both use 'a'.
  for (int i = 0; i < 50; ++i)
    record_login_failure(table_, std::string(64 * 1024, static_cast<char>('a' + i % 26)) + std::to_string(i), t0_);
  ASSERT_EQ(table_.entries.size(), 50u);
  // The stored key is 32 bytes for a 64 KiB name, so memory use depends on the number of entries
  // and not on what was typed.
  for (const auto& [key, state] : table_.entries) EXPECT_EQ(key.size(), 32u);
  // A long name is still counted and locked like any other.
  std::string long_name(1024 * 1024, 'x');
  for (int i = 0; i < 5; ++i) record_login_failure(table_, long_name, t0_);
  EXPECT_EQ(check_login_lockout(table_, long_name, t0_).error(), lockout(6));
  // The names differ in the last byte alone, so the digest must cover the whole name and not just
  // its beginning.
  EXPECT_TRUE(check_login_lockout(table_, long_name + "y", t0_).ok());
}

TEST(LoginKey, IsTrimmedAndLowerCased) {
  // U+00A0, the no-break space, is trimmed along with plain spaces and tabs, so a pasted name
  // counts under the same key as a typed one.
  EXPECT_EQ(login_key("  \u00A0Admin.Toko@Mail.COM\t"), "admin.toko@mail.com");
  // Lower-casing reaches beyond ASCII. Otherwise two spellings of one name would each get their
  // own set of attempts.
  EXPECT_EQ(login_key("ÀDMIN"), "àdmin");
}

}  // namespace
}  // namespace orven::db
