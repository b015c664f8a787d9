#pragma once
// The application configuration: build-time constants read before anything
// else runs. Nothing of it comes from a file or changes while the program runs.

#include <array>
#include <string>
#include <string_view>

namespace orven::host {

inline constexpr std::string_view kProductName = "ORVEN POS Offline";
inline constexpr std::string_view kVersion = "0.10.5";

struct WindowConfig {
  std::string_view label;
  std::string_view title;
  int width;
  int height;
  int min_width;
  int min_height;
  bool maximized;
};

inline constexpr WindowConfig kMainWindow{"main", kProductName, 1400, 900, 1200, 700, true};

// The windows that may call the built-in commands of the permission list.
inline constexpr std::array<std::string_view, 2> kPermittedWindows = {"main", "customer_display"};

// The built-in commands the page may call; every other "plugin:" name is refused.
inline constexpr std::array<std::string_view, 12> kPermittedPluginCommands = {
    "plugin:app|version",   "plugin:dialog|open",      "plugin:dialog|save",     "plugin:event|emit",
    "plugin:event|emit_to", "plugin:event|listen",     "plugin:event|unlisten",  "plugin:process|restart",
    "plugin:updater|check", "plugin:updater|download", "plugin:updater|install", "plugin:updater|download_and_install",
};

bool plugin_command_permitted(std::string_view name);

// The refusal of a built-in command outside the permission list.
std::string not_allowed_by_acl(std::string_view name);

// The content security policy of every page, before the script hashes are
// added. The asset protocol and the command bridge share the page's origin.
std::string content_security_policy(std::string_view bridge_origin);

}  // namespace orven::host
