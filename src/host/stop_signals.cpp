#include "host/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>

#include "base/log.h"

namespace orven::host {
namespace {

// The handler may only write a byte; the watching thread reads it.
int g_pipe[2] = {-1, -1};

constexpr char kSignalled = 's';
constexpr char kQuit = 'q';

// Where the watching thread is: waiting for a signal, running the stop,
// keeping the bound, or told to end without a signal.
enum WatchState : int { kWatching, kStopping, kBounding, kEnded };
std::atomic<int> g_state{kWatching};

extern "C" void on_signal(int) {
  int saved = errno;
  (void)!::write(g_pipe[1], &kSignalled, 1);
  errno = saved;
}

void set_handler(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

void close_pipe() {
  ::close(g_pipe[0]);
  ::close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
}

}  // namespace

StopSignals::StopSignals(std::function<void()> on_stop, std::chrono::milliseconds bound) {
  if (::pipe2(g_pipe, O_CLOEXEC) != 0) throw std::runtime_error("Tidak dapat menyiapkan penanganan sinyal");
  g_state = kWatching;
  watcher_ = std::thread([on_stop = std::move(on_stop), bound] {
    char c = 0;
    while (true) {
      ssize_t n = ::read(g_pipe[0], &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || c == kQuit) return;
      break;
    }
    int watching = kWatching;
    if (!g_state.compare_exchange_strong(watching, kStopping)) return;
    // A second signal while the program winds down ends it at once.
    set_handler(SIG_DFL);
    on_stop();
    g_state = kBounding;
    g_state.notify_all();
    std::this_thread::sleep_for(bound);
    // Still running: what the winding down waits for never ends.
    log::error(log::kAppTarget, "Aplikasi belum berhenti {} detik setelah sinyal berhenti; dihentikan paksa",
               std::chrono::duration_cast<std::chrono::seconds>(bound).count());
    log::shutdown();
    ::raise(SIGTERM);
    ::_exit(1);
  });
  set_handler(on_signal);
}

StopSignals::~StopSignals() {
  set_handler(SIG_DFL);
  int watching = kWatching;
  if (g_state.compare_exchange_strong(watching, kEnded)) {
    (void)!::write(g_pipe[1], &kQuit, 1);
    watcher_.join();
    close_pipe();
    return;
  }
  // A stop is under way: what it touches lives until it returned, and its
  // bound keeps watching whatever ends the program after this.
  g_state.wait(kStopping);
  watcher_.detach();
  close_pipe();
}

}  // namespace orven::host
