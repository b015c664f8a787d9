#pragma once
// The path of one of the program's own files or folders: a value only the
// data folder's and the log folder's readers (db/store/connection.h) make,
// and every file or folder named inside one by one name at a time. The
// helpers that open the program's own files by name take nothing else, so a
// path a caller names never reaches them: it goes through the front door
// (db/store/front_door.h).

#include <filesystem>
#include <string_view>

namespace orven {
struct AppHandle;
namespace platform {
class OwnPath;
}
namespace db {
platform::OwnPath get_data_dir(const AppHandle& app);
platform::OwnPath get_logs_dir(const AppHandle& app);
}  // namespace db
namespace test {
// A test's own folder taken as the program's (tests/test_support/own_path.cpp):
// defined for the tests alone, so the layer check refuses it anywhere else.
// `used` has every definition emitted, an inline one too, so that the layer
// check sees where it is defined.
[[gnu::used]] platform::OwnPath own_path(const std::filesystem::path& path);
}  // namespace test
}  // namespace orven

namespace orven::platform {

class OwnPath {
 public:
  // Handed out as a copy: no reference that could be written through turns
  // a caller's path into one of the program's own.
  std::filesystem::path path() const { return path_; }
  // Read as a path wherever one is shown, compared or written to: a copy too.
  operator std::filesystem::path() const { return path_; }
  std::string string() const { return path_.string(); }
  bool operator==(const OwnPath& other) const { return path_ == other.path_; }

  // The file or folder `name` inside this folder: one name, neither "." nor
  // "..", without a slash, so it stays inside. Any other name gives an empty
  // path, which opens nothing, and so does every name joined to that.
  OwnPath operator/(std::string_view name) const;
  // The file `name` beside this one, in the folder it was joined to (a
  // partial file's hidden name beside its target), taken as operator/ takes
  // it. A folder read from the data folder's or the log folder's reader
  // stands in a folder not the program's: beside it is an empty path.
  OwnPath beside(std::string_view name) const;

 private:
  explicit OwnPath(std::filesystem::path path, bool joined = false) : path_(std::move(path)), joined_(joined) {}
  friend OwnPath db::get_data_dir(const AppHandle& app);
  friend OwnPath db::get_logs_dir(const AppHandle& app);
  friend OwnPath test::own_path(const std::filesystem::path& path);

  std::filesystem::path path_;
  bool joined_;  // made by operator/, so its folder is the program's too
};

}  // namespace orven::platform
