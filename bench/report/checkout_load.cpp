/*
 * Times one sale posted repeatedly by several threads and condenses the calls into counts,
 * percentiles and a line of text. Each thread gathers its own samples and merges them under a
 * mutex when its time is up; the percentiles are taken after the last join, when no thread adds
 * samples any more.
 */
#include "report/checkout_load.h"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "bench_support/measure.h"

namespace orven::bench {

CheckoutLoad run_checkout_load(ReportBridge& bridge, const Json& sale, int clients, std::chrono::seconds duration) {
  CheckoutLoad load;
  load.clients = clients;
  std::mutex mutex;
  std::vector<double> samples;
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + duration;
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&] {
      std::vector<double> mine;
      std::int64_t refused = 0;
      std::string first_refusal;
      // The deadline is checked only between calls: one begun just before end still finishes and
      // is counted, so a run can outlast duration.
      while (std::chrono::steady_clock::now() < end) {
        mine.push_back(elapsed_ms([&] {
          // Caught inside the timed lambda, so a refusal leaves a sample too and the thread goes
          // on.
          try {
            bridge.call("db_checkout", sale);
          } catch (const std::exception& e) {
            if (refused++ == 0) first_refusal = e.what();
          }
        }));
      }
      std::lock_guard lock(mutex);
      samples.insert(samples.end(), mine.begin(), mine.end());
      load.refused += refused;
      if (load.first_refusal.empty()) load.first_refusal = std::move(first_refusal);
    });
  }
  for (auto& t : threads) t.join();
  load.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  load.answered = static_cast<std::int64_t>(samples.size());
  load.p50_ms = percentile(samples, 0.50);
  load.p99_ms = percentile(samples, 0.99);
  load.max_ms = samples.empty() ? 0 : *std::max_element(samples.begin(), samples.end());
  return load;
}

std::string checkout_load_text(const CheckoutLoad& load) {
  auto ms = [](double v) { return v >= 1000 ? fmt::format("{:.2f} s", v / 1000) : fmt::format("{:.2f} ms", v); };
  // The rate uses the measured seconds and includes refusals: 1200 answered in 60 s, 30 of them
  // refused, reads 20/s.
  std::string text = fmt::format("p50 {} / p99 {} / max {}; {} answered, {} refused ({:.0f}/s)", ms(load.p50_ms),
                                 ms(load.p99_ms), ms(load.max_ms), load.answered, load.refused,
                                 load.seconds > 0 ? static_cast<double>(load.answered) / load.seconds : 0.0);
  if (!load.first_refusal.empty()) text += fmt::format("; first refusal: {}", load.first_refusal);
  return text;
}

}  // namespace orven::bench
