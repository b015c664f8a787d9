#pragma once
// One HTTP answer as the host's serving functions produce it, independent of
// the server that sends it.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orven::host {

struct HttpAnswer {
  int status = 200;
  std::string content_type;  // empty: no Content-Type header
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;

  const std::string* header(std::string_view name) const;
};

// Decodes %XX escapes; none when an escape is malformed. "+" stays "+".
std::optional<std::string> percent_decode(std::string_view text);

}  // namespace orven::host
