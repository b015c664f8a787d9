#pragma once
// Runs the automatic backup again and again for the life of the process: a
// pause of `period`, then one run, waited for, so two runs never overlap.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace orven::app {

inline constexpr std::chrono::seconds kBackupTimerPeriod{1800};

class BackupTimer {
 public:
  // The first run comes one period after the start. A run that throws is
  // ignored and the timer goes on.
  BackupTimer(std::chrono::milliseconds period, std::function<void()> job);
  // Stops after the run under way, if any.
  ~BackupTimer();
  BackupTimer(const BackupTimer&) = delete;
  BackupTimer& operator=(const BackupTimer&) = delete;

 private:
  void loop();

  std::chrono::milliseconds period_;
  std::function<void()> job_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace orven::app
