#pragma once
// Counters posting sales together through the dispatcher for a while, as
// checkout clients would: how many sales were answered, how many refused, and
// how long each call took from sending to its answer.

#include <chrono>
#include <cstdint>
#include <string>

#include "report/bridge.h"

namespace orven::bench {

struct CheckoutLoad {
  int clients = 0;
  double seconds = 0;
  std::int64_t answered = 0;  // refusals included
  std::int64_t refused = 0;
  std::string first_refusal;
  double p50_ms = 0;
  double p99_ms = 0;
  double max_ms = 0;
};

// `clients` threads each post `sale` again and again, waiting for each answer,
// until `duration` has passed; a refused call is counted, never retried.
CheckoutLoad run_checkout_load(ReportBridge& bridge, const Json& sale, int clients, std::chrono::seconds duration);

// The load as one line: the spread of the calls, the answered and refused
// counts and the rate.
std::string checkout_load_text(const CheckoutLoad& load);

}  // namespace orven::bench
