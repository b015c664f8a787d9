// The gate of pos.db: connections share it, the one who takes it alone waits
// a bounded time for them, and nested holds on one thread never wait.

#include "db/store/connection_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "db/store/connection.h"
#include "test_support/app_fixture.h"
#include "test_support/eventually.h"

namespace orven::db {
namespace {

using namespace std::chrono_literals;

// A thread that holds a share of the gate until the test lets it go, as a
// command does with its connection.
class SharingThread {
 public:
  SharingThread()
      : thread_([this] {
          GateShare share = share_database_gate();
          holding_.set_value();
          let_go_.get_future().wait();
        }) {
    holding_.get_future().wait();
  }
  ~SharingThread() { let_go(); }
  void let_go() {
    if (!thread_.joinable()) return;
    let_go_.set_value();
    thread_.join();
  }

 private:
  std::promise<void> holding_, let_go_;
  std::thread thread_;
};

// Runs `work` on its own thread and answers whether it ended within `within`.
template <class Work>
bool ends_within(std::chrono::milliseconds within, Work work, std::future<void>& done) {
  done = std::async(std::launch::async, std::move(work));
  return done.wait_for(within) == std::future_status::ready;
}

TEST(DatabaseGate, AThreadHoldingTheGateTakesItAgainWhileAnotherWaitsToHoldItAlone) {
  GateShare outer = share_database_gate();
  auto alone = std::async(std::launch::async, [] { return take_database_gate(5s).has_value(); });
  ASSERT_TRUE(test::eventually(database_gate_claimed_alone));  // the other thread now waits for `outer`
  {
    GateShare nested = share_database_gate();  // would deadlock if it queued behind the waiter
    GateShare deeper = share_database_gate();
  }
  outer.release();
  EXPECT_TRUE(alone.get());
}

TEST(DatabaseGate, TheThreadHoldingItAloneSharesAndTakesItAgainWithoutWaiting) {
  auto held = take_database_gate(1s);
  ASSERT_TRUE(held);
  {
    GateShare share = share_database_gate();
    auto again = take_database_gate(0ms);
    EXPECT_TRUE(again);
  }
  // Still held alone after the nested release: another thread waits.
  std::future<void> other;
  EXPECT_FALSE(ends_within(
      100ms, [] { GateShare s = share_database_gate(); }, other));
  held->release();
  EXPECT_EQ(other.wait_for(5s), std::future_status::ready);
}

TEST(DatabaseGate, NewSharersWaitWhileSomeoneWaitsToHoldItAlone) {
  SharingThread reader;
  auto alone = std::async(std::launch::async, [] {
    auto g = take_database_gate(5s);
    return g.has_value();
  });
  ASSERT_TRUE(test::eventually(database_gate_claimed_alone));
  std::future<void> late;
  EXPECT_FALSE(ends_within(
      100ms, [] { GateShare s = share_database_gate(); }, late))
      << "a new connection went ahead of the waiting restore";
  reader.let_go();
  EXPECT_TRUE(alone.get());
  EXPECT_EQ(late.wait_for(5s), std::future_status::ready);
}

TEST(DatabaseGate, TheBoundedWaitGivesUpAndLetsWaitingSharersGoOn) {
  SharingThread reader;
  std::future<void> late;
  auto alone = std::async(std::launch::async, [] { return take_database_gate(300ms).has_value(); });
  ASSERT_TRUE(test::eventually(database_gate_claimed_alone, 300ms));
  ends_within(
      0ms, [] { GateShare s = share_database_gate(); }, late);
  EXPECT_FALSE(alone.get());
  EXPECT_EQ(late.wait_for(5s), std::future_status::ready) << "a sharer stayed blocked after the wait gave up";
  reader.let_go();
  EXPECT_TRUE(take_database_gate(0ms));
}

// Every opener of pos.db holds the gate while its connection is in use; a
// connection kept idle between commands holds nothing.
TEST(DatabaseGate, ALeasedConnectionHoldsTheGateAndAnIdleKeptOneDoesNot) {
  test::AppFixture fx;
  for (auto open : {&open_db_connection, &open_posting_connection}) {
    std::promise<void> holding, let_go, idle, finish;
    std::thread command([&] {
      {
        Db db = open(fx.app());
        holding.set_value();
        let_go.get_future().wait();
      }
      idle.set_value();  // the connection is kept by this thread, unused
      finish.get_future().wait();
    });
    holding.get_future().wait();
    EXPECT_FALSE(take_database_gate(100ms)) << "the gate was free while a connection was in use";
    let_go.set_value();
    idle.get_future().wait();
    EXPECT_TRUE(take_database_gate(0ms)) << "an idle kept connection held the gate";
    finish.set_value();
    command.join();
  }
}

}  // namespace
}  // namespace orven::db
