#include "app/backup_timer.h"

namespace orven::app {

BackupTimer::BackupTimer(std::chrono::milliseconds period, std::function<void()> job)
    : period_(period), job_(std::move(job)), thread_([this] { loop(); }) {}

BackupTimer::~BackupTimer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void BackupTimer::loop() {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      if (wake_.wait_for(lock, period_, [this] { return stopping_; })) return;
    }
    try {
      job_();
    } catch (...) {
      // The backup reports its own failures; the timer only goes on.
    }
  }
}

}  // namespace orven::app
