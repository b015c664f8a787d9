#pragma once
// The process entry: options, log, bridge, database, then serving the page.

namespace orven::host {

int run_app(int argc, char** argv);

}  // namespace orven::host
