#pragma once
// Local time is the shop's: the zone is pinned for a test and given back after.

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace orven::test {

class PinnedZone {
 public:
  explicit PinnedZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  PinnedZone(const PinnedZone&) = delete;
  PinnedZone& operator=(const PinnedZone&) = delete;
  ~PinnedZone() {
    if (old_)
      setenv("TZ", old_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

}  // namespace orven::test
