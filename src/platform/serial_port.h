#pragma once
// Writing bytes to a serial port: a terminal device set raw at 9600 baud,
// 8 data bits, no parity, 1 stop bit, no flow control.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace orven::platform {

class SerialPorts {
 public:
  virtual ~SerialPorts() = default;
  // Opens the port, sets the line, writes every byte and waits until the
  // port has sent them; answers the operating system's error text.
  virtual Status write(const std::filesystem::path& port, std::string_view bytes) = 0;
};

// Whether `path` names a serial port by its kind: /dev/rfcommN, /dev/ttySN,
// /dev/ttyUSBN or /dev/ttyACMN. Terminals, pseudo-terminals and every other
// device are not printer ports.
bool is_serial_port_path(const std::filesystem::path& path);

// termios ports. Opening, writing and draining each end within `timeout`:
// a port that nobody reads fails instead of holding the caller forever.
// Only a serial port is written to: its real path must be one (before and
// after opening) and the opened descriptor a character device; nothing else
// is opened or set raw. `stand_ins` names further ports taken as serial ones
// (the pseudo-terminals of tests).
class TermiosSerialPorts final : public SerialPorts {
 public:
  explicit TermiosSerialPorts(std::chrono::milliseconds timeout = std::chrono::seconds(20),
                              std::vector<std::filesystem::path> stand_ins = {})
      : timeout_(timeout), stand_ins_(std::move(stand_ins)) {}
  Status write(const std::filesystem::path& port, std::string_view bytes) override;

 private:
  bool accepted(const std::filesystem::path& real_path) const;

  std::chrono::milliseconds timeout_;
  std::vector<std::filesystem::path> stand_ins_;
};

// The ports commands use; termios unless a test installed others.
SerialPorts& serial_ports();
// Replaces the process-wide ports (tests); null restores termios.
void set_serial_ports(std::shared_ptr<SerialPorts> ports);

}  // namespace orven::platform
