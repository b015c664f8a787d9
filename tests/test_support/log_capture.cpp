/*
 * Records log lines by starting the log facility on a folder, and reads them back by shutting it
 * down and parsing app.log. g_active_capture names the capture that a pause may stop and restart;
 * g_capture_mutex guards it and those starts and stops.
 */
#include "test_support/log_capture.h"

#include <sstream>

#include "base/log.h"
#include "test_support/temp_dir.h"

namespace orven::test {
namespace {

// The capture still recording, for a pause to stop and restart.
std::mutex g_capture_mutex;
LogCapture* g_active_capture = nullptr;

void end_capture(LogCapture* capture) {
  std::lock_guard lock(g_capture_mutex);
  log::shutdown();
  // An older capture that ends must not unregister a newer one.
  if (g_active_capture == capture) g_active_capture = nullptr;
}

}  // namespace

LogCapture::LogCapture(const std::filesystem::path& dir) : dir_(dir) {
  std::lock_guard lock(g_capture_mutex);
  start();
  g_active_capture = this;
}

LogCapture::~LogCapture() { end_capture(this); }

// The facility appends to app.log, so a restarted capture keeps what came before.
void LogCapture::start() {
  log::Config config;
  config.dir = dir_;
  config.to_stdout = false;
  log::init(config);
}

// The lock is held until the pause ends, so making or reading a capture on the same thread
// meanwhile would deadlock. The destructor restarts through start(), which takes no lock itself.
LogCapturePause::LogCapturePause() : lock_(g_capture_mutex) {
  if (!g_active_capture) return;
  paused_ = g_active_capture;
  log::shutdown();
}

LogCapturePause::~LogCapturePause() {
  if (paused_) paused_->start();
}

std::vector<LogRecord> LogCapture::records() {
  end_capture(this);
  std::vector<LogRecord> out;
  std::istringstream in(read_file(dir_ / "app.log"));
  std::string line;
  while (std::getline(in, line)) {
    // "[date][time][target][LEVEL] message"
    std::size_t target_start = line.find('[', line.find(']', line.find(']') + 1)) + 1;
    std::size_t target_end = line.find("][", target_start);
    std::size_t level_end = line.find("] ", target_end);
    // "[d][t][db][WARN] full" gives db, WARN and full; a line without such a head, like the rest
    // of a message with a line break, is skipped.
    if (target_end == std::string::npos || level_end == std::string::npos) continue;
    out.push_back({line.substr(target_start, target_end - target_start),
                   line.substr(target_end + 2, level_end - target_end - 2), line.substr(level_end + 2)});
  }
  return out;
}

std::vector<std::string> LogCapture::messages(const std::string& target) {
  std::vector<std::string> out;
  for (auto& record : records()) {
    if (record.target == target) out.push_back(record.message);
  }
  return out;
}

}  // namespace orven::test
