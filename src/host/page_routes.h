#pragma once
// The page's routes on the bridge: the embedded page on every other path,
// local files under "/asset/", and each page's event stream on "/events".

#include <string>

#include "host/asset_protocol.h"
#include "host/assets.h"
#include "host/bridge.h"
#include "host/events.h"

namespace orven::host {

inline constexpr const char* kClientHeader = "X-Orven-Client";

struct PageRoutes {
  const AssetTable& assets;
  AssetScope scope;
  EventHub& events;
  std::string policy;  // the page policy before the script hashes
  bool native_window = false;
};

// Adds the routes; `routes` must outlive the bridge's serving. The bridge's
// security gate runs before each of them.
void add_page_routes(Bridge& bridge, PageRoutes& routes);

}  // namespace orven::host
