/*
 * Runs the logger in a temporary folder and checks the files it leaves, from the layout of one
 * line to the rotation of app.log at its size limit. The clock stands still at 2025-03-01 02:15:07
 * UTC, so the name of a rotated copy is known in advance. The logger is process-wide state: a test
 * calls init, writes, then calls shutdown, and TearDown repeats the shutdown in case an assertion
 * ended the test early.
 */
#include "base/log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "test_support/temp_dir.h"

namespace orven {
namespace {

namespace fs = std::filesystem;
using std::chrono::system_clock;

// timegm reads the fields as UTC, so the expected text does not depend on the machine's time zone.
// tm counts years from 1900 and months from 0: March 2025 becomes 125 and 2.
system_clock::time_point utc(int y, int mo, int d, int h, int mi, int s) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  return system_clock::from_time_t(timegm(&tm));
}

// Directory order is unspecified, hence the sort. '.' sorts before '_', which puts app.log ahead
// of its rotated copies.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class LogTest : public ::testing::Test {
 protected:
  // The clock handed to the logger captures this fixture, so the logger has to stop before the
  // fixture is destroyed.
  void TearDown() override { log::shutdown(); }
  log::Config config(std::uint64_t max_bytes = 2'000'000) {
    log::Config c;
    c.dir = dir_.path() / "logs";
    c.max_bytes = max_bytes;
    c.to_stdout = false;
    c.clock = [this] { return now_; };
    return c;
  }
  test::TempDir dir_;
  system_clock::time_point now_ = utc(2025, 3, 1, 2, 15, 7);
};

TEST(LogFormat, LineCarriesUtcDateTimeTargetAndLevelInBrackets) {
  EXPECT_EQ(log::format_line(utc(2025, 3, 1, 2, 15, 7), "pos_desktop_lib", log::Level::Info, "Setup aplikasi selesai"),
            "[2025-03-01][02:15:07][pos_desktop_lib][INFO] Setup aplikasi selesai");
  EXPECT_EQ(log::format_line(utc(2025, 12, 31, 23, 59, 59), "pos_desktop_lib::db::backup", log::Level::Warn, "x"),
            "[2025-12-31][23:59:59][pos_desktop_lib::db::backup][WARN] x");
  EXPECT_EQ(log::format_line(utc(2025, 1, 2, 3, 4, 5), "t", log::Level::Error, "e"), "[2025-01-02][03:04:05][t][ERROR] e");
}

TEST_F(LogTest, WritesInfoAndAboveAndDropsDebug) {
  log::init(config());
  log::info("pos_desktop_lib", "Memulai ORVEN POS Offline v{}", "0.10.5");
  log::write(log::Level::Debug, "pos_desktop_lib", "tidak ditulis");
  log::write(log::Level::Trace, "pos_desktop_lib", "tidak ditulis");
  log::warn("pos_desktop_lib::db::connection", "Gagal membuat folder {}: {}", "/x", "y");
  log::shutdown();
  EXPECT_EQ(test::read_file(dir_.path() / "logs" / "app.log"),
            "[2025-03-01][02:15:07][pos_desktop_lib][INFO] Memulai ORVEN POS Offline v0.10.5\n"
            "[2025-03-01][02:15:07][pos_desktop_lib::db::connection][WARN] Gagal membuat folder /x: y\n");
}

TEST_F(LogTest, RotatesBeforeAWriteWouldPassTheLimitAndKeepsFourteenCopies) {
  fs::path logs = dir_.path() / "logs";
  fs::create_directories(logs);
  for (int i = 0; i < 14; ++i) test::write_file(logs / fmt::format("app_2024-01-{:02}_00-00-00.log", i + 1), "old");
  // Ten bytes of room are left under the 2,000,000 limit, too few for a ten-character message plus
  // its frame.
  test::write_file(logs / "app.log", std::string(1'999'990, 'x'));
  log::init(config());
  log::info("t", "0123456789");  // 31 bytes with its frame: passes the limit
  log::shutdown();

  auto names = names_in(logs);
  ASSERT_EQ(names.size(), 15u);
  EXPECT_EQ(names.front(), "app.log");
  EXPECT_EQ(std::count(names.begin(), names.end(), "app_2024-01-01_00-00-00.log"), 0);  // the oldest went
  EXPECT_EQ(std::count(names.begin(), names.end(), "app_2025-03-01_02-15-07.log"), 1);
  EXPECT_EQ(fs::file_size(logs / "app_2025-03-01_02-15-07.log"), 1'999'990u);
  EXPECT_EQ(test::read_file(logs / "app.log"), "[2025-03-01][02:15:07][t][INFO] 0123456789\n");
}

TEST_F(LogTest, AFileExactlyAtTheLimitStaysAndTheNextWriteRotates) {
  auto c = config(100);
  log::init(c);
  std::string line = log::format_line(now_, "t", log::Level::Info, "") + "\n";
  // The frame with its line feed is 33 bytes, which leaves 67 for the message.
  std::string text(100 - line.size(), 'a');
  log::info("t", "{}", text);  // exactly 100 bytes
  // Read while the logger is still open, so the line must have reached the file by the time info
  // returns.
  EXPECT_EQ(fs::file_size(c.dir / "app.log"), 100u);
  log::info("t", "b");
  log::shutdown();
  EXPECT_TRUE(fs::exists(c.dir / "app_2025-03-01_02-15-07.log"));
}

TEST_F(LogTest, TwoRotationsInOneSecondKeepTheEarlierCopyAsBak) {
  // Each line is 45 bytes, over the limit by itself, so the second and third writes both rotate.
  // Copy names go down to the second only, so both rotations want the same name.
  auto c = config(40);
  log::init(c);
  log::info("t", "aaaaaaaaaaaa");
  log::info("t", "bbbbbbbbbbbb");  // rotation 1
  log::info("t", "cccccccccccc");  // rotation 2, same second
  log::shutdown();
  EXPECT_EQ(test::read_file(c.dir / "app_2025-03-01_02-15-07.log.bak"), "[2025-03-01][02:15:07][t][INFO] aaaaaaaaaaaa\n");
  EXPECT_EQ(test::read_file(c.dir / "app_2025-03-01_02-15-07.log"), "[2025-03-01][02:15:07][t][INFO] bbbbbbbbbbbb\n");
}

TEST_F(LogTest, AnOversizedFileFoundAtStartIsRotatedAtOnce) {
  auto c = config(50);
  fs::create_directories(c.dir);
  test::write_file(c.dir / "app.log", std::string(50, 'z'));
  // Nothing is logged here, so the rotation must come from init, which already acts on a file of
  // exactly 50 bytes, the limit.
  log::init(c);
  log::shutdown();
  EXPECT_EQ(fs::file_size(c.dir / "app.log"), 0u);
  EXPECT_EQ(fs::file_size(c.dir / "app_2025-03-01_02-15-07.log"), 50u);
}

}  // namespace
}  // namespace orven
