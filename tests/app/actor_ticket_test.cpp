#include "app/actor_ticket.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace orven::app {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ActorTicketKey, ADamagedKeyFileIsReplacedWithAWarningAndEndsTheOldTickets) {
  for (std::size_t size : {0, 10, 31, 33, 100}) {
    test::TempDir dir;
    fs::path data = dir / "data";
    fs::create_directories(data);
    std::string old_ticket = ActorTickets::load_or_create(data).issue_actor_ticket(7);
    test::write_file(data / kActorKeyFile, std::string(size, 'k'));
    test::write_file(data / (std::string(kActorKeyFile) + ".partial-Xy12Ab"), "setengah");

    test::LogCapture log(dir / "logs");
    ActorTickets tickets = ActorTickets::load_or_create(data);
    EXPECT_FALSE(tickets.verify(old_ticket)) << size;
    auto records = log.records();
    ASSERT_EQ(records.size(), 1u) << size;
    EXPECT_EQ(records[0].level, "WARN");
    EXPECT_EQ(records[0].message,
              "Kunci sesi " + (data / kActorKeyFile).string() + " rusak (ukuran " + std::to_string(size) +
                  " byte, seharusnya 32); kunci baru dibuat, halaman yang terbuka perlu login ulang");

    // The new key is in place, private, and kept by the next start.
    EXPECT_EQ(names_in(data), std::vector<std::string>{kActorKeyFile}) << "no temporary file is left";
    EXPECT_EQ(fs::file_size(data / kActorKeyFile), 32u);
    EXPECT_EQ(fs::status(data / kActorKeyFile).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ActorTickets::load_or_create(data).verify(tickets.issue_actor_ticket(7)), 7);
  }
}

TEST(ActorTicketKey, AFolderThatCannotHoldTheKeyStopsTheStartWithTheReason) {
  test::TempDir dir;
  test::write_file(dir / "berkas", "bukan folder");
  try {
    ActorTickets::load_or_create(dir / "berkas");
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), ::testing::StartsWith("Gagal menyiapkan kunci sesi " + (dir / "berkas").string()));
  }
}

}  // namespace
}  // namespace orven::app
