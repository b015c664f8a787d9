/*
 * Computes percentiles of timing samples and reads the process's memory use from /proc and the
 * allocator.
 */
#include "bench_support/measure.h"

#include <malloc.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

namespace orven::bench {

double percentile(std::vector<double> samples, double p) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  // With 3 samples and p = 0.50, ceil(1.5) = 2 picks the second smallest. The clamp keeps p = 0 on
  // the first sample.
  auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(samples.size())));
  return samples[std::clamp<std::size_t>(rank, 1, samples.size()) - 1];
}

PrivateMemory read_private_memory() {
  PrivateMemory memory;
  std::ifstream in("/proc/self/smaps_rollup");
  std::string line;
  // The figures are in kB; stod skips the padding after the colon and stops at the unit.
  auto mib = [&line] { return std::stod(line.substr(line.find(':') + 1)) / 1024.0; };
  while (std::getline(in, line)) {
    if (line.starts_with("Private_Dirty:")) memory.private_dirty_mib = mib();
    if (line.starts_with("Anonymous:")) memory.anonymous_mib = mib();
  }
  return memory;
}

MemoryDetail read_memory_detail() {
  constexpr double kMib = 1024.0 * 1024.0;
  MemoryDetail detail;
  struct mallinfo2 info = mallinfo2();
  // Large blocks that malloc maps separately are counted in hblkhd, not in uordblks, so both are
  // added.
  detail.malloc_in_use_mib = static_cast<double>(info.uordblks + info.hblkhd) / kMib;
  std::error_code ignored;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ignored)) {
    std::string target = std::filesystem::read_symlink(fd.path(), ignored).string();
    // The suffix test leaves out SQLite's -wal and -shm files.
    if (target.ends_with(".db")) ++detail.database_files_open;
  }
  return detail;
}

}  // namespace orven::bench
