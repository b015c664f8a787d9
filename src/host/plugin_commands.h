#pragma once
// The host's built-in "plugin:" commands that the page may call: version,
// restart, window events, file dialogs (and the folder listing of the page's
// own dialog) and the updater.

#include <functional>
#include <string>
#include <string_view>

#include "base/json.h"

#include "base/result.h"
#include "base/write_target.h"
#include "host/bridge.h"
#include "host/events.h"
#include "host/updater.h"

namespace orven::host {

// Asks the user for a path. `options` are the page's: title, defaultPath,
// filters [{name, extensions}], multiple, directory. Answers the path (an
// array of paths for `multiple`), or null when the user cancels.
class PathDialogs {
 public:
  virtual ~PathDialogs() = default;
  virtual Result<Json> open(const Json& options) = 0;
  virtual Result<Json> save(const Json& options) = 0;
};

struct PluginHost {
  EventHub& events;
  Updater& updater;
  PathDialogs* dialogs;             // none without a native window: the page asks in itself
  std::function<Status()> restart;  // does not return when it works
  OwnFolders own_folders = {};      // never shown by the page's own dialog
};

struct PluginCall {
  std::string_view name;
  const Json& args;
  std::string_view client;  // the calling page's event stream, when it sent one
};

// Runs one built-in command of the permission list.
Result<Json> run_plugin_command(PluginHost& host, const PluginCall& call);

// Registers every command of the permission list with the bridge, which
// refuses all other "plugin:" names. The page names its event stream in the
// header X-Orven-Client. `host` must outlive the bridge's serving.
void register_plugin_commands(Bridge& bridge, PluginHost& host);

}  // namespace orven::host
