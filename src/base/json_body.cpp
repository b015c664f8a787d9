/*
 * Parses a body while a callback follows the parser's events and mirrors the containers now open
 * on a stack. A start event pushes a frame with its JSON pointer and top-level key, a key event is
 * counted and checked against the keys already seen in its object, and an end event pops. A broken
 * limit throws out of the parser, and the entry function turns that into a refusal with a
 * discarded value.
 */
#include "base/json_body.h"

#include <unordered_set>
#include <vector>

#include <fmt/format.h>

namespace orven::app {
namespace {

// Thrown from the parser callback to stop building a refused document.
struct Refused {
  BodyRefusal refusal;
};

struct Frame {
  bool is_object = false;
  std::string pointer;
  std::string top_key;  // the body's own key this container sits under
  // Members seen so far in an object, repeats included; in an array, the index of the next
  // element.
  std::size_t count = 0;
  std::string key;  // the object's current key
  std::unordered_set<std::string> keys;
};

class BodyReader {
 public:
  bool on_event(int /*depth*/, Json::parse_event_t event, Json& parsed) {
    using E = Json::parse_event_t;
    switch (event) {
      case E::object_start:
      case E::array_start:
        open(event == E::object_start);
        break;
      case E::object_end:
      case E::array_end:
        if (!stack_.empty()) stack_.pop_back();
        break;
      case E::key:
        on_key(parsed.get_ref<const std::string&>());
        break;
      case E::value:
        // Scalars move the array index on here, containers in open(): with "/data" holding [5,
        // {}], the 5 makes count 1, so the object gets "/data/1".
        if (!stack_.empty() && !stack_.back().is_object) ++stack_.back().count;
        break;
    }
    return true;
  }

  RepeatedKeys take_repeated() { return std::move(repeated_); }

 private:
  void open(bool is_object) {
    Frame frame;
    frame.is_object = is_object;
    if (!stack_.empty()) {
      Frame& parent = stack_.back();
      std::string token = parent.is_object ? json_pointer_token(parent.key) : std::to_string(parent.count++);
      frame.pointer = parent.pointer + "/" + token;
      frame.top_key = stack_.size() == 1 ? parent.key : parent.top_key;
    }
    // Checked before the push, so 64 open containers are allowed and the 65th is refused; the
    // frame is built first because the refusal needs its top_key.
    if (stack_.size() >= kMaxJsonDepth) {
      throw Refused{{top_key(frame), fmt::format("nesting deeper than {} levels", kMaxJsonDepth)}};
    }
    stack_.push_back(std::move(frame));
  }

  void on_key(const std::string& key) {
    if (stack_.empty()) return;
    Frame& frame = stack_.back();
    if (++frame.count > kMaxObjectMembers) {
      throw Refused{{top_key(frame), fmt::format("object with more than {} members", kMaxObjectMembers)}};
    }
    if (!frame.keys.insert(key).second) repeated_.try_emplace(frame.pointer, key);
    frame.key = key;
  }

  static std::string top_key(const Frame& frame) { return frame.top_key.empty() ? "args" : frame.top_key; }

  std::vector<Frame> stack_;
  RepeatedKeys repeated_;
};

}  // namespace

std::string json_pointer_token(std::string_view key) {
  std::string token;
  token.reserve(key.size());
  for (char c : key) {
    if (c == '~')
      token += "~0";
    else if (c == '/')
      token += "~1";
    else
      token += c;
  }
  return token;
}

ParsedBody parse_json_body(std::string_view text) {
  BodyReader reader;
  ParsedBody body;
  try {
    body.value = Json::parse(
        text.begin(), text.end(),
        [&reader](int depth, Json::parse_event_t event, Json& parsed) { return reader.on_event(depth, event, parsed); },
        false);
  } catch (Refused& refused) {
    body.value = Json(Json::value_t::discarded);
    body.refusal = std::move(refused.refusal);
    return body;
  }
  body.repeated = reader.take_repeated();
  return body;
}

}  // namespace orven::app
