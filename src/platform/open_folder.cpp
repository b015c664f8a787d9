#include "platform/open_folder.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <mutex>
#include <thread>

extern char** environ;

namespace orven::platform {
namespace {

std::mutex g_mutex;
std::shared_ptr<FolderOpener> g_opener;

}  // namespace

Status ProgramFolderOpener::open(const std::filesystem::path& folder) {
  std::string path = folder.string();
  char* argv[] = {program_.data(), path.data(), nullptr};
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, program_.c_str(), nullptr, nullptr, argv, environ);
  if (rc != 0) return fail(std::strerror(rc));
  // Reap the child when it ends so it does not linger; nobody waits for it.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return ok();
}

FolderOpener& folder_opener() {
  std::lock_guard lock(g_mutex);
  if (!g_opener) g_opener = std::make_shared<ProgramFolderOpener>();
  return *g_opener;
}

void set_folder_opener(std::shared_ptr<FolderOpener> opener) {
  std::lock_guard lock(g_mutex);
  g_opener = std::move(opener);
}

}  // namespace orven::platform
