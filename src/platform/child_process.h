#pragma once
// Starting another program that runs on by itself (a file manager, a
// settings program).

#include <string>
#include <vector>

#include "base/result.h"

namespace orven::platform {

// Starts `program` (looked up in PATH) with `args`, without a shell and
// without waiting for it. The program gets /dev/null as its standard input,
// output and error and none of this process's other descriptors (the
// bridge's sockets, the log, the database), a session of its own and the
// default signal handling. It is reaped when it ends. Answers the operating
// system's error text when it cannot be started.
Status start_program(const std::string& program, const std::vector<std::string>& args);

// Reaps, as each ends, every child this process has at the moment of the
// call. Called first thing at start: a process that re-executed itself (a
// restart) keeps the children its earlier image started (the window's web
// processes, a file manager), which nobody else waits for, so each would
// stay a zombie until the program ends. Answers how many it took over.
std::size_t reap_inherited_children();

}  // namespace orven::platform
