#pragma once
// A test's own folder (a temporary folder standing for the data folder, or a
// file the test wrote itself) taken as the program's own: what the helpers
// that open the program's own files by name take (platform/own_path.h).

#include "platform/own_path.h"
