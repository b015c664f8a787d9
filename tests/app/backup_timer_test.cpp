/*
 * Checks that the timer keeps its runs apart, goes on after a run that throws, and waits one
 * period before the first.
 */
#include "app/backup_timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>

namespace orven::app {
namespace {

TEST(BackupTimer, RunsNeverOverlapAndAFailedRunDoesNotStopTheTimer) {
  std::atomic<int> runs{0};
  std::atomic<int> running{0};
  std::atomic<int> most_at_once{0};
  std::mutex mutex;
  std::condition_variable enough;
  {
    BackupTimer timer(std::chrono::milliseconds(1), [&] {
      int now = ++running;
      // now exceeds 1 only while another run is still between the two counter changes, so a peak
      // of 1 shows that none overlapped.
      most_at_once = std::max(most_at_once.load(), now);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));  // longer than the period
      --running;
      int n = ++runs;
      if (n == 3) {
        std::lock_guard lock(mutex);
        enough.notify_all();
      }
      // Thrown after the counters are updated, so the failed run is the first of the three
      // awaited.
      if (n == 1) throw std::runtime_error("backup failed");
    });
    std::unique_lock lock(mutex);
    enough.wait(lock, [&] { return runs >= 3; });
  }
  EXPECT_GE(runs, 3);
  EXPECT_EQ(most_at_once, 1);
}

TEST(BackupTimer, TheFirstRunWaitsForAWholePeriod) {
  std::atomic<int> runs{0};
  {
    BackupTimer timer(std::chrono::hours(1), [&] { ++runs; });
  }
  // Read once the timer is destroyed, so ending it early neither runs the job nor waits out the
  // hour.
  EXPECT_EQ(runs, 0);
}

}  // namespace
}  // namespace orven::app
