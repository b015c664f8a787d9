#pragma once
// Restarting the program: the running process becomes a fresh start of its
// own executable, with the same arguments.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace orven::host {

// Carries the running launch secret into the restarted program, so an open
// page keeps working; read and cleared at start.
inline constexpr const char* kLaunchSecretEnv = "ORVEN_LAUNCH_SECRET";

// Executes `executable` (the program's file as it was found at start; an
// installed update has replaced it since) with `argv`, or /proc/self/exe when
// it is unknown. Does not return when it works; every open file (the bridge's
// socket, database connections) is closed by the switch. Answers the
// operating system's error text otherwise.
Status restart_process(const std::filesystem::path& executable, const std::vector<std::string>& argv,
                       const std::string& launch_secret);

// The launch secret handed on by a restart, removed from the environment so
// no child process sees it.
std::optional<std::string> take_handed_on_secret();

}  // namespace orven::host
