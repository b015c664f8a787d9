#pragma once
// Writing bytes to a serial port: a terminal device set raw at 9600 baud,
// 8 data bits, no parity, 1 stop bit, no flow control.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string_view>

#include "app/result.h"

namespace orven::platform {

class SerialPorts {
 public:
  virtual ~SerialPorts() = default;
  // Opens the port, sets the line, writes every byte and waits until the
  // port has sent them; answers the operating system's error text.
  virtual Status write(const std::filesystem::path& port, std::string_view bytes) = 0;
};

// termios ports. Opening, writing and draining each end within `timeout`:
// a port that nobody reads fails instead of holding the caller forever.
class TermiosSerialPorts final : public SerialPorts {
 public:
  explicit TermiosSerialPorts(std::chrono::milliseconds timeout = std::chrono::seconds(20)) : timeout_(timeout) {}
  Status write(const std::filesystem::path& port, std::string_view bytes) override;

 private:
  std::chrono::milliseconds timeout_;
};

// The ports commands use; termios unless a test installed others.
SerialPorts& serial_ports();
// Replaces the process-wide ports (tests); null restores termios.
void set_serial_ports(std::shared_ptr<SerialPorts> ports);

}  // namespace orven::platform
