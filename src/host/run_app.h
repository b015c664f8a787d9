#pragma once
// The process entry: options, log, bridge, database, then serving the page.

#include "host/updater.h"

namespace orven::host {

// Runs the program with the updater settings it was built with.
int run_app(int argc, char** argv);
// The same, looking for releases with the given settings.
int run_app(int argc, char** argv, UpdaterSettings updater_settings);

}  // namespace orven::host
