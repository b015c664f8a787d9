#pragma once
// The one log facility: "app.log" in the log folder and standard output, one
// line per record in UTC, Info and above, rotated past a size limit.

#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace orven::log {

// Target of the start-up lines; database modules use "pos_desktop_lib::db::<module>".
inline constexpr std::string_view kAppTarget = "pos_desktop_lib";

// The log file's name without ".log"; rotated copies add "_<UTC time>".
inline constexpr std::string_view kLogFileStem = "app";

enum class Level { Error, Warn, Info, Debug, Trace };

using Clock = std::function<std::chrono::system_clock::time_point()>;

struct Config {
  std::filesystem::path dir;            // the log folder; created when missing
  std::string file_stem{kLogFileStem};  // the file is "<stem>.log"
  std::uint64_t max_bytes = 2'000'000;  // rotate before a write would pass this
  std::size_t max_rotated = 14;         // rotated copies kept beside the file
  bool to_stdout = true;
  Clock clock;  // empty: the system clock
};

// Installs the process-wide facility; later calls replace it.
void init(const Config& config);
// Flushes and removes the facility; records written afterwards are dropped.
void shutdown();

void write(Level level, std::string_view target, std::string_view text);

// One record as it appears in the file, without the line end.
std::string format_line(std::chrono::system_clock::time_point when, std::string_view target, Level level,
                        std::string_view text);

template <class... A>
void error(std::string_view target, fmt::format_string<A...> f, A&&... a) {
  write(Level::Error, target, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void warn(std::string_view target, fmt::format_string<A...> f, A&&... a) {
  write(Level::Warn, target, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void info(std::string_view target, fmt::format_string<A...> f, A&&... a) {
  write(Level::Info, target, fmt::format(f, std::forward<A>(a)...));
}

template <class... A>
void debug(std::string_view target, fmt::format_string<A...> f, A&&... a) {
  write(Level::Debug, target, fmt::format(f, std::forward<A>(a)...));
}

}  // namespace orven::log
