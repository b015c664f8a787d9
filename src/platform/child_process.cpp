#include "platform/child_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace orven::platform {
namespace {

// Waits for the started programs and reaps each as it ends, so none lingers
// as a zombie: one thread for all of them, living as long as the process.
class Reaper {
 public:
  void watch(pid_t pid) {
    // A pidfd becomes readable when its process ends; without one (an old
    // kernel) the process is looked at once a second.
    int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    {
      std::lock_guard lock(mu_);
      children_.emplace_back(pid, fd);
    }
    std::call_once(started_, [this] { std::thread([this] { run(); }).detach(); });
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_, &one, sizeof one);
  }

 private:
  void run() {
    for (;;) {
      std::vector<pollfd> fds{{wake_, POLLIN, 0}};
      bool unwatched = false;
      {
        std::lock_guard lock(mu_);
        for (const auto& [pid, fd] : children_) {
          if (fd >= 0) fds.push_back({fd, POLLIN, 0});
          unwatched = unwatched || fd < 0;
        }
      }
      ::poll(fds.data(), fds.size(), unwatched ? 1000 : -1);
      std::uint64_t count = 0;
      [[maybe_unused]] ssize_t n = ::read(wake_, &count, sizeof count);
      std::lock_guard lock(mu_);
      std::erase_if(children_, [](const std::pair<pid_t, int>& child) {
        pid_t done = ::waitpid(child.first, nullptr, WNOHANG);
        if (done == 0 || (done < 0 && errno == EINTR)) return false;
        if (child.second >= 0) ::close(child.second);
        return true;
      });
    }
  }

  std::mutex mu_;
  std::vector<std::pair<pid_t, int>> children_;  // pid and its pidfd (-1: none)
  int wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  std::once_flag started_;
};

Reaper& reaper() {
  static Reaper* instance = new Reaper();  // never ended: its thread may run until the process exits
  return *instance;
}

// The spawn settings, released when the start is done.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// The parent's process id in /proc/<pid>/stat: the field after the state,
// which follows the command name's closing bracket (the name itself may hold
// spaces and brackets). Answers 0 when the process is gone.
pid_t parent_of(const std::filesystem::path& stat_file) {
  std::ifstream in(stat_file);
  std::string line;
  if (!std::getline(in, line)) return 0;
  const auto close = line.rfind(')');
  if (close == std::string::npos) return 0;
  char state = 0;
  long parent = 0;
  if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &parent) != 2) return 0;
  return static_cast<pid_t>(parent);
}

// Marks every descriptor above the standard three close-on-exec.
void close_on_exec_all() {
  if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  // A kernel without close_range: one by one.
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return;
  int own = dirfd(dir);
  while (dirent* entry = readdir(dir)) {
    char* end = nullptr;
    long fd = std::strtol(entry->d_name, &end, 10);
    if (*end != '\0' || fd <= 2 || fd == own) continue;
    int flags = fcntl(static_cast<int>(fd), F_GETFD);
    if (flags >= 0) fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
  }
  closedir(dir);
}

// The null-ended list of C strings a program is started with.
std::vector<char*> c_strings(const std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (const std::string& t : texts) out.push_back(const_cast<char*>(t.c_str()));
  out.push_back(nullptr);
  return out;
}

}  // namespace

Status replace_process(const std::string& file, const std::vector<std::string>& argv,
                       const std::vector<std::string>& env) {
  std::vector<char*> args = c_strings(argv);
  std::vector<char*> vars = c_strings(env);
  close_on_exec_all();
  ::execve(file.c_str(), args.data(), vars.data());
  return fail(std::strerror(errno));
}

std::size_t reap_inherited_children() {
  const pid_t self = ::getpid();
  std::size_t taken = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (parent_of(entry.path() / "stat") != self) continue;
    reaper().watch(static_cast<pid_t>(std::stol(name)));
    ++taken;
  }
  return taken;
}

Status start_program(const std::string& program, const std::vector<std::string>& args) {
  SpawnSetup setup;
  int rc = 0;
  rc = rc ? rc : posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  rc = rc ? rc : posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  rc = rc ? rc : posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // Every other descriptor, whether or not it was opened close-on-exec.
  rc = rc ? rc : posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
  // Its own session (a signal to the program's terminal does not reach it),
  // no blocked signals, every signal handled the default way.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  rc = rc ? rc : posix_spawnattr_setsigmask(&setup.attributes, &none);
  rc = rc ? rc : posix_spawnattr_setsigdefault(&setup.attributes, &all);
  rc = rc ? rc
          : posix_spawnattr_setflags(&setup.attributes,
                                     POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  if (rc != 0) return fail(std::strerror(rc));

  std::vector<std::string> argv_text;
  argv_text.reserve(args.size() + 1);
  argv_text.push_back(program);
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  rc = posix_spawnp(&pid, program.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
  if (rc != 0) return fail(std::strerror(rc));
  reaper().watch(pid);
  return ok();
}

}  // namespace orven::platform
