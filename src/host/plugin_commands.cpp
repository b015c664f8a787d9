/*
 * Answers the page's built-in commands by checking their JSON arguments and passing them to the
 * event hub, the dialogs, the folder listing, the updater or the restart function. The bridge
 * calls the handlers registered at the end of the code, and each hands its command name, arguments
 * and client header to one function that picks the branch by name. Argument helpers return a value
 * or a failure, and ORVEN_TRY ends the branch at the first failure, so nothing is started on bad
 * input. Progress of a download goes back separately, over a channel of the calling page's event
 * stream.
 */
#include "host/plugin_commands.h"

#include <fmt/format.h>

#include "host/config.h"
#include "host/folder_listing.h"
#include "host/page_routes.h"

namespace orven::host {
namespace {

constexpr std::string_view kChannelPrefix = "__CHANNEL__:";

Failure invalid(std::string_view key, std::string_view command, std::string_view reason) {
  return fail(fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason));
}

// Null counts as missing, but an empty string is accepted, so a caller that needs text has to
// check for that itself.
Result<std::string> text_arg(const Json& args, const char* key, std::string_view command) {
  auto it = args.find(key);
  if (it == args.end() || it->is_null())
    return invalid(key, command, fmt::format("command {} missing required key {}", command, key));
  if (!it->is_string()) return invalid(key, command, "invalid type: expected a string");
  return it->get<std::string>();
}

// The JSON library keeps unsigned and signed integers apart, so both are accepted and a signed one
// only from 0 up. -1, 3.0 and "3" are refused.
Result<std::uint64_t> id_arg(const Json& args, const char* key, std::string_view command) {
  auto it = args.find(key);
  if (it == args.end() || it->is_null())
    return invalid(key, command, fmt::format("command {} missing required key {}", command, key));
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(it->get<std::int64_t>());
  return invalid(key, command, "invalid type: expected a non-negative integer");
}

// A missing payload becomes null, so an event can be emitted without one.
Json payload_arg(const Json& args) {
  auto it = args.find("payload");
  return it == args.end() ? Json(nullptr) : *it;
}

// An emit target: a window label, or {"kind": ..., "label": ...}.
Result<std::string> target_label(const Json& args, std::string_view command) {
  // For an object only `label` decides the target; `kind` is not read.
  auto it = args.find("target");
  if (it != args.end() && it->is_string()) return it->get<std::string>();
  if (it != args.end() && it->is_object()) {
    auto label = it->find("label");
    if (label != it->end() && label->is_string()) return label->get<std::string>();
  }
  return invalid("target", command, "expected a window label");
}

// Reads the channel's number out of the text: "__CHANNEL__:42" gives 4, then 4 * 10 + 2 = 42.
Result<std::uint64_t> channel_arg(const Json& args, std::string_view command) {
  ORVEN_TRY(std::string ref, text_arg(args, "onEvent", command));
  if (!ref.starts_with(kChannelPrefix)) return invalid("onEvent", command, "expected a channel");
  std::uint64_t id = 0;
  std::string_view digits = std::string_view(ref).substr(kChannelPrefix.size());
  for (char c : digits) {
    // The bound is tested before multiplying, since unsigned overflow would wrap silently to
    // another channel's number. At most 1844674407370955160 may be multiplied, so the largest id
    // accepted is 18446744073709551609.
    if (c < '0' || c > '9' || id > (UINT64_MAX - 9) / 10) return invalid("onEvent", command, "expected a channel");
    id = id * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // With nothing after the prefix the loop never runs, and id would pass as channel 0.
  if (digits.empty()) return invalid("onEvent", command, "expected a channel");
  return id;
}

// The callback owns a copy of the client name, as the view may end before it, but holds the hub by
// reference, so the hub must outlive it.
Updater::OnEvent to_channel(EventHub& events, std::string_view client, std::uint64_t channel) {
  return [&events, client = std::string(client), channel](const Json& message) {
    // A page that went away no longer needs its progress.
    (void)events.channel_send(client, channel, message);
  };
}

// What the page's own dialog asks to see: a folder (none: where it opens),
// the extensions of the dialog's filters, and whether a folder is picked.
Result<FolderWanted> folder_wanted(const Json& args, std::string_view command) {
  // A bad path fails the command, while malformed filters are skipped. An empty path text is
  // refused as not absolute; only a missing or null path leads to the start folder.
  FolderWanted wanted;
  if (auto it = args.find("path"); it != args.end() && !it->is_null()) {
    if (!it->is_string()) return invalid("path", command, "invalid type: expected a string");
    std::string text = it->get<std::string>();
    // System calls end a path at the first NUL, so the folder opened would differ from the text
    // given.
    if (text.find('\0') != std::string::npos) return invalid("path", command, "path contains a NUL character");
    wanted.folder = text;
    if (!wanted.folder.is_absolute()) return invalid("path", command, fmt::format("path `{}` is not absolute", text));
  }
  // The extensions of all filters are merged into one list, so "*" in one of them makes the
  // listing keep every file.
  if (auto it = args.find("filters"); it != args.end() && it->is_array()) {
    for (const Json& filter : *it) {
      if (!filter.is_object()) continue;
      auto exts = filter.find("extensions");
      if (exts == filter.end() || !exts->is_array()) continue;
      for (const Json& e : *exts) {
        if (e.is_string()) wanted.extensions.push_back(e.get<std::string>());
      }
    }
  }
  if (auto it = args.find("directory"); it != args.end() && it->is_boolean()) wanted.folders_only = it->get<bool>();
  return wanted;
}

Result<Json> as_null(Status s) {
  if (!s) return s.failure();
  return Json(nullptr);
}

}  // namespace

Result<Json> run_plugin_command(PluginHost& host, const PluginCall& call) {
  const std::string_view name = call.name;
  const Json empty = Json::object();
  // Arguments that are not an object are treated as none given. `empty` is a named local because
  // `args` may refer to it until the function returns.
  const Json& args = call.args.is_object() ? call.args : empty;
  const std::string client(call.client);

  if (name == "plugin:app|version") return Json(std::string(kVersion));
  if (name == "plugin:process|restart") {
    // Since a successful restart does not return, an answer gets back to the page only on failure.
    return as_null(host.restart());
  }
  if (name == "plugin:event|listen") {
    ORVEN_TRY(std::string event, text_arg(args, "event", "listen"));
    ORVEN_TRY(std::uint64_t id, host.events.listen(client, event));
    return Json(id);
  }
  if (name == "plugin:event|unlisten") {
    ORVEN_TRY(std::string event, text_arg(args, "event", "unlisten"));
    ORVEN_TRY(std::uint64_t id, id_arg(args, "eventId", "unlisten"));
    return as_null(host.events.unlisten(client, event, id));
  }
  if (name == "plugin:event|emit") {
    ORVEN_TRY(std::string event, text_arg(args, "event", "emit"));
    return as_null(host.events.emit(event, payload_arg(args)));
  }
  if (name == "plugin:event|emit_to") {
    ORVEN_TRY(std::string label, target_label(args, "emit_to"));
    ORVEN_TRY(std::string event, text_arg(args, "event", "emit_to"));
    return as_null(host.events.emit_to(label, event, payload_arg(args)));
  }
  if (name == "plugin:dialog|open" || name == "plugin:dialog|save") {
    auto it = args.find("options");
    const Json options = it != args.end() && it->is_object() ? *it : Json::object();
    // Without native dialogs the answer is null, the same as when the user cancels.
    if (!host.dialogs) return Json(nullptr);
    return name == "plugin:dialog|open" ? host.dialogs->open(options) : host.dialogs->save(options);
  }
  if (name == "plugin:dialog|list_folder") {
    ORVEN_TRY(FolderWanted wanted, folder_wanted(args, "list_folder"));
    ORVEN_TRY(FolderListing listing, list_folder(wanted, host.own_folders));
    return listing_json(listing);
  }
  if (name == "plugin:updater|check") {
    // In milliseconds; a timeout that is missing, not an integer, zero or negative leaves these 30
    // seconds.
    std::int64_t timeout_ms = 30000;
    if (auto it = args.find("timeout"); it != args.end() && it->is_number_integer() && it->get<std::int64_t>() > 0)
      timeout_ms = it->get<std::int64_t>();
    return host.updater.check(std::chrono::milliseconds(timeout_ms));
  }
  if (name == "plugin:updater|install") {
    ORVEN_TRY(std::uint64_t rid, id_arg(args, "rid", "install"));
    return as_null(host.updater.install(rid));
  }
  if (name == "plugin:updater|download" || name == "plugin:updater|download_and_install") {
    // Both report their progress on the page's channel.
    const std::string_view command = name.substr(name.find('|') + 1);
    ORVEN_TRY(std::uint64_t rid, id_arg(args, "rid", command));
    ORVEN_TRY(std::uint64_t channel, channel_arg(args, command));
    auto on_event = to_channel(host.events, client, channel);
    if (name == "plugin:updater|download") return as_null(host.updater.download(rid, on_event));
    return as_null(host.updater.download_and_install(rid, on_event));
  }
  // Reached by a name on the permission list that has no branch above.
  return fail(fmt::format("Command {} not found", name));
}

void register_plugin_commands(Bridge& bridge, PluginHost& host) {
  for (const PluginPermission& permission : plugin_acl()) {
    const std::string_view name = permission.name;
    // The handler keeps `name` as a view into the permission list, so that list's text must last
    // as long as the handlers. The call's own views point into the request and are valid only
    // while it runs.
    bridge.add_plugin_command(std::string(name), [&host, name](const Json& args, const HttpRequest& request) {
      const std::string* client = request.header(kClientHeader);
      return run_plugin_command(host, PluginCall{name, args, client ? *client : std::string_view()});
    });
  }
}

}  // namespace orven::host
