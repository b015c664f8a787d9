#pragma once
// A wait on a condition that counts its waiters while they wait, so a caller
// that orders threads around it (one must be waiting before another lets it
// go on) reads the count instead of sleeping for a time a busy machine may
// outlast.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace orven {

// Waits on `changed` until `ready` (or the deadline, when there is one),
// counted in `waiters`, which `lock` guards, meanwhile; whether it came.
template <class Ready>
bool wait_counted(std::condition_variable& changed, std::unique_lock<std::mutex>& lock, int& waiters,
                  std::optional<std::chrono::steady_clock::time_point> deadline, Ready ready) {
  if (ready()) return true;
  ++waiters;
  bool came = true;
  if (deadline)
    came = changed.wait_until(lock, *deadline, ready);
  else
    changed.wait(lock, ready);
  --waiters;
  return came;
}

}  // namespace orven
