#pragma once
// The page's routes on the bridge's server: the embedded page on every other
// path, local files under "/asset/", and each page's event stream on "/events".

#include <httplib.h>

#include <string>

#include "host/asset_protocol.h"
#include "host/assets.h"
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

// Adds the routes; `routes` must outlive the server. The bridge's security
// gate runs before each of them.
void add_page_routes(httplib::Server& server, PageRoutes& routes);

}  // namespace orven::host
