#include "db/store/posting_turn.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace orven::db {
namespace {

// A posting waiting for its turn: the one ending hands the turn to it alone.
struct Waiter {
  std::thread::id who;
  std::condition_variable wake;
  bool handed = false;
};

struct Turns {
  std::mutex mutex;
  std::deque<Waiter*> waiting;  // in the order they asked
  std::optional<std::thread::id> holder;
  int depth = 0;  // the holder's nested turns
};

// Never destroyed: a lease may end while the process exits.
Turns& turns() {
  static Turns& t = *new Turns;
  return t;
}

}  // namespace

PostingTurn wait_posting_turn() {
  Turns& t = turns();
  const auto me = std::this_thread::get_id();
  std::unique_lock lock(t.mutex);
  if (t.holder == me) {
    ++t.depth;
    return PostingTurn();
  }
  if (!t.holder && t.waiting.empty()) {
    t.holder = me;
    t.depth = 1;
    return PostingTurn();
  }
  Waiter waiter{me, {}, false};
  t.waiting.push_back(&waiter);
  waiter.wake.wait(lock, [&] { return waiter.handed; });
  return PostingTurn();
}

std::size_t postings_waiting() {
  Turns& t = turns();
  std::lock_guard lock(t.mutex);
  return t.waiting.size();
}

void PostingTurn::release() noexcept {
  if (!std::exchange(active_, false)) return;
  Turns& t = turns();
  std::lock_guard lock(t.mutex);
  if (--t.depth > 0) return;
  if (t.waiting.empty()) {
    t.holder.reset();
    return;
  }
  // Handed over directly, so no later arrival slips in between.
  Waiter* next = t.waiting.front();
  t.waiting.pop_front();
  t.holder = next->who;
  t.depth = 1;
  next->handed = true;
  next->wake.notify_one();
}

}  // namespace orven::db
