#pragma once
// A fixed set of threads taking jobs from one queue. Jobs still queued when
// the pool is destroyed are dropped; running ones are waited for.
//
// The thread that went idle last takes the next job. Commands one after
// another then run on one thread and so on its kept connection, whose page
// cache and prepared statements are warm, and the kept connections stay as
// few as the commands that ran at once.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace orven::app {

class ThreadPool {
 public:
  explicit ThreadPool(std::size_t threads);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  void post(std::function<void()> job);

  // The threads waiting for work now.
  std::size_t idle_threads();

 private:
  // A thread waiting for work: a job handed to it wakes it alone.
  struct Waiting {
    std::condition_variable wake;
    std::function<void()> job;
    bool handed = false;
  };

  void run();

  std::mutex mutex_;
  std::deque<std::function<void()>> jobs_;  // posted while every thread was busy
  std::vector<Waiting*> waiting_;           // the last to go idle at the back
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace orven::app
