#pragma once
// Timing helpers of the benchmarks: a call repeated n times gives its
// median and 99th percentile; memory is read from the process's own map.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

namespace orven::bench {

struct Spread {
  double p50_ms = 0;
  double p99_ms = 0;
};

template <class Work>
double elapsed_ms(Work&& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The nearest-rank percentile p (0..1) of the samples.
double percentile(std::vector<double> samples, double p);

// Runs work n times (at least once) and answers its spread.
template <class Work>
Spread measure(int n, Work&& work) {
  std::vector<double> samples;
  for (int i = 0; i < std::max(n, 1); ++i) samples.push_back(elapsed_ms(work));
  return {percentile(samples, 0.50), percentile(samples, 0.99)};
}

// The process's own pages (not shared file pages), in MiB, from
// /proc/self/smaps_rollup.
struct PrivateMemory {
  double private_dirty_mib = 0;
  double anonymous_mib = 0;
};
PrivateMemory read_private_memory();

// Where the heap goes: what the allocator has handed out, and the
// connections open on database files (one descriptor each on the main file).
// SQLite keeps no count of its own memory in this program.
struct MemoryDetail {
  double malloc_in_use_mib = 0;
  int database_files_open = 0;
};
MemoryDetail read_memory_detail();

}  // namespace orven::bench
