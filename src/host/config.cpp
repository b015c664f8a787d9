#include "host/config.h"

#include <algorithm>

#include <fmt/format.h>

namespace orven::host {

bool plugin_command_permitted(std::string_view name) {
  return std::find(kPermittedPluginCommands.begin(), kPermittedPluginCommands.end(), name) !=
         kPermittedPluginCommands.end();
}

std::string not_allowed_by_acl(std::string_view name) { return fmt::format("Command {} not allowed by ACL", name); }

std::string content_security_policy(std::string_view bridge_origin) {
  return fmt::format(
      "default-src 'self'; img-src 'self' asset: {0} data: blob:; style-src 'self' 'unsafe-inline'; "
      "font-src 'self' data:; script-src 'self'; worker-src 'self' blob:; connect-src 'self' ipc: {0}",
      bridge_origin);
}

}  // namespace orven::host
