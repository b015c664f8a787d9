#pragma once
// The partial files' seam (platform::set_partial_file_seam) set for one
// scope, and none again at its end.

#include "platform/private_files.h"

namespace orven::test {

class ScopedPartialFileSeam {
 public:
  explicit ScopedPartialFileSeam(platform::PartialFileSeam seam) { platform::set_partial_file_seam(seam); }
  ~ScopedPartialFileSeam() { platform::set_partial_file_seam(nullptr); }
  ScopedPartialFileSeam(const ScopedPartialFileSeam&) = delete;
  ScopedPartialFileSeam& operator=(const ScopedPartialFileSeam&) = delete;
};

}  // namespace orven::test
