#pragma once
// A folder opener that records the folders instead of starting a program,
// installed for the life of the object.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/open_folder.h"

namespace orven::test {

class RecordingOpener {
 public:
  struct Double final : platform::FolderOpener {
    Status open(const std::filesystem::path& folder) override {
      opened.push_back(folder);
      if (!refusal.empty()) return fail(refusal);
      return ok();
    }
    std::vector<std::filesystem::path> opened;
    std::string refusal;  // non-empty: the start fails with this text
  };

  RecordingOpener() : double_(std::make_shared<Double>()) { platform::set_folder_opener(double_); }
  ~RecordingOpener() { platform::set_folder_opener(nullptr); }

  Double* operator->() { return double_.get(); }

 private:
  std::shared_ptr<Double> double_;
};

}  // namespace orven::test
