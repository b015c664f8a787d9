#pragma once
// The hand-over between the thread that reads a file piece by piece and the
// workers that compress or inflate the pieces: pieces wait in the order they
// were pushed, a worker marks each one done, and the reading thread waits for
// them in its own order.

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace orven::db {

// The workers of a job on every processor: `wanted` when set, else one per
// processor, at most 16.
inline unsigned worker_count(unsigned wanted) {
  if (wanted > 0) return wanted;
  return std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
}

// `Item` has a `bool done`, which only the queue sets.
template <class Item>
class WorkQueue {
 public:
  void push(Item* item) {
    {
      std::lock_guard lock(mutex_);
      item->done = false;
      waiting_.push_back(item);
    }
    work_.notify_one();
  }

  // The next item to work on; null once closed.
  Item* take() {
    std::unique_lock lock(mutex_);
    work_.wait(lock, [&] { return closed_ || !waiting_.empty(); });
    if (waiting_.empty()) return nullptr;
    Item* item = waiting_.front();
    waiting_.pop_front();
    return item;
  }

  // What the worker wrote into the item is seen by whoever waited for it.
  void finished(Item* item) {
    {
      std::lock_guard lock(mutex_);
      item->done = true;
    }
    done_.notify_all();
  }

  void wait_done(Item* item) {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return item->done; });
  }

  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      waiting_.clear();
    }
    work_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::deque<Item*> waiting_;
  bool closed_ = false;
};

// Workers that take items from the queue until it closes; closed and joined
// when this ends.
template <class Item>
class Workers {
 public:
  template <class Make>
  Workers(WorkQueue<Item>& queue, unsigned count, Make make_worker) : queue_(queue) {
    threads_.reserve(count);
    try {
      for (unsigned i = 0; i < count; ++i) threads_.emplace_back(make_worker());
    } catch (...) {
      // No thread may outlive the queue: those started end before the failure goes on.
      stop();
      throw;
    }
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;
  ~Workers() { stop(); }

 private:
  void stop() {
    queue_.close();
    for (auto& t : threads_) t.join();
  }

  WorkQueue<Item>& queue_;
  std::vector<std::thread> threads_;
};

}  // namespace orven::db
