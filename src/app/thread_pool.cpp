#include "app/thread_pool.h"

namespace orven::app {

ThreadPool::ThreadPool(std::size_t threads) {
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

ThreadPool::~ThreadPool() {
  {
    std::deque<std::function<void()>> dropped;  // released after the lock
    std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped.swap(jobs_);
    for (Waiting* w : waiting_) w->wake.notify_one();
  }
  for (auto& t : threads_) t.join();
}

void ThreadPool::post(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  // Once stopping, the threads that waited are gone; a job posted now (by a
  // running job) is dropped like the queued ones.
  if (stopping_) return;
  if (waiting_.empty()) {
    jobs_.push_back(std::move(job));
    return;
  }
  Waiting* w = waiting_.back();
  waiting_.pop_back();
  w->job = std::move(job);
  w->handed = true;
  w->wake.notify_one();
}

std::size_t ThreadPool::idle_threads() {
  std::lock_guard lock(mutex_);
  return waiting_.size();
}

void ThreadPool::run() {
  Waiting me;
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      if (stopping_) return;
      if (!jobs_.empty()) {
        job = std::move(jobs_.front());
        jobs_.pop_front();
      } else {
        waiting_.push_back(&me);
        me.wake.wait(lock, [&] { return stopping_ || me.handed; });
        if (stopping_) {
          // A job handed over but not yet started is dropped like a queued one.
          std::function<void()> dropped = std::move(me.job);
          lock.unlock();
          return;
        }
        job = std::move(me.job);
        me.handed = false;
      }
    }
    job();
  }
}

}  // namespace orven::app
