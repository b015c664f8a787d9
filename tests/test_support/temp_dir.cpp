/*
 * Gives a test its own uniquely named folder, deleted with its object, and reads or writes whole
 * files as raw bytes.
 */
#include "test_support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace orven::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "orven-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  // mkdtemp has replaced the X's in place, so pattern now holds the real name.
  path_ = pattern;
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  // The error code keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace orven::test
