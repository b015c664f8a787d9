#pragma once
// The one reader of a request body. It refuses bodies whose shape alone would
// cost the process too much (deep nesting, very wide objects) before the
// document is built, and notes every key given twice in an object, so a
// record that must not repeat a field can refuse it later.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace orven::app {

inline constexpr std::size_t kMaxJsonDepth = 64;
inline constexpr std::size_t kMaxObjectMembers = 1000;

// Keys given twice: the JSON pointer of the object ("" for the body, "/data",
// "/data/items/0") → the first key repeated there. The value kept for such a
// key is the last one given.
using RepeatedKeys = std::map<std::string, std::string, std::less<>>;

// A refused body: the top-level key under which the fault sits ("args" when
// it sits in the body itself) and the reason, for the invalid-arguments text.
struct BodyRefusal {
  std::string key;
  std::string reason;
};

struct ParsedBody {
  Json value;  // discarded when the text is not JSON or was refused
  RepeatedKeys repeated;
  std::optional<BodyRefusal> refusal;
};

// Parses a request body; refuses it when it is nested deeper than
// kMaxJsonDepth or holds an object of more than kMaxObjectMembers members.
// Text that is not JSON is not refused here: its value is discarded.
ParsedBody parse_json_body(std::string_view text);

// One reference token of a JSON pointer ("~" → "~0", "/" → "~1").
std::string json_pointer_token(std::string_view key);

}  // namespace orven::app
