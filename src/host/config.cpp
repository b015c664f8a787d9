/*
 * Builds the page policy, with the bridge's origin filled in twice, for images and for
 * connections: `{0}` lets one argument serve both.
 */
#include "host/config.h"

#include <fmt/format.h>

namespace orven::host {

std::string content_security_policy(std::string_view bridge_origin) {
  return fmt::format(
      "default-src 'self'; img-src 'self' asset: {0} data: blob:; style-src 'self' 'unsafe-inline'; "
      "font-src 'self' data:; script-src 'self'; worker-src 'self' blob:; connect-src 'self' ipc: {0}",
      bridge_origin);
}

}  // namespace orven::host
