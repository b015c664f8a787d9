#pragma once
// How far one piece of work raises the resident memory of a process. The work
// runs in a forked child, so what the caller holds does not count, and the
// child first hands the allocator's free memory back, so that memory earlier
// work left behind does not hide the work's own growth.

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orven::test {

// A "<field>: <n> kB" line of /proc/self/status, in KiB.
inline std::optional<long> proc_status_kib(std::string_view field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() > field.size() && line.compare(0, field.size(), field) == 0 && line[field.size()] == ':') {
      return std::stol(line.substr(field.size() + 1));
    }
  }
  return std::nullopt;
}

// Runs work in a child process and answers the child's peak resident memory
// (VmHWM) above its resident memory before the work, in KiB; nullopt
// when the fork fails, /proc cannot be read or work answers false. work must
// open its own database connections: none may cross the fork.
inline std::optional<long> peak_growth_kib_in_child(const std::function<bool()>& work) {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return std::nullopt;
  }
  if (pid == 0) {
    close(fds[0]);
    long growth = -1;
    malloc_trim(0);
    // Resets the high-water mark to the current resident size; where that is not
    // allowed, the growth is measured above the mark the fork left.
    bool reset = static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5" << std::flush);
    auto start = proc_status_kib(reset ? "VmRSS" : "VmHWM");
    if (start && work()) {
      if (auto peak = proc_status_kib("VmHWM")) growth = *peak - *start;
    }
    ssize_t written = write(fds[1], &growth, sizeof growth);
    _exit(written == sizeof growth ? 0 : 1);
  }
  close(fds[1]);
  long growth = -1;
  ssize_t got = read(fds[0], &growth, sizeof growth);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (got != sizeof growth || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || growth < 0) return std::nullopt;
  return growth;
}

}  // namespace orven::test
