/*
 * Builds the program's OwnPath directly from the path a test supplies.
 */
#include "test_support/own_path.h"

namespace orven::test {

platform::OwnPath own_path(const std::filesystem::path& path) { return platform::OwnPath(path); }

}  // namespace orven::test
