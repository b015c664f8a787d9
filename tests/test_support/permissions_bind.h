#pragma once
// For the calling thread only, while it lives: the superuser's power to read
// and enter any folder put aside, so that a folder's permissions bind a test
// run as root as they bind a person. Threads started before keep theirs.

#include <cstdint>

namespace orven::test {

class PermissionsBind {
 public:
  PermissionsBind();
  ~PermissionsBind();
  PermissionsBind(const PermissionsBind&) = delete;
  PermissionsBind& operator=(const PermissionsBind&) = delete;

 private:
  std::uint32_t effective_ = 0;  // the first word of the effective set before
  bool changed_ = false;
};

}  // namespace orven::test
