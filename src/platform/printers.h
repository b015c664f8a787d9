#pragma once
// The printers the print system knows by name, and raw jobs sent to them.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orven::platform {

// How a raw job ended: accepted with the number of bytes the print system
// took, or refused with its status name and error text.
struct RawPrintReply {
  bool accepted = false;
  std::uint64_t written = 0;
  std::string status;
  std::string error;
};

class Printers {
 public:
  virtual ~Printers() = default;
  // The destination names; empty when the print system cannot be reached.
  virtual std::vector<std::string> list() = 0;
  // One job named "Struk" of `bytes` in the raw format, untouched by any
  // driver, to the destination of exactly that name. An empty name never
  // reaches the print system's default destination.
  virtual RawPrintReply print_raw(const std::string& destination, std::string_view bytes) = 0;
};

// The local CUPS scheduler (or the one CUPS_SERVER names). Every wait on it
// is bounded by `timeout_seconds`; a time-out fails that step.
class CupsPrinters final : public Printers {
 public:
  explicit CupsPrinters(double timeout_seconds = 60.0, int connect_timeout_ms = 30'000)
      : timeout_seconds_(timeout_seconds), connect_timeout_ms_(connect_timeout_ms) {}
  std::vector<std::string> list() override;
  RawPrintReply print_raw(const std::string& destination, std::string_view bytes) override;

 private:
  double timeout_seconds_;
  int connect_timeout_ms_;
};

// The printers commands use; CUPS unless a test installed another.
Printers& printers();
// Replaces the process-wide printers (tests); null restores CUPS.
void set_printers(std::shared_ptr<Printers> printers);

}  // namespace orven::platform
