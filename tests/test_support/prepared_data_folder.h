#pragma once
// A data folder prepared once and copied for each case: for suites whose
// cases all start from the same data that costs much to write (a generated
// shop), so each case pays for a file copy instead of the writing.

#include <filesystem>
#include <functional>

#include "test_support/app_fixture.h"

namespace orven::test {

class PreparedDataFolder {
 public:
  // Runs `prepare` on a new fixture's data folder, then closes every
  // connection the thread keeps, so the folder holds pos.db complete and
  // without its write-ahead log. Throws when the log stays behind.
  explicit PreparedDataFolder(const std::function<void(const AppFixture&)>& prepare);
  PreparedDataFolder(const PreparedDataFolder&) = delete;
  PreparedDataFolder& operator=(const PreparedDataFolder&) = delete;

  // Copies the prepared folder to `data_dir`, which must not exist yet.
  void copy_to(const std::filesystem::path& data_dir) const;

 private:
  AppFixture fixture_;
};

}  // namespace orven::test
