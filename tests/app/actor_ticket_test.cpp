/*
 * Checks the tickets that prove which user a call comes from, and the key file they depend on. A
 * ticket is issued from a user id, the account's value and a start time; verify then asks a lookup
 * for the account's present value and answers the id, or nothing. One test fixes both the key
 * bytes and the time so that the ticket text can be compared exactly. The others go through
 * load_or_create and check what a later load still accepts, how a damaged key is replaced and how
 * an unusable folder is reported.
 */
#include "app/actor_ticket.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "db/store/own_files.h"
#include "test_support/log_capture.h"
#include "test_support/own_path.h"
#include "test_support/temp_dir.h"

namespace orven::app {
namespace {

namespace fs = std::filesystem;

// Directory iteration has no fixed order, so the names are sorted; a test can then compare the
// whole folder with one list, and a stray file shows up as a difference.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Every account's value is "n".
std::optional<std::string> same_nonce(std::int64_t) { return "n"; }

// The second object knows only what the first left in the folder, so it can accept the first one's
// ticket only if both hold the same key.
TEST(ActorTickets, TheKeyFileIsPrivateAndKeptAcrossLoads) {
  test::TempDir dir;
  ActorTickets first = ActorTickets::load_or_create(test::own_path(dir.path()));
  // An exact comparison: one extra bit, such as read access for the group, fails it.
  EXPECT_EQ(fs::status(dir / db::kActorKeyFile).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  ActorTickets second = ActorTickets::load_or_create(test::own_path(dir.path()));
  EXPECT_EQ(second.verify(first.issue_actor_ticket(42, "n"), same_nonce), 42);
}

TEST(ActorTickets, OnlyATicketAsIssuedForTheSameValueAndStillLivingPasses) {
  ActorTickets tickets(std::vector<std::uint8_t>(32, 7));
  using std::chrono::hours;
  using std::chrono::seconds;
  // Whole seconds, so the end time can be worked out by hand: 1,900,000,000 + 86,400 =
  // 1,900,086,400.
  const ActorTickets::TimePoint t0{seconds(1'900'000'000)};
  std::string t = tickets.issue_actor_ticket(42, "n", t0);
  EXPECT_EQ(t.substr(0, 17), "v2.42.1900086400.");  // the id and the end time, a day later
  EXPECT_EQ(tickets.verify(t, same_nonce, t0), 42);
  // The last living second, 86,399 after issue. At 86,400, checked next, the ticket is already
  // over, so the end time itself is excluded.
  EXPECT_EQ(tickets.verify(t, same_nonce, t0 + hours(24) - seconds(1)), 42);

  // Expired, or seemingly issued for longer than a ticket lives (a clock set back).
  EXPECT_FALSE(tickets.verify(t, same_nonce, t0 + hours(24)));
  // One second before t0 the ticket has 86,401 seconds left, more than the 86,400 it is issued
  // with, so it is refused although its end lies ahead.
  EXPECT_FALSE(tickets.verify(t, same_nonce, t0 - seconds(1)));
  // The account's value changed, or it has none (deleted, deactivated, new password).
  EXPECT_FALSE(tickets.verify(
      t, [](std::int64_t) { return std::optional<std::string>("m"); }, t0));
  EXPECT_FALSE(tickets.verify(
      t, [](std::int64_t) { return std::optional<std::string>(); }, t0));
  // Another key, another id, another end time, or a number not written as issued.
  EXPECT_FALSE(ActorTickets(std::vector<std::uint8_t>(32, 8)).verify(t, same_nonce, t0));
  // The readable part is 17 characters long: "v2." has 3, "42." has 3 and "1900086400." has 11.
  std::string mac = t.substr(17);
  // The altered texts keep the genuine mac, so a changed id or end time must be caught by it.
  // "042" and "+42" have the numeric value 42 and must still fail, because only the issued
  // spelling counts. The short entries break off where a parser would look for its next field.
  const std::vector<std::string> bad_tickets = {"v2.43.1900086400." + mac,
                                                "v2.42.1900086401." + mac,
                                                "v2.042.1900086400." + mac,
                                                "v2.+42.1900086400." + mac,
                                                "v2.42.1900086400." + mac + "0",
                                                "v1.42." + mac,
                                                std::string(),
                                                std::string("v2."),
                                                "v2.42.",
                                                "v2.42.1900086400",
                                                "x"};
  for (const std::string& bad : bad_tickets) {
    EXPECT_FALSE(tickets.verify(bad, same_nonce, t0)) << bad;
  }
}

TEST(ActorTicketKey, ADamagedKeyFileIsReplacedWithAWarningAndEndsTheOldTickets) {
  // Sizes around the valid 32 bytes: empty, short, one under, one over and far over. Neither
  // padding a short file nor cutting a long one may yield a usable key.
  for (std::size_t size : {0, 10, 31, 33, 100}) {
    test::TempDir dir;
    fs::path data = dir / "data";
    fs::create_directories(data);
    // Issued under the folder's first, good key, so its refusal further down shows that the key
    // really changed.
    std::string old_ticket = ActorTickets::load_or_create(test::own_path(data)).issue_actor_ticket(7, "n");
    test::write_file(data / db::kActorKeyFile, std::string(size, 'k'));
    test::write_file(data / ".orven-Xy12Ab", "setengah");

    // Capturing begins after the first load, so the single record expected below belongs to the
    // damaged load. The log folder lies outside data, which keeps the later listing exact.
    test::LogCapture log(dir / "logs");
    ActorTickets tickets = ActorTickets::load_or_create(test::own_path(data));
    EXPECT_FALSE(tickets.verify(old_ticket, same_nonce)) << size;
    auto records = log.records();
    ASSERT_EQ(records.size(), 1u) << size;
    EXPECT_EQ(records[0].level, "WARN");
    EXPECT_EQ(records[0].message,
              "Kunci sesi " + (data / db::kActorKeyFile).string() + " rusak (ukuran " + std::to_string(size) +
                  " byte, seharusnya 32); kunci baru dibuat, halaman yang terbuka perlu login ulang");

    // The new key is in place, private, and kept by the next start.
    EXPECT_EQ(names_in(data), std::vector<std::string>{db::kActorKeyFile}) << "no temporary file is left";
    EXPECT_EQ(fs::file_size(data / db::kActorKeyFile), 32u);
    EXPECT_EQ(fs::status(data / db::kActorKeyFile).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    // A fresh load accepts a ticket from the replacing one, so the new key was written to the file
    // and not just held in memory.
    EXPECT_EQ(ActorTickets::load_or_create(test::own_path(data)).verify(tickets.issue_actor_ticket(7, "n"), same_nonce),
              7);
  }
}

// A plain file stands where the folder should be, so no key file can be created beneath it.
TEST(ActorTicketKey, AFolderThatCannotHoldTheKeyStopsTheStartWithTheReason) {
  test::TempDir dir;
  test::write_file(dir / "berkas", "bukan folder");
  try {
    ActorTickets::load_or_create(test::own_path(dir / "berkas"));
    // Reached only if the load returned normally, which would otherwise let the test pass without
    // checking a message.
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), ::testing::StartsWith("Gagal menyiapkan kunci sesi " + (dir / "berkas").string()));
  }
}

}  // namespace
}  // namespace orven::app
