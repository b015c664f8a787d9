// A stop signal ends the program within its bound: in order when nothing
// holds the winding down, and at the bound when a command it waits for
// never returns.

#include "host/stop_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "db/store/database.h"
#include "test_support/eventually.h"
#include "test_support/outside_sqlite.h"
#include "test_support/own_path.h"
#include "test_support/program.h"
#include "test_support/raw_http.h"
#include "test_support/sale_args.h"
#include "test_support/stock_postings.h"
#include "test_support/temp_dir.h"
#include "test_support/test_db.h"

namespace orven::host {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(StopSignalsDeathTest, AProgramStillWindingDownAtTheBoundIsEnded) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        StopSignals signals([] {}, 300ms);
        ::raise(SIGTERM);
        // What the winding down waits for never comes.
        for (;;) ::pause();
      },
      ::testing::KilledBySignal(SIGTERM), "");
}

TEST(StopSignalsDeathTest, AProgramThatEndsInTimeEndsAsItWould) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atomic<bool> stopped{false};
        {
          StopSignals signals([&] { stopped = true; }, 30s);
          ::raise(SIGTERM);
          while (!stopped) std::this_thread::sleep_for(1ms);
        }
        std::exit(stopped ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(StopSignals, WithoutASignalItEndsWithItsScopeAndTheStopNeverRuns) {
  std::atomic<bool> stopped{false};
  for (int i = 0; i < 3; ++i) {
    StopSignals signals([&] { stopped = true; });
  }
  EXPECT_FALSE(stopped);
}

// The program's sales wait behind a write lock another program holds on
// pos.db, each up to SQLite's timeout, one after another: winding down in
// order would wait for them all. SIGTERM ends it within the bound.
TEST(StopSignalProgram, TheProgramEndsWithinTheBoundWhileItsCommandsWait) {
  test::TempDir dir;
  fs::path data = dir / "data";
  test::Program program(data, test::free_port());
  std::string ticket = test::set_up_shop(program).admin_ticket;
  std::int64_t product = 0;
  {
    db::Db db = db::Db::open(test::own_path(data / "pos.db"));
    product = test::add_product(db, "P-1", "Teh", 0, {{1, 1, 900, 1'000}});
    test::open_stock(db, product, 1'000);
  }
  ASSERT_EQ(test::post_sale(program, ticket, product, 1'000, 1).status, 200);

  int lock = test::start_outside_lock(data / "pos.db", 120);
  ASSERT_GT(lock, 0);
  // Each sale waits in the program, behind the lock or the sale before it,
  // once the program has read its request whole.
  constexpr int kWaitingSales = 8;
  const std::string sale = test::cash_sale_args(1, product, 1'000, 1).dump();
  const std::string headers =
      fmt::format("X-Orven-Token: {}\r\nX-Orven-Actor: {}\r\nContent-Type: application/json\r\nContent-Length: {}\r\n",
                  program.secret(), ticket, sale.size());
  std::vector<test::RawConnection> sales;
  for (int i = 0; i < kWaitingSales; ++i) {
    sales.emplace_back(program.port());
    EXPECT_TRUE(sales.back().send(test::request_head("POST", "/ipc/db_checkout", program.port(), headers) + sale));
  }
  EXPECT_TRUE(test::eventually(
      [&] { return std::all_of(sales.begin(), sales.end(), [](const auto& c) { return c.read_whole_by_peer(); }); },
      60s, 10ms));

  auto signalled = std::chrono::steady_clock::now();
  program.stop(SIGTERM);
  auto took = std::chrono::steady_clock::now() - signalled;
  ::kill(lock, SIGKILL);
  ::waitpid(lock, nullptr, 0);
  EXPECT_LT(took, kStopBound + 3s);

  // What the program acknowledged before is still there.
  db::Db db = db::Db::open(test::own_path(data / "pos.db"));
  EXPECT_EQ(db.query("PRAGMA integrity_check").first_text(), "ok");
  EXPECT_GE(db.query("SELECT COUNT(*) FROM penjualan").single_int64(), 1);
}

}  // namespace
}  // namespace orven::host
