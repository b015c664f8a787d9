/*
 * Shows a folder by handing its path to an external program, through one process-wide opener made
 * on first use and guarded by a mutex.
 */
#include "platform/open_folder.h"

#include <mutex>

#include "platform/child_process.h"

namespace orven::platform {
namespace {

std::mutex g_opener_mutex;
std::shared_ptr<FolderOpener> g_opener;

}  // namespace

Status ProgramFolderOpener::open(const std::filesystem::path& folder) {
  return start_program(program_, {folder.string()});
}

FolderOpener& folder_opener() {
  std::lock_guard lock(g_opener_mutex);
  // Also remakes the default after set_folder_opener stored null.
  if (!g_opener) g_opener = std::make_shared<ProgramFolderOpener>();
  return *g_opener;
}

void set_folder_opener(std::shared_ptr<FolderOpener> opener) {
  std::lock_guard lock(g_opener_mutex);
  g_opener = std::move(opener);
}

}  // namespace orven::platform
