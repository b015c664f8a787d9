#pragma once
// Points the log facility at a temporary folder for one test and reads back
// what was written to "app.log".

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace orven::test {

struct LogRecord {
  std::string target;
  std::string level;  // "ERROR", "WARN" or "INFO"
  std::string message;
};

class LogCapture {
 public:
  explicit LogCapture(const std::filesystem::path& dir);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Flushes the facility and answers every record written so far, in order.
  // Later records are no longer captured.
  std::vector<LogRecord> records();
  // The messages of the records of one target, in order.
  std::vector<std::string> messages(const std::string& target);

 private:
  friend class LogCapturePause;
  void start();
  std::filesystem::path dir_;
};

// While it lives, the capture of the running test (if any) records nothing:
// work the test support does on its own behalf, such as making a shared file
// the first time a test needs it, must not show up in that one test's lines.
class LogCapturePause {
 public:
  LogCapturePause();
  ~LogCapturePause();
  LogCapturePause(const LogCapturePause&) = delete;
  LogCapturePause& operator=(const LogCapturePause&) = delete;

 private:
  std::unique_lock<std::mutex> lock_;
  LogCapture* paused_ = nullptr;
};

}  // namespace orven::test
