/*
 * Works on a database file from separate python3 processes, so that the locks and unfinished
 * writes belong to another process than the test's. outside_query keeps one child and exchanges
 * lines with it over two pipes. The writer and the lock holder are spawned per call, and their
 * starters return only once the child has printed "held" or failed; the caller then has the
 * process id to end and reap it. The unfinished transaction is spawned and waited for in one call.
 */
#include "test_support/outside_sqlite.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <string_view>
#include <vector>

extern char** environ;

namespace orven::test {
namespace {

// Each line "path TAB sql" is one open, statement and close; the answer is
// one line, "ok TAB value" or "err TAB text". One process serves them all, so
// a test pays its start once.
constexpr std::string_view kQueryScript =
    "import sqlite3, sys\n"
    "for line in sys.stdin:\n"
    "    path, sql = line.rstrip('\\n').split('\\t', 1)\n"
    "    try:\n"
    "        c = sqlite3.connect(path, isolation_level=None)\n"
    "        r = c.execute(sql).fetchone()\n"
    "        c.close()\n"
    "        print('ok\\t' + ('' if r is None else str(r[0])), flush=True)\n"
    "    except Exception as e:\n"
    "        print('err\\t' + str(e).replace('\\n', ' '), flush=True)\n";

// SIGTERM ends the writer after the transaction under way: the handler only
// marks the stop, and the loop looks at the mark before its next transaction.
constexpr std::string_view kWriterScript =
    "import signal, sqlite3, sys, time\n"
    "stop = []\n"
    "signal.signal(signal.SIGTERM, lambda *_: stop.append(1))\n"
    "c = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=30)\n"
    "c.executescript(sys.argv[2])\n"
    "end = time.monotonic() + float(sys.argv[4])\n"
    "said = False\n"
    "while time.monotonic() < end and not stop:\n"
    "    c.executescript('BEGIN IMMEDIATE;' + sys.argv[3] + ';COMMIT;')\n"
    "    if not said:\n"
    "        print('held', flush=True)\n"
    "        said = True\n"
    "    time.sleep(float(sys.argv[5]))\n"
    "c.close()\n";

// It never commits: when the sleep ends the process exits, and its lock on the file goes with it.
constexpr std::string_view kLockScript =
    "import sqlite3, sys, time\n"
    "c = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=30)\n"
    "c.execute('BEGIN IMMEDIATE')\n"
    "print('held', flush=True)\n"
    "time.sleep(float(sys.argv[2]))\n";

constexpr std::string_view kUnfinishedScript =
    "import os, sqlite3, sys\n"
    "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
    "c.executescript(sys.argv[2])\n"
    "c.execute('PRAGMA cache_size = 5')\n"
    "c.execute('BEGIN IMMEDIATE')\n"
    "for statement in sys.argv[3].split(';'):\n"
    "    if statement.strip():\n"
    "        c.execute(statement)\n"
    "os._exit(0)\n";

pid_t spawn_python(std::vector<std::string> args, int out_fd) {
  // Both words go in before the pointers are taken, as a later insert could move the strings. The
  // script follows -c, so the argument after it is sys.argv[1].
  args.insert(args.begin(), {"python3", "-c"});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out_fd >= 0) posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, "python3", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// The process that answers outside_query, started at its first use; it ends
// when this process closes its input.
struct QueryServer {
  std::mutex mu;
  pid_t pid = -1;
  int to = -1;
  int from = -1;
  std::string pending;

  bool start() {
    int in[2];
    int out[2];
    // Close-on-exec keeps these ends out of other children; one holding a copy of the write end
    // would keep the server from seeing its input end.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return false;
    std::vector<std::string> args = {"python3", "-c", std::string(kQueryScript)};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    int rc = posix_spawnp(&pid, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    to = in[1];
    from = out[0];
    return rc == 0;
  }

  // Answers nullopt when the server cannot start, a pipe fails or the SQL raises an error. The
  // text must be a single line, since a line break in the SQL would be read as a second request.
  // No row gives an empty string, and a NULL value gives "None".
  std::optional<std::string> ask(const std::string& line) {
    std::lock_guard lock(mu);
    if (pid < 0 && !start()) return std::nullopt;
    std::string request = line + "\n";
    if (::write(to, request.data(), request.size()) != static_cast<ssize_t>(request.size())) return std::nullopt;
    for (;;) {
      std::size_t nl = pending.find('\n');
      if (nl != std::string::npos) {
        std::string answer = pending.substr(0, nl);
        // Bytes after the line break stay in pending for the next call.
        pending.erase(0, nl + 1);
        if (!answer.starts_with("ok\t")) return std::nullopt;
        return answer.substr(3);
      }
      char buf[4096];
      ssize_t n = ::read(from, buf, sizeof buf);
      if (n <= 0) return std::nullopt;
      pending.append(buf, static_cast<std::size_t>(n));
    }
  }
};

}  // namespace

std::optional<std::string> outside_query(const std::filesystem::path& db, const std::string& sql) {
  static QueryServer server;
  return server.ask(db.string() + "\t" + sql);
}

namespace {

// Starts the script and answers its process id once it has said "held" (-1
// when it could not start or ended first).
int start_saying_held(std::vector<std::string> args) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return -1;
  pid_t pid = spawn_python(std::move(args), pipe_fds[1]);
  ::close(pipe_fds[1]);
  char said[5] = {};
  // This process's write end is closed by now, so a child that dies without speaking gives 0 here
  // instead of blocking.
  ssize_t n = pid < 0 ? -1 : ::read(pipe_fds[0], said, 4);
  ::close(pipe_fds[0]);
  if (n != 4 || std::string_view(said, 4) != "held") {
    if (pid > 0) ::waitpid(pid, nullptr, 0);
    return -1;
  }
  return pid;
}

}  // namespace

// The writer says "held" after its first commit, so on return the setup has run and sql has been
// committed once.
int start_outside_writer(const std::filesystem::path& db, const std::string& setup, const std::string& sql,
                         double seconds, double pause) {
  return start_saying_held(
      {std::string(kWriterScript), db.string(), setup, sql, std::to_string(seconds), std::to_string(pause)});
}

void stop_outside_writer(int pid) {
  // The starters answer -1 on failure, and kill with -1 would signal every process it may reach.
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
}

int start_outside_lock(const std::filesystem::path& db, double seconds) {
  return start_saying_held({std::string(kLockScript), db.string(), std::to_string(seconds)});
}

bool outside_unfinished_transaction(const std::filesystem::path& db, const std::string& setup, const std::string& sql) {
  pid_t pid = spawn_python({std::string(kUnfinishedScript), db.string(), setup, sql}, -1);
  if (pid < 0) return false;
  int status = 0;
  ::waitpid(pid, &status, 0);
  // An uncaught Python error exits with 1, so true means that the setup and all the statements
  // ran.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace orven::test
