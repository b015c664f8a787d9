#pragma once
// Another process racing the front door, made certain: a file renamed over
// the name the door is given after its first look at it and before it opens
// anything for reading.

#include <filesystem>

namespace orven::test {

// While it lives, the door's next first look renames `from` over `to`, once.
class RenameAfterTheLook {
 public:
  RenameAfterTheLook(std::filesystem::path from, std::filesystem::path to);
  ~RenameAfterTheLook();
  RenameAfterTheLook(const RenameAfterTheLook&) = delete;
  RenameAfterTheLook& operator=(const RenameAfterTheLook&) = delete;

  // Whether the rename took place.
  bool happened() const;
};

}  // namespace orven::test
