#include "platform/known_folders.h"

#include <cstdlib>
#include <string_view>

namespace orven::platform {
namespace {

std::optional<std::filesystem::path> env_path(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  std::filesystem::path p(v);
  // The XDG rules ignore relative values.
  if (!p.is_absolute()) return std::nullopt;
  return p;
}

std::optional<std::filesystem::path> base_dir(const char* xdg_var, std::string_view home_suffix) {
  if (auto p = env_path(xdg_var)) return p;
  if (auto home = env_path("HOME")) return *home / home_suffix;
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> user_data_dir() { return base_dir("XDG_DATA_HOME", ".local/share"); }
std::optional<std::filesystem::path> user_state_dir() { return base_dir("XDG_STATE_HOME", ".local/state"); }

}  // namespace orven::platform
