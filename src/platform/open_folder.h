#pragma once
// Showing a folder in the desktop's file manager.

#include <filesystem>
#include <memory>
#include <string>

#include "base/result.h"

namespace orven::platform {

class FolderOpener {
 public:
  virtual ~FolderOpener() = default;
  // Starts the file manager on this folder without waiting for it; answers
  // the operating system's error text when it cannot be started.
  virtual Status open(const std::filesystem::path& folder) = 0;
};

// Starts `program` (looked up in PATH) with the folder as its only argument,
// as start_program does: no shell, none of this process's descriptors.
class ProgramFolderOpener final : public FolderOpener {
 public:
  explicit ProgramFolderOpener(std::string program = "xdg-open") : program_(std::move(program)) {}
  Status open(const std::filesystem::path& folder) override;

 private:
  std::string program_;
};

// The opener commands use; xdg-open unless a test installed another.
FolderOpener& folder_opener();
// Replaces the process-wide opener (tests); null restores xdg-open.
void set_folder_opener(std::shared_ptr<FolderOpener> opener);

}  // namespace orven::platform
