// Postings take turns in the program, in the order they ask: every sale is
// answered, none refused because another posting runs, and the sale numbers
// follow the order of arrival.

#include "db/store/posting_turn.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "app/command_table.h"
#include "app/dispatcher.h"
#include "db/fifo.h"
#include "db/transaksi/checkout_fixture.h"
#include "test_support/sale_args.h"

namespace orven::db {
namespace {

using namespace std::chrono_literals;

class PostingTurns : public test::CheckoutTest {
 protected:
  PostingTurns() { teh_ = product("P-T", "Teh", 100'000); }

  Json sale_args() const { return test::cash_sale_args(test::kSaleKasir, teh_, 10'000, 1); }

  // Waits (without a time limit) until `n` postings wait for their turn.
  static void until_waiting(std::size_t n) {
    while (postings_waiting() < n) std::this_thread::sleep_for(1ms);
  }

  std::int64_t teh_ = 0;
};

TEST_F(PostingTurns, SalesWaitingForTheirTurnPostInTheOrderTheyArrived) {
  constexpr int kSales = 12;
  std::vector<std::string> numbers(kSales);
  std::vector<std::thread> counters;
  {
    // A long posting holds the turn while the sales arrive one by one.
    PostingTurn held = wait_posting_turn();
    for (int i = 0; i < kSales; ++i) {
      counters.emplace_back([&, i] {
        Result<Json> r = app_.run("db_checkout", sale_args());
        numbers[static_cast<std::size_t>(i)] = r ? (*r)["id_penjualan"].get<std::string>() : "refused: " + r.error();
      });
      until_waiting(static_cast<std::size_t>(i) + 1);
    }
  }
  for (auto& t : counters) t.join();
  std::vector<std::string> expected;
  for (int n = 1; n <= kSales; ++n) expected.push_back(number(n));
  EXPECT_EQ(numbers, expected);
  EXPECT_EQ(stock(teh_), 100'000 - kSales);
  EXPECT_EQ(postings_waiting(), 0U);
}

TEST_F(PostingTurns, ManyCountersPostingAtOnceAreAllAnsweredAndNoneRefused) {
  constexpr int kCounters = 24;
  constexpr int kSalesEach = 15;
  app::ActorTickets tickets(std::vector<std::uint8_t>(32, 7));
  app::Dispatcher dispatcher(app::command_table(), app_.context(), &tickets, app::Dispatcher::Pools{16, 1});
  const std::string ticket = app_.ticket(tickets, test::kSaleKasir);
  std::atomic<int> answered{0};
  std::mutex mutex;
  std::vector<std::string> refusals;
  std::vector<std::thread> counters;
  for (int c = 0; c < kCounters; ++c) {
    counters.emplace_back([&] {
      for (int s = 0; s < kSalesEach; ++s) {
        app::Reply r = dispatcher.call(app::Call{"db_checkout", sale_args(), ticket});
        ++answered;
        if (!r.ok) {
          std::lock_guard lock(mutex);
          refusals.push_back(r.body.dump());
        }
      }
    });
  }
  for (auto& t : counters) t.join();
  EXPECT_EQ(answered, kCounters * kSalesEach);
  EXPECT_EQ(refusals, std::vector<std::string>{});
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM penjualan"), kCounters * kSalesEach);
  EXPECT_EQ(stock(teh_), 100'000 - kCounters * kSalesEach);
  EXPECT_TRUE(check_fifo_consistency(db_).empty());
}

TEST_F(PostingTurns, AThreadHoldingTheTurnTakesItAgainWithoutWaiting) {
  Db outer = open_posting_connection(app_.app());
  std::thread other([&] {
    Db db = open_posting_connection(app_.app());  // waits for `outer`
  });
  until_waiting(1);
  {
    Db nested = open_posting_connection(app_.app());  // would deadlock if it queued behind `other`
    EXPECT_NE(nested.raw(), outer.raw());
  }
  EXPECT_EQ(postings_waiting(), 1U);
  { Db ended = std::move(outer); }
  other.join();
  EXPECT_EQ(postings_waiting(), 0U);
}

}  // namespace
}  // namespace orven::db
