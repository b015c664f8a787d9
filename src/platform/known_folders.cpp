/*
 * Works out the per-user folders from environment variables and, for the user's own folders, from
 * the text of user-dirs.dirs. A variable that is unset, empty or relative counts as absent, and
 * the next choice is tried. Nothing is cached, and no folder is created or checked for existence.
 */
#include "platform/known_folders.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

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

struct UserDirNames {
  std::string_view key;
  std::string_view fallback;
};

UserDirNames names_of(UserDir which) {
  switch (which) {
    case UserDir::Pictures:
      return {"XDG_PICTURES_DIR", "Pictures"};
    case UserDir::Downloads:
      return {"XDG_DOWNLOAD_DIR", "Downloads"};
    case UserDir::Desktop:
      return {"XDG_DESKTOP_DIR", "Desktop"};
    case UserDir::Documents:
      return {"XDG_DOCUMENTS_DIR", "Documents"};
  }
  return {"", ""};
}

}  // namespace

std::optional<std::filesystem::path> home_dir() { return env_path("HOME"); }
std::optional<std::filesystem::path> user_data_dir() { return base_dir("XDG_DATA_HOME", ".local/share"); }
std::optional<std::filesystem::path> user_state_dir() { return base_dir("XDG_STATE_HOME", ".local/state"); }

std::optional<std::filesystem::path> parse_user_dirs(std::string_view text, std::string_view key,
                                                     const std::filesystem::path& home) {
  std::optional<std::filesystem::path> found;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Cut off before the line is examined, so each continue below still moves on; a last line
    // without a newline leaves the text empty and ends the loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    // The =" must follow the key directly, so a longer name that merely begins with the key does
    // not match, nor does a commented-out line.
    if (!line.starts_with(key) || line.substr(key.size(), 2) != "=\"") continue;
    std::string_view value = line.substr(key.size() + 2);
    // The last quote on the line closes the value, so escaped quotes inside it are kept.
    auto close = value.rfind('"');
    if (close == std::string_view::npos) continue;
    value = value.substr(0, close);
    // The file's format allows only "$HOME/..." or an absolute path.
    std::string unescaped;
    for (std::size_t i = 0; i < value.size(); ++i) {
      // A backslash is dropped and the character after it taken as it is: a\"b becomes a"b. One at
      // the very end stays.
      if (value[i] == '\\' && i + 1 < value.size()) ++i;
      unescaped += value[i];
    }
    if (unescaped == "$HOME") {
      found = home;
    } else if (unescaped.starts_with("$HOME/")) {
      // Drops the six characters of "$HOME/", slash included: "$HOME/Pictures" leaves "Pictures"
      // to join to home.
      found = home / unescaped.substr(6);
    } else if (unescaped.starts_with("/")) {
      found = std::filesystem::path(unescaped);
    }
  }
  // The last usable line for the key wins.
  return found;
}

std::optional<std::filesystem::path> user_dir(UserDir which) {
  auto home = home_dir();
  if (!home) return std::nullopt;
  UserDirNames names = names_of(which);
  if (auto config = base_dir("XDG_CONFIG_HOME", ".config")) {
    std::ifstream in(*config / "user-dirs.dirs");
    // A file that cannot be opened reads as empty text, which leads to the fallback below.
    std::string text((std::istreambuf_iterator<char>(in)), {});
    if (auto p = parse_user_dirs(text, names.key, *home)) return p;
  }
  return *home / names.fallback;
}

}  // namespace orven::platform
