#pragma once
// The host's built-in "plugin:" commands that the page may call: version,
// restart, window events, file dialogs and the updater.

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/result.h"
#include "host/events.h"
#include "host/updater.h"

namespace orven::host {

// Asks the user for a path. `options` are the page's: title, defaultPath,
// filters [{name, extensions}], multiple, directory. Answers the path (an
// array of paths for `multiple`), or null when the user cancels.
class PathDialogs {
 public:
  virtual ~PathDialogs() = default;
  virtual Result<nlohmann::json> open(const nlohmann::json& options) = 0;
  virtual Result<nlohmann::json> save(const nlohmann::json& options) = 0;
};

struct PluginHost {
  EventHub& events;
  Updater& updater;
  PathDialogs* dialogs;             // none without a native window: the page asks in itself
  std::function<Status()> restart;  // does not return when it works
};

struct PluginCall {
  std::string_view name;
  const nlohmann::json& args;
  std::string_view client;  // the calling page's event stream, when it sent one
};

// Runs one built-in command; names outside the permission list are refused
// with "Command <name> not allowed by ACL" before anything runs.
Result<nlohmann::json> run_plugin_command(PluginHost& host, const PluginCall& call);

}  // namespace orven::host
