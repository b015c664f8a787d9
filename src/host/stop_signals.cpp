#include "host/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace orven::host {
namespace {

// The handler may only write a byte; the watching thread reads it.
int g_pipe[2] = {-1, -1};

constexpr char kSignalled = 's';
constexpr char kQuit = 'q';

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

}  // namespace

StopSignals::StopSignals(std::function<void()> on_stop) {
  if (::pipe2(g_pipe, O_CLOEXEC) != 0) throw std::runtime_error("Tidak dapat menyiapkan penanganan sinyal");
  watcher_ = std::thread([on_stop = std::move(on_stop)] {
    char c = 0;
    while (true) {
      ssize_t n = ::read(g_pipe[0], &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || c == kQuit) return;
      // A second signal while the program winds down ends it at once.
      set_handler(SIG_DFL);
      on_stop();
      return;
    }
  });
  set_handler(on_signal);
}

StopSignals::~StopSignals() {
  set_handler(SIG_DFL);
  (void)!::write(g_pipe[1], &kQuit, 1);
  watcher_.join();
  ::close(g_pipe[0]);
  ::close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
}

}  // namespace orven::host
