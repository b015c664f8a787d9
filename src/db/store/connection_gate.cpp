/*
 * Builds a shared and exclusive lock, counted per thread, from one mutex and one condition
 * variable. The exclusive side first claims `writer`, which stops new sharers on other threads,
 * and then waits for the shares already out. Waiters wait for different conditions, so a release
 * that can satisfy one wakes them all.
 */
#include "db/store/connection_gate.h"

#include <condition_variable>
#include <mutex>
#include <unordered_map>

#include "base/counted_wait.h"

namespace orven::db {
namespace {

struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  std::unordered_map<std::thread::id, int> shares;  // by holding thread
  int shared = 0;                                   // all shares together
  std::optional<std::thread::id> writer;            // waiting for the gate alone, or holding it
  int exclusive_depth = 0;
  int waiters = 0;  // threads waiting at the gate (wait_counted)
};

// Never destroyed: a connection may end while the process exits.
Gate& gate() {
  static Gate& g = *new Gate;
  return g;
}

}  // namespace

GateShare share_database_gate() {
  Gate& g = gate();
  const auto me = std::this_thread::get_id();
  std::unique_lock lock(g.mutex);
  wait_counted(g.changed, lock, g.waiters, std::nullopt, [&] {
    if (g.writer == me) return true;
    auto it = g.shares.find(me);
    // A thread that already has a share passes even a waiting writer: that writer waits for this
    // very share, so blocking here would leave both stuck.
    if (it != g.shares.end() && it->second > 0) return true;
    return !g.writer.has_value();
  });
  ++g.shares[me];
  ++g.shared;
  return GateShare(me);
}

GateShare& GateShare::operator=(GateShare&& other) noexcept {
  if (this != &other) {
    release();
    owner_ = std::exchange(other.owner_, std::nullopt);
  }
  return *this;
}

void GateShare::release() noexcept {
  if (!owner_) return;
  Gate& g = gate();
  std::lock_guard lock(g.mutex);
  auto it = g.shares.find(*owner_);
  // The entry goes at zero, so the map does not grow with threads that have ended.
  if (it != g.shares.end() && --it->second == 0) g.shares.erase(it);
  --g.shared;
  owner_.reset();
  g.changed.notify_all();
}

std::optional<GateExclusive> take_database_gate(std::chrono::milliseconds wait) {
  Gate& g = gate();
  const auto me = std::this_thread::get_id();
  // One deadline covers both waits: with 5000 ms given and 3000 spent on another writer, 2000
  // remain for the sharers.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::unique_lock lock(g.mutex);
  if (g.writer == me) {
    ++g.exclusive_depth;
    return GateExclusive();
  }
  if (!wait_counted(g.changed, lock, g.waiters, deadline, [&] { return !g.writer.has_value(); })) return std::nullopt;
  g.writer = me;
  auto others_done = [&] {
    auto it = g.shares.find(me);
    // The caller's own shares do not count against it. With 3 shares out and 1 of them its own it
    // waits; once the total is 1 it goes on.
    return g.shared == (it == g.shares.end() ? 0 : it->second);
  };
  if (!wait_counted(g.changed, lock, g.waiters, deadline, others_done)) {
    // The claim alone was holding new sharers back, so it is withdrawn and they are woken.
    g.writer.reset();
    g.changed.notify_all();
    return std::nullopt;
  }
  g.exclusive_depth = 1;
  return GateExclusive();
}

bool database_gate_claimed_alone() {
  Gate& g = gate();
  std::lock_guard lock(g.mutex);
  return g.writer.has_value();
}

int database_gate_waiters() {
  Gate& g = gate();
  std::lock_guard lock(g.mutex);
  return g.waiters;
}

void GateExclusive::release() noexcept {
  if (!std::exchange(active_, false)) return;
  Gate& g = gate();
  std::lock_guard lock(g.mutex);
  if (--g.exclusive_depth > 0) return;
  g.writer.reset();
  g.changed.notify_all();
}

}  // namespace orven::db
