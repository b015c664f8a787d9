#include "platform/own_path.h"

namespace orven::platform {

OwnPath OwnPath::operator/(std::string_view name) const {
  // A path that opens nothing stays so: a name joined to it would be taken
  // from the working folder.
  bool one_name = !path_.empty() && !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
                  name.find('\0') == std::string_view::npos;
  return one_name ? OwnPath(path_ / name, true) : OwnPath(std::filesystem::path());
}

OwnPath OwnPath::beside(std::string_view name) const {
  return joined_ ? OwnPath(path_.parent_path(), true) / name : OwnPath(std::filesystem::path());
}

}  // namespace orven::platform
