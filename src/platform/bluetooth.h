#pragma once
// Bluetooth printers: the paired devices the Bluetooth service knows, the
// serial (rfcomm) ports bound to them, and the desktop's Bluetooth settings
// program, where the user pairs a new device.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"

namespace orven::platform {

struct PairedDevice {
  std::string alias;
  std::string address;  // "AA:BB:CC:DD:EE:FF" as the service reports it
};

struct RfcommBinding {
  std::string path;     // "/dev/rfcommN"
  std::string address;  // "AA:BB:CC:DD:EE:FF"
  int number = 0;       // N
};

class Bluetooth {
 public:
  virtual ~Bluetooth() = default;
  // The paired devices, or the reason the Bluetooth service cannot be asked.
  virtual Result<std::vector<PairedDevice>> paired_devices() = 0;
  // The rfcomm bindings in number order; none without Bluetooth support.
  virtual std::vector<RfcommBinding> bindings() = 0;
  // Binds the next free rfcomm port to the device on this channel; answers
  // the operating system's error text where the process may not.
  virtual Status bind(const std::string& address, int channel) = 0;
  // Waits while the system sets a new device up.
  virtual void pause(std::chrono::milliseconds duration) = 0;
  // Starts the first Bluetooth settings program that starts, detached.
  virtual Status open_settings() = 0;
};

// BlueZ over the system D-Bus (calls bounded by `timeout`), the kernel's
// rfcomm ioctls, and blueman-manager or the GNOME settings' Bluetooth page.
class SystemBluetooth final : public Bluetooth {
 public:
  explicit SystemBluetooth(std::chrono::milliseconds timeout = std::chrono::seconds(30)) : timeout_(timeout) {}
  Result<std::vector<PairedDevice>> paired_devices() override;
  std::vector<RfcommBinding> bindings() override;
  Status bind(const std::string& address, int channel) override;
  void pause(std::chrono::milliseconds duration) override;
  Status open_settings() override;

 private:
  std::chrono::milliseconds timeout_;
};

// The Bluetooth commands use; the system's unless a test installed another.
Bluetooth& bluetooth();
// Replaces the process-wide Bluetooth (tests); null restores the system's.
void set_bluetooth(std::shared_ptr<Bluetooth> bt);

}  // namespace orven::platform
