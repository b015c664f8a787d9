#pragma once
// Stand-ins for the print system, the serial ports and Bluetooth, installed
// for one test and removed at its end.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/bluetooth.h"
#include "platform/printers.h"
#include "platform/serial_port.h"

namespace orven::test {

// Takes every job whole (or refuses them all) and remembers what it got.
class RecordingPrinters final : public platform::Printers {
 public:
  struct Job {
    std::string destination;
    std::string bytes;
  };
  std::vector<std::string> names;
  bool refuse = false;
  std::vector<Job> jobs;

  std::vector<std::string> list() override { return names; }
  platform::RawPrintReply print_raw(const std::string& destination, std::string_view bytes) override {
    std::lock_guard lock(mutex_);
    if (refuse) return {false, 0, "client-error-not-possible", "Printer menolak dokumen"};
    jobs.push_back({destination, std::string(bytes)});
    return {true, bytes.size(), "successful-ok", ""};
  }

 private:
  std::mutex mutex_;
};

// Ports by path: each either takes the bytes or fails with a text.
class RecordingSerialPorts final : public platform::SerialPorts {
 public:
  std::map<std::string, std::string> failing;               // path -> error text
  std::vector<std::pair<std::string, std::string>> writes;  // every port tried, with the bytes
  Status write(const std::filesystem::path& port, std::string_view bytes) override {
    writes.emplace_back(port.string(), std::string(bytes));
    if (auto it = failing.find(port.string()); it != failing.end()) return fail(it->second);
    return ok();
  }
  std::vector<std::string> tried() const {
    std::vector<std::string> out;
    for (const auto& w : writes) out.push_back(w.first);
    return out;
  }
};

class FakeBluetooth final : public platform::Bluetooth {
 public:
  std::optional<std::string> unreachable;  // the service's error text
  std::vector<platform::PairedDevice> devices;
  std::vector<platform::RfcommBinding> bound;
  std::function<void()> during_pause;  // runs inside the wait
  bool may_bind = false;
  int pauses = 0;
  std::vector<std::pair<std::string, int>> bind_calls;
  int settings_opened = 0;

  Result<std::vector<platform::PairedDevice>> paired_devices() override {
    if (unreachable) return fail(*unreachable);
    return devices;
  }
  std::vector<platform::RfcommBinding> bindings() override { return bound; }
  Status bind(const std::string& address, int channel) override {
    bind_calls.emplace_back(address, channel);
    if (!may_bind) return fail("Operation not permitted");
    int n = static_cast<int>(bound.size());
    bound.push_back({"/dev/rfcomm" + std::to_string(n), address, n});
    return ok();
  }
  void pause(std::chrono::milliseconds) override {
    ++pauses;
    if (during_pause) during_pause();
  }
  Status open_settings() override {
    ++settings_opened;
    return ok();
  }
};

// Installs the doubles for the life of the object.
struct InstalledPrintDoubles {
  std::shared_ptr<RecordingPrinters> printers = std::make_shared<RecordingPrinters>();
  std::shared_ptr<RecordingSerialPorts> ports = std::make_shared<RecordingSerialPorts>();
  std::shared_ptr<FakeBluetooth> bluetooth = std::make_shared<FakeBluetooth>();
  InstalledPrintDoubles() {
    platform::set_printers(printers);
    platform::set_serial_ports(ports);
    platform::set_bluetooth(bluetooth);
  }
  ~InstalledPrintDoubles() {
    platform::set_printers(nullptr);
    platform::set_serial_ports(nullptr);
    platform::set_bluetooth(nullptr);
  }
  InstalledPrintDoubles(const InstalledPrintDoubles&) = delete;
  InstalledPrintDoubles& operator=(const InstalledPrintDoubles&) = delete;
};

}  // namespace orven::test
