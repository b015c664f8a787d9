#pragma once
// The one constant table of every command the page can call.

#include <span>

#include "base/command.h"

namespace orven::app {

// Every module's rows, built once on first use and never changed.
std::span<const CommandRow> command_table();

// The application core's own rows that need the host (app_restart).
std::span<const CommandRow> core_commands();

}  // namespace orven::app
