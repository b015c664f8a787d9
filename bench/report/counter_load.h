#pragma once
// The counter under load: checkout clients posting as fast as they are
// answered, alone and then beside clients reading a report over and over,
// all through one dispatcher as the page's calls arrive.

#include <chrono>
#include <vector>

#include "report/bridge.h"

namespace orven::bench {

struct CounterLoad {
  double alone_per_s = 0;   // checkouts answered per second, the clients alone
  double beside_per_s = 0;  // the same beside the report readers
  double reports_per_s = 0;
  long refused = 0;          // checkouts refused in either run
  long reports_refused = 0;  // never expected: a refused report makes no load
};

// Runs `checkouts` clients posting `sale` for `each`, then again while
// `readers` clients send `report` without pause.
CounterLoad measure_counter_beside_reports(ReportBridge& bridge, const Json& sale, int checkouts,
                                           const BridgeCall& report, int readers, std::chrono::seconds each);

}  // namespace orven::bench
