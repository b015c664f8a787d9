#include "platform/own_path.h"

namespace orven::platform {

OwnPath OwnPath::operator/(std::string_view name) const {
  // A path that opens nothing stays so: a name joined to it would be taken
  // from the working folder.
  bool one_name = !path_.empty() && !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
                  name.find('\0') == std::string_view::npos;
  return OwnPath(one_name ? path_ / name : std::filesystem::path());
}

}  // namespace orven::platform
