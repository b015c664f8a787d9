/*
 * Sends each record to a set of sinks that is swapped as one under a reader-writer lock: writers
 * share the lock, while installing and removing the set take it alone. A record is stamped by the
 * configured clock and handed to each sink, which does its own formatting and locking. The file
 * sink counts the bytes it has written and, before a record would pass the limit, prunes old
 * copies, renames the current file and opens a new one. Records arriving while nothing is
 * installed are dropped.
 */
#include "base/log.h"

#include <fcntl.h>
#include <spdlog/details/log_msg.h>
#include <spdlog/formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace orven::log {
namespace {

namespace fs = std::filesystem;
using TimePoint = std::chrono::system_clock::time_point;

// gmtime_r fills the caller's tm, whereas gmtime shares one static buffer between threads.
std::tm utc_tm(TimePoint when) {
  std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return tm;
}

std::string_view level_name(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::critical:
    case spdlog::level::err:
      return "ERROR";
    case spdlog::level::warn:
      return "WARN";
    case spdlog::level::info:
      return "INFO";
    case spdlog::level::debug:
      return "DEBUG";
    default:
      return "TRACE";
  }
}

spdlog::level::level_enum to_spdlog(Level level) {
  switch (level) {
    case Level::Error:
      return spdlog::level::err;
    case Level::Warn:
      return spdlog::level::warn;
    case Level::Info:
      return spdlog::level::info;
    case Level::Debug:
      return spdlog::level::debug;
    case Level::Trace:
      break;
  }
  return spdlog::level::trace;
}

std::string format_record(TimePoint when, std::string_view target, std::string_view level, std::string_view text) {
  std::tm tm = utc_tm(when);
  return fmt::format("[{:04}-{:02}-{:02}][{:02}:{:02}:{:02}][{}][{}] {}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour, tm.tm_min, tm.tm_sec, target, level, text);
}

class LineFormatter final : public spdlog::formatter {
 public:
  void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override {
    std::string line = format_record(msg.time, std::string_view(msg.logger_name.data(), msg.logger_name.size()),
                                     level_name(msg.level), std::string_view(msg.payload.data(), msg.payload.size()));
    line.push_back('\n');
    dest.append(line.data(), line.data() + line.size());
  }
  std::unique_ptr<spdlog::formatter> clone() const override { return std::make_unique<LineFormatter>(); }
};

// "app.log" rotated to "app_<UTC time>.log" before a write would pass the size limit.
class RotatingFileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  RotatingFileSink(const Config& config, Clock clock)
      : dir_(config.dir),
        stem_(config.file_stem),
        max_bytes_(config.max_bytes),
        max_rotated_(config.max_rotated),
        clock_(std::move(clock)) {
    std::error_code ec;
    // Errors are left in ec: with no usable folder open() gets no file, and file_ stays null.
    fs::create_directories(dir_, ec);
    open();
    if (size_ >= max_bytes_) rotate();
    prune(max_rotated_);
  }
  ~RotatingFileSink() override {
    if (file_) std::fclose(file_);
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t buf;
    formatter_->format(msg, buf);
    // Rotation waits until the file holds something, so a record larger than the limit is still
    // written whole. With a limit of 2,000,000 and 1,999,950 bytes present, an 80-byte record
    // would reach 2,000,030 and rotates first.
    if (size_ > 0 && size_ + buf.size() > max_bytes_) rotate();
    if (!file_) return;
    std::fwrite(buf.data(), 1, buf.size(), file_);
    std::fflush(file_);
    size_ += buf.size();
  }
  void flush_() override {
    if (file_) std::fflush(file_);
  }

 private:
  fs::path current() const { return dir_ / (stem_ + ".log"); }

  // Private to the owner, and never inherited by a program the process
  // starts. A link, a pipe or a device under the log's name is never
  // written into, nor waited on: the log then goes without its file.
  void open() {
    int fd =
        ::open(current().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
      ::close(fd);
      fd = -1;
    }
    // O_NONBLOCK is there to keep the open from waiting on a pipe; setting the flags to O_APPEND
    // alone clears it again.
    if (fd >= 0) ::fcntl(fd, F_SETFL, O_APPEND);
    // The 0600 of the open applies only to a file it creates; one already there with group or
    // other bits is narrowed here.
    if (fd >= 0 && (st.st_mode & 077) != 0) ::fchmod(fd, 0600);
    file_ = fd >= 0 ? ::fdopen(fd, "ab") : nullptr;
    if (fd >= 0 && !file_) ::close(fd);
    std::error_code ec;
    // A file carried over from an earlier run counts with the bytes it already holds.
    auto size = fs::file_size(current(), ec);
    size_ = ec ? 0 : size;
  }

  std::vector<fs::path> rotated_files() const {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir_, ec)) {
      std::string name = entry.path().filename().string();
      // The 5 is the underscore plus ".log", so "app_.log", with nothing between them, is not
      // taken.
      if (name.size() > stem_.size() + 5 && name.starts_with(stem_ + "_") && name.ends_with(".log")) {
        found.push_back(entry.path());
      }
    }
    // The names carry the time as fixed-width fields from year to second: text order is age order.
    std::sort(found.begin(), found.end());
    return found;
  }

  void prune(std::size_t keep) {
    auto files = rotated_files();
    std::error_code ec;
    // Adding keep to i avoids the unsigned wrap of size minus keep when there are fewer files; 16
    // files with keep 14 lose the two oldest.
    for (std::size_t i = 0; i + keep < files.size(); ++i) fs::remove(files[i], ec);
  }

  void rotate() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    // One fewer is kept since the rename below adds a copy: with 14 allowed, 13 stay.
    prune(max_rotated_ > 0 ? max_rotated_ - 1 : 0);
    std::tm tm = utc_tm(clock_());
    fs::path target = dir_ / fmt::format("{}_{:04}-{:02}-{:02}_{:02}-{:02}-{:02}.log", stem_, tm.tm_year + 1900,
                                         tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    std::error_code ec;
    // Two rotations within one second get the same name, and rename would replace the earlier
    // copy, so that one is moved aside first.
    if (fs::exists(target, ec)) fs::rename(target, fs::path(target.string() + ".bak"), ec);
    fs::rename(current(), target, ec);
    open();
  }

  fs::path dir_;
  std::string stem_;
  std::uint64_t max_bytes_;
  std::size_t max_rotated_;
  Clock clock_;
  std::FILE* file_ = nullptr;
  std::uint64_t size_ = 0;
};

struct Facility {
  std::vector<std::shared_ptr<spdlog::sinks::sink>> sinks;
  Clock clock;
};

std::shared_mutex g_mutex;
std::shared_ptr<Facility> g_facility;

}  // namespace

void init(const Config& config) {
  auto facility = std::make_shared<Facility>();
  facility->clock = config.clock ? config.clock : [] { return std::chrono::system_clock::now(); };
  facility->sinks.push_back(std::make_shared<RotatingFileSink>(config, facility->clock));
  if (config.to_stdout) facility->sinks.push_back(std::make_shared<spdlog::sinks::stdout_sink_mt>());
  for (auto& sink : facility->sinks) sink->set_formatter(std::make_unique<LineFormatter>());
  // The sinks are built and given their formatters before the lock is taken, so writers do not
  // wait while the new file is opened.
  std::unique_lock lock(g_mutex);
  g_facility = std::move(facility);
}

void shutdown() {
  std::unique_lock lock(g_mutex);
  if (g_facility) {
    for (auto& sink : g_facility->sinks) sink->flush();
  }
  g_facility.reset();
}

void write(Level level, std::string_view target, std::string_view text) {
  // Levels run from Error to Trace, so greater means less severe: Debug and Trace stop here.
  if (level > Level::Info) return;
  std::shared_lock lock(g_mutex);
  if (!g_facility) return;
  spdlog::details::log_msg msg(g_facility->clock(), spdlog::source_loc{},
                               spdlog::string_view_t(target.data(), target.size()), to_spdlog(level),
                               spdlog::string_view_t(text.data(), text.size()));
  for (auto& sink : g_facility->sinks) sink->log(msg);
}

// Going through to_spdlog gives the level the same name as in the lines the sinks write.
std::string format_line(TimePoint when, std::string_view target, Level level, std::string_view text) {
  return format_record(when, target, level_name(to_spdlog(level)), text);
}

}  // namespace orven::log
