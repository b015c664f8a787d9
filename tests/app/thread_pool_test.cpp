// The command threads: every job runs, the thread that went idle last takes
// the next job (so commands one after another share one kept connection),
// and destroying the pool waits for running jobs and drops queued ones.

#include "app/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <memory>
#include <set>
#include <thread>

namespace orven::app {
namespace {

void wait_until_all_idle(ThreadPool& pool, std::size_t threads) {
  while (pool.idle_threads() < threads) std::this_thread::yield();
}

// Runs one job once every thread waits, and answers the thread that ran it.
std::thread::id run_and_wait(ThreadPool& pool, std::size_t threads) {
  wait_until_all_idle(pool, threads);
  std::promise<std::thread::id> ran;
  auto id = ran.get_future();
  pool.post([&ran] { ran.set_value(std::this_thread::get_id()); });
  return id.get();
}

TEST(ThreadPool, JobsOneAfterAnotherRunOnTheThreadThatWentIdleLast) {
  ThreadPool pool(8);
  // Every thread busy at once, then idle again in turn.
  std::latch all_started(8);
  std::promise<void> go;
  std::shared_future<void> released = go.get_future().share();
  std::vector<std::future<void>> done;
  for (int i = 0; i < 8; ++i) {
    auto finished = std::make_shared<std::promise<void>>();
    done.push_back(finished->get_future());
    pool.post([&all_started, released, finished] {
      all_started.count_down();
      released.wait();
      finished->set_value();
    });
  }
  all_started.wait();
  go.set_value();
  for (auto& d : done) d.wait();

  std::thread::id first = run_and_wait(pool, 8);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(run_and_wait(pool, 8), first);
}

TEST(ThreadPool, JobsPostedWhileEveryThreadIsBusyAllRunOnDistinctThreadsAtOnce) {
  ThreadPool pool(3);
  std::latch all_running(3);
  std::mutex mutex;
  std::set<std::thread::id> threads;
  std::vector<std::future<void>> done;
  for (int i = 0; i < 3; ++i) {
    auto finished = std::make_shared<std::promise<void>>();
    done.push_back(finished->get_future());
    pool.post([&, finished] {
      {
        std::lock_guard lock(mutex);
        threads.insert(std::this_thread::get_id());
      }
      all_running.arrive_and_wait();  // only three threads at once can pass
      finished->set_value();
    });
  }
  std::atomic<int> queued_ran = 0;
  for (int i = 0; i < 50; ++i) pool.post([&] { ++queued_ran; });
  for (auto& d : done) d.wait();
  EXPECT_EQ(threads.size(), 3u);
  while (queued_ran < 50) std::this_thread::yield();
}

TEST(ThreadPool, DestroyingWaitsForRunningJobsAndDropsQueuedOnes) {
  std::atomic<bool> running_finished = false;
  std::atomic<int> queued_ran = 0;
  std::promise<void> started;
  {
    ThreadPool pool(1);
    pool.post([&] {
      started.set_value();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      running_finished = true;
    });
    started.get_future().wait();
    for (int i = 0; i < 5; ++i) pool.post([&] { ++queued_ran; });
  }
  EXPECT_TRUE(running_finished);
  EXPECT_EQ(queued_ran, 0);
}

}  // namespace
}  // namespace orven::app
