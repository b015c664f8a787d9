#pragma once
// The windows of pages shown in a browser (--serve): the program builds
// none, since the page opens its own tabs; closing one asks that label's
// pages to close themselves over their event stream.

#include "base/windows.h"
#include "host/events.h"

namespace orven::host {

class BrowserWindows : public Windows {
 public:
  explicit BrowserWindows(EventHub& events) : events_(events) {}

  bool native() const override { return false; }
  bool exists(std::string_view label) override;
  Status close(std::string_view label) override;
  Result<std::vector<Monitor>> monitors() override;
  std::optional<Monitor> primary_monitor() override { return std::nullopt; }
  Status build(const WindowRequest& wanted) override;
  Status show(std::string_view label) override;

 private:
  EventHub& events_;
};

}  // namespace orven::host
