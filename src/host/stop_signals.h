#pragma once
// SIGTERM and SIGINT end the program in order instead of at once: a thread
// of its own runs the given stop while the program winds down normally.

#include <functional>
#include <thread>

namespace orven::host {

class StopSignals {
 public:
  // Installs the handlers; `on_stop` runs on the watching thread at the
  // first of the signals.
  explicit StopSignals(std::function<void()> on_stop);
  // Puts the default handlers back and ends the watching thread.
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  std::thread watcher_;
};

}  // namespace orven::host
