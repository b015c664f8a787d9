#include "report/backup_rows.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>

#include "bench_support/measure.h"
#include "db/backup.h"
#include "report/bridge.h"

extern char** environ;

namespace orven::bench {
namespace {

namespace fs = std::filesystem;

constexpr const char* kBenchPassword = "sandi-pengukuran-1";
constexpr int kStartPort = 28'431;  // the program's own start, beside the report's bridge

std::string seconds(double ms) { return fmt::format("{:.1f} s", ms / 1000); }

// Processor time of this process's threads and of its ended children, in ms:
// on a machine shared with other work, what a row would take with the
// processors to itself lies between this and the time measured.
double cpu_ms() {
  double total = 0;
  for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage u{};
    getrusage(who, &u);
    for (const timeval& t : {u.ru_utime, u.ru_stime})
      total += static_cast<double>(t.tv_sec) * 1000 + t.tv_usec / 1000.0;
  }
  return total;
}

// Runs a program to its end; throws when it fails.
void run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
    throw std::runtime_error("cannot start " + args[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(args[0] + " failed");
}

// The program started with --serve on the shop's folder: the time until it
// prints its launch address. It is stopped then.
double start_to_launch_address_ms(const fs::path& data_dir) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
  std::vector<std::string> args = {ORVEN_EXE,         "--serve", "--data-dir",
                                   data_dir.string(), "--port",  std::to_string(kStartPort)};
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  std::string pending;
  bool printed = false;
  double took = elapsed_ms([&] {
    int rc = posix_spawn(&pid, ORVEN_EXE, &actions, nullptr, argv.data(), environ);
    close(pipe_fds[1]);
    if (rc != 0) return;
    const std::string prefix = fmt::format("http://127.0.0.1:{}/launch/", kStartPort);
    char buf[4096];
    ssize_t n;
    while (!printed && (n = read(pipe_fds[0], buf, sizeof buf)) > 0) {
      pending.append(buf, static_cast<std::size_t>(n));
      printed = pending.find(prefix) != std::string::npos;
    }
  });
  posix_spawn_file_actions_destroy(&actions);
  if (pid > 0) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  close(pipe_fds[0]);
  if (!printed) throw std::runtime_error("the program printed no launch address");
  return took;
}

void remove_backups(const fs::path& backup_dir) {
  std::error_code ec;
  for (fs::directory_iterator it(backup_dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.starts_with("orven-")) fs::remove(it->path(), ec);
  }
}

}  // namespace

std::vector<BackupRow> backup_rows(const db::AppHandle& app, std::int64_t admin, const std::string& label, bool goals) {
  const fs::path db_path = db::get_db_path(app);
  const fs::path backup_dir = db::get_backup_dir(app);
  const fs::path copy = db_path.parent_path() / "cp-anchor.db";
  remove_backups(backup_dir);
  ReportBridge bridge(app, admin);
  // Everything written so far is in pos.db itself, so `cp` copies the whole of it.
  {
    db::Db db = db::open_db_connection(app);
    db.query("PRAGMA wal_checkpoint(TRUNCATE)").run();
  }
  double cp_ms = elapsed_ms([&] { run({"cp", db_path.string(), copy.string()}); });
  fs::remove(copy);
  const std::string anchor = fmt::format("cp of the file {}", seconds(cp_ms));
  auto against_cp = [&](double ms) { return fmt::format("{} ({:.1f}x)", anchor, ms / cp_ms); };

  std::vector<BackupRow> rows;
  rows.push_back({fmt::format("File size ({})", label),
                  fmt::format("{:.2f} GB", static_cast<double>(fs::file_size(db_path)) / 1e9), "-", anchor});

  // A refused call leaves its row saying so, with the time it took to refuse.
  // `work` answers its own time when only part of it counts. Answers the
  // time, none when refused.
  auto timed_row = [&](const std::string& figure, const std::string& goal,
                       const std::function<double()>& work) -> std::optional<double> {
    std::string failure;
    double own = 0;
    double cpu_before = cpu_ms();
    double ms = elapsed_ms([&] {
      try {
        own = work();
      } catch (const std::exception& e) {
        failure = e.what();
      }
    });
    double cpu = cpu_ms() - cpu_before;
    if (failure.empty() && own > 0) ms = own;
    std::string value = failure.empty() ? fmt::format("{} (processors {})", seconds(ms), seconds(cpu))
                                        : fmt::format("failed after {}: {}", seconds(ms), failure);
    rows.push_back({fmt::format("{} ({})", figure, label), value, goal, against_cp(ms)});
    std::fprintf(stderr, "  %s: %s\n", rows.back().figure.c_str(), rows.back().value.c_str());
    return failure.empty() ? std::optional(ms) : std::nullopt;
  };

  timed_row("db_backup_now", "-", [&] {
    bridge.call("db_backup_now", {{"actorId", admin}});
    return 0.0;
  });
  remove_backups(backup_dir);

  std::string package;
  std::optional<double> pack_ms = timed_row("db_backup_pack", goals ? "<= 3x cp" : "-", [&] {
    package = bridge.call("db_backup_pack", {{"actorId", admin}}).value("path", "");
    return 0.0;
  });
  if (!package.empty()) {
    // Opening the package again before a restore, beside the time it took to
    // write: unpacking, the checksums and SQLite's integrity check.
    std::optional<double> inspect_ms = timed_row("db_inspect_backup of that package", "<= 3x db_backup_pack", [&] {
      bridge.call("db_inspect_backup", {{"path", package}});
      return 0.0;
    });
    if (pack_ms && inspect_ms) {
      rows.back().anchor = fmt::format("db_backup_pack {} ({:.1f}x)", seconds(*pack_ms), *inspect_ms / *pack_ms);
    }
  }
  remove_backups(backup_dir);
  timed_row("db_backup_pack with a password", "-", [&] {
    bridge.call("db_backup_pack", {{"actorId", admin}, {"password", kBenchPassword}});
    return 0.0;
  });
  remove_backups(backup_dir);

  {
    db::Db db = db::open_db_connection(app);
    db.query("DELETE FROM sync_metadata WHERE key = ?1").bind_all(std::string(db::kLastBackupAtKey)).run();
  }
  timed_row("Start with a due automatic backup, to the launch address", goals ? "<= 15 s" : "-",
            [&] { return start_to_launch_address_ms(db_path.parent_path()); });
  remove_backups(backup_dir);
  return rows;
}

}  // namespace orven::bench
