/*
 * Turns local time into a time_t, hands it to the database layer's clock and keeps the same value
 * in now_, from which the dates are worked out.
 */
#include "test_support/pinned_clock.h"

#include <stdexcept>

#include "db/store/database.h"

namespace orven::test {
namespace {

constexpr std::time_t kDay = 86'400;

std::time_t parse_local(std::string_view local) {
  std::tm tm{};
  if (strptime(std::string(local).c_str(), "%Y-%m-%d %H:%M:%S", &tm) == nullptr) {
    throw std::invalid_argument("not a local time: " + std::string(local));
  }
  // With -1 mktime finds out whether daylight saving applies; the zero from tm{} would claim
  // standard time.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

std::string local_date(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  return std::string(buf, std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm));
}

}  // namespace

PinnedClock::PinnedClock(std::string_view local) { set(local); }

PinnedClock::~PinnedClock() { db::pin_clock(std::nullopt); }

void PinnedClock::set(std::string_view local) {
  now_ = parse_local(local);
  db::pin_clock(now_);
}

void PinnedClock::advance_days(int days) {
  now_ += days * kDay;
  db::pin_clock(now_);
}

std::string PinnedClock::today() const { return local_date(now_); }

// Negative days give past dates; the pinned clock does not move.
std::string PinnedClock::date_in(int days) const { return local_date(now_ + days * kDay); }

}  // namespace orven::test
