/*
 * Measures how far report readers slow the checkout rate by running the same number of checkout
 * threads twice: alone, then with readers already started. A Clients object starts its threads on
 * construction; its rate stays 0 until stop() has joined them and fixed the elapsed time.
 */
#include "report/counter_load.h"

#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>

namespace orven::bench {
namespace {

// Threads repeating one call until stopped, counting answers and refusals.
class Clients {
 public:
  Clients(int n, std::function<void()> call) : call_(std::move(call)), start_(std::chrono::steady_clock::now()) {
    for (int i = 0; i < n; ++i) {
      threads_.emplace_back([this] {
        while (!stop_.load()) {
          try {
            call_();
            // Counts only calls that returned; a refusal throws past this line and so never raises
            // the rate.
            ++answered_;
          } catch (const std::runtime_error&) {
            ++refused_;
          }
        }
      });
    }
  }
  ~Clients() { stop(); }

  // Stops and joins the threads (a call under way is answered first).
  void stop() {
    stop_ = true;
    // Destroying a jthread joins it, so the counters are final once clear() returns.
    threads_.clear();
    // The destructor calls stop() again; this check keeps the time of the first stop.
    if (seconds_ == 0) seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }
  double per_second() const { return seconds_ > 0 ? static_cast<double>(answered_.load()) / seconds_ : 0; }
  long refused() const { return refused_.load(); }

 private:
  std::function<void()> call_;
  std::chrono::steady_clock::time_point start_;
  std::atomic<bool> stop_{false};
  std::atomic<long> answered_{0};
  std::atomic<long> refused_{0};
  double seconds_ = 0;
  std::vector<std::jthread> threads_;
};

}  // namespace

CounterLoad measure_counter_beside_reports(ReportBridge& bridge, const Json& sale, int checkouts,
                                           const BridgeCall& report, int readers, std::chrono::seconds each) {
  auto checkout = [&] { bridge.call("db_checkout", sale); };
  CounterLoad out;
  {
    Clients alone(checkouts, checkout);
    std::this_thread::sleep_for(each);
    alone.stop();
    out.alone_per_s = alone.per_second();
    out.refused += alone.refused();
  }
  Clients reading(readers, [&] { bridge.call(report.name, report.args); });
  // Started after the readers and stopped before them, so the checkouts are never measured while
  // the readers are being shut down.
  Clients beside(checkouts, checkout);
  std::this_thread::sleep_for(each);
  beside.stop();
  reading.stop();
  out.beside_per_s = beside.per_second();
  out.reports_per_s = reading.per_second();
  out.refused += beside.refused();
  out.reports_refused = reading.refused();
  return out;
}

}  // namespace orven::bench
