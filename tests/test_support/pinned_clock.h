#pragma once
// Pins the program's clock for one test and gives the system clock back at
// the end, so a test can move "today" by days.

#include <ctime>
#include <string>
#include <string_view>

namespace orven::test {

class PinnedClock {
 public:
  // local: "%Y-%m-%d %H:%M:%S" in local time.
  explicit PinnedClock(std::string_view local);
  PinnedClock(const PinnedClock&) = delete;
  PinnedClock& operator=(const PinnedClock&) = delete;
  ~PinnedClock();

  void set(std::string_view local);
  void advance_days(int days);
  // Today's local date, "%Y-%m-%d".
  std::string today() const;
  // The local date `days` away from today.
  std::string date_in(int days) const;

 private:
  std::time_t now_ = 0;
};

}  // namespace orven::test
