#pragma once
// SIGTERM and SIGINT end the program in order instead of at once: a thread
// of its own runs the given stop while the program winds down normally. The
// program ends within a bound all the same: when it is still running that
// long after the signal (a command waiting on something that never comes
// holds the winding down), it is ended as a second signal would end it.
// Everything it acknowledged is on disk by then, as after a power cut.

#include <chrono>
#include <functional>
#include <thread>

namespace orven::host {

// How long the program may take to end after a stop signal.
inline constexpr std::chrono::milliseconds kStopBound{10'000};

class StopSignals {
 public:
  // Installs the handlers; `on_stop` runs on the watching thread at the
  // first of the signals, and the program ends at the latest `bound` later.
  explicit StopSignals(std::function<void()> on_stop, std::chrono::milliseconds bound = kStopBound);
  // Puts the default handlers back. Without a signal it ends the watching
  // thread; after one, once `on_stop` has returned, it leaves the thread to
  // keep the bound until the process ends.
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  std::thread watcher_;
};

}  // namespace orven::host
