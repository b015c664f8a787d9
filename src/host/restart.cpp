#include "host/restart.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "base/log.h"

extern char** environ;

namespace orven::host {
namespace {

// Marks every descriptor above the standard three close-on-exec: the
// restarted program must not inherit the bridge's sockets (a page's event
// stream would never see its end) nor the log.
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

}  // namespace

Status restart_process(const std::filesystem::path& executable, const std::vector<std::string>& argv,
                       const std::string& launch_secret) {
  log::info(log::kAppTarget, "Memulai ulang aplikasi");
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::string handed_on = std::string(kLaunchSecretEnv) + "=" + launch_secret;
  std::vector<char*> env;
  for (char** e = environ; *e; ++e) {
    if (!std::string_view(*e).starts_with(std::string(kLaunchSecretEnv) + "=")) env.push_back(*e);
  }
  env.push_back(handed_on.data());
  env.push_back(nullptr);
  close_on_exec_all();
  // /proc/self/exe would start the replaced file again after an update.
  const std::string file = executable.empty() ? std::string("/proc/self/exe") : executable.string();
  execve(file.c_str(), args.data(), env.data());
  return fail(std::strerror(errno));
}

std::optional<std::string> take_handed_on_secret() {
  const char* value = std::getenv(kLaunchSecretEnv);
  // Only a secret of the length the program makes is taken over.
  if (!value || std::strlen(value) < 64) return std::nullopt;
  std::string secret = value;
  unsetenv(kLaunchSecretEnv);
  return secret;
}

}  // namespace orven::host
