#pragma once
// Starting another program that runs on by itself (a file manager, a
// settings program), or this one afresh in place of the running process.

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

// Replaces this process with the program file `file` (a path: PATH is not
// searched), given `argv` and `env`. No descriptor above the standard three
// reaches it: each is marked close-on-exec first, so the program inherits
// neither the bridge's sockets nor the log. Answers only when the program
// could not be run: the operating system's error text.
Status replace_process(const std::string& file, const std::vector<std::string>& argv,
                       const std::vector<std::string>& env);

// Reaps, as each ends, every child this process has at the moment of the
// call. Called first thing at start: a process that re-executed itself (a
// restart) keeps the children its earlier image started (the window's web
// processes, a file manager), which nobody else waits for, so each would
// stay a zombie until the program ends. Answers how many it took over.
std::size_t reap_inherited_children();

}  // namespace orven::platform
