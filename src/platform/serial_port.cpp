/*
 * Sends bytes to a serial device in fixed steps: resolve the path, check its kind, open it, check
 * what was really opened, set the line, write, then wait for the output queue to empty. The
 * descriptor is non-blocking, so the waiting happens in poll or short sleeps measured against a
 * steady-clock deadline. The implementation in use is shared by the process behind a mutex and
 * created on first demand.
 */
#include "platform/serial_port.h"

#include "platform/fd.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace orven::platform {
namespace {

using Clock = std::chrono::steady_clock;

std::mutex g_ports_mutex;
std::shared_ptr<SerialPorts> g_ports;

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 4> kSerialPrefixes = {"/dev/rfcomm", "/dev/ttyS", "/dev/ttyUSB", "/dev/ttyACM"};

Status os_failure(int error) { return fail(std::error_code(error, std::generic_category()).message()); }
Status timed_out(std::string_view step) { return fail("Waktu habis saat " + std::string(step) + " port serial"); }
Status not_a_serial_port() { return fail("Bukan port serial"); }

// The path the kernel gives an open descriptor.
fs::path path_of_descriptor(int fd) {
  std::error_code ec;
  fs::path real = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
  return ec ? fs::path() : real;
}

int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // Never negative, because poll takes a negative time as no limit. Fractions are cut off, so 0.4
  // ms left already counts as time up.
  return left < 0 ? 0 : static_cast<int>(left);
}

Status set_line(int fd) {
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) return os_failure(errno);
  ::cfmakeraw(&tio);
  // The clearing must come before the next line, or it would wipe out the CS8 set there.
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  // CLOCAL ignores the modem control lines, so a cable or printer without a carrier signal still
  // works.
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  ::cfsetispeed(&tio, B9600);
  ::cfsetospeed(&tio, B9600);
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) return os_failure(errno);
  return ok();
}

Status write_all(int fd, std::string_view bytes, Clock::time_point deadline) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n > 0) {
      at += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // EAGAIN means the port's buffer is full at the moment, which leads to the wait below; other
    // errors end the write.
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return os_failure(errno);
    pollfd p{fd, POLLOUT, 0};
    int left = remaining_ms(deadline);
    if (left == 0) return timed_out("menulis ke");
    // Waits no longer than what is left: with a 20 s limit and 15 s gone, at most 5,000 ms. A
    // signal cuts the wait short, and the loop then works out the remainder again.
    int r = ::poll(&p, 1, left);
    if (r < 0 && errno != EINTR) return os_failure(errno);
    if (r == 0) return timed_out("menulis ke");
  }
  return ok();
}

// tcdrain waits without a limit on a port nobody reads; the output queue is
// watched until it empties or the time is up.
Status drain(int fd, Clock::time_point deadline) {
  for (;;) {
    int queued = 0;
    if (::ioctl(fd, TIOCOUTQ, &queued) != 0) return os_failure(errno);
    if (queued <= 0) return ok();
    // Tested after the queue, so a port that empties just at the deadline still counts as done.
    if (Clock::now() >= deadline) return timed_out("mengirim ke");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

bool is_serial_port_path(const fs::path& path) {
  const std::string& text = path.native();
  return std::any_of(kSerialPrefixes.begin(), kSerialPrefixes.end(), [&](std::string_view prefix) {
    // At least one digit must follow the prefix, and nothing but digits: "/dev/ttyUSB0" passes,
    // "/dev/ttyUSB" and "/dev/ttyS0x" do not.
    if (!text.starts_with(prefix) || text.size() == prefix.size()) return false;
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(prefix.size()), text.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
  });
}

bool TermiosSerialPorts::accepted(const fs::path& real_path) const {
  if (is_serial_port_path(real_path)) return true;
  return std::any_of(stand_ins_.begin(), stand_ins_.end(), [&](const fs::path& p) { return p == real_path; });
}

Status TermiosSerialPorts::write(const fs::path& port, std::string_view bytes) {
  // Opening some devices does something by itself: only a path that
  // resolves to a serial port is opened at all.
  std::error_code ec;
  // Follows links to the real device, so a link elsewhere that leads to /dev/ttyUSB0 is accepted.
  // A path that does not exist fails here.
  fs::path real = fs::canonical(port, ec);
  if (ec) return os_failure(ec.value());
  if (!accepted(real)) return not_a_serial_port();
  // Non-blocking: opening never waits for a carrier or a connection.
  Fd fd(::open(real.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0) return os_failure(errno);
  // What was opened, not what the name said a moment before.
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return os_failure(errno);
  // If the descriptor's path cannot be read it comes back empty, which has no serial prefix and is
  // refused.
  if (!S_ISCHR(st.st_mode) || !accepted(path_of_descriptor(fd.get()))) return not_a_serial_port();
  if (!::isatty(fd.get())) return os_failure(ENOTTY);
  ORVEN_CHECK(set_line(fd.get()));
  // Writing and draining each start a fresh limit, so with the default 20 s the two together can
  // take about 40 s.
  ORVEN_CHECK(write_all(fd.get(), bytes, Clock::now() + timeout_));
  return drain(fd.get(), Clock::now() + timeout_);
}

SerialPorts& serial_ports() {
  // Held across the test and the creation, so simultaneous first calls share one object.
  std::lock_guard lock(g_ports_mutex);
  if (!g_ports) g_ports = std::make_shared<TermiosSerialPorts>();
  return *g_ports;
}

void set_serial_ports(std::shared_ptr<SerialPorts> ports) {
  std::lock_guard lock(g_ports_mutex);
  g_ports = std::move(ports);
}

}  // namespace orven::platform
