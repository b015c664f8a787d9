#include "base/json_text.h"

#include <charconv>

namespace orven {
namespace {

// The binary subtype that marks the bytes as JSON text already written: no
// command answers binary data, which JSON from the page cannot hold.
constexpr std::uint64_t kWrittenJson = 0x4a53;

// The library's writer appending to the answer's bytes.
class ByteSink : public nlohmann::detail::output_adapter_protocol<char> {
 public:
  explicit ByteSink(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  void write_character(char c) override { bytes_.push_back(static_cast<std::uint8_t>(c)); }
  void write_characters(const char* s, std::size_t length) override {
    const auto* first = reinterpret_cast<const std::uint8_t*>(s);
    bytes_.insert(bytes_.end(), first, first + length);
  }

 private:
  std::vector<std::uint8_t>& bytes_;
};

void dump_into(std::vector<std::uint8_t>& bytes, const Json& v) {
  nlohmann::detail::serializer<Json> writer(std::make_shared<ByteSink>(bytes), ' ', Json::error_handler_t::replace);
  writer.dump(v, false, false, 0);
}

// Bytes the library copies unchanged into a string: printable ASCII but the
// quote and the backslash.
bool written_as_is(std::string_view text) {
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x80 || c == '"' || c == '\\') return false;
  }
  return true;
}

}  // namespace

void JsonText::separate() {
  if (after_value_) bytes_.push_back(',');
}

JsonText& JsonText::open(char bracket) {
  separate();
  bytes_.push_back(static_cast<std::uint8_t>(bracket));
  after_value_ = false;
  return *this;
}

JsonText& JsonText::close(char bracket) {
  bytes_.push_back(static_cast<std::uint8_t>(bracket));
  after_value_ = true;
  return *this;
}

JsonText& JsonText::key(std::string_view name) {
  value(name);
  bytes_.push_back(':');
  after_value_ = false;
  return *this;
}

JsonText& JsonText::value(std::int64_t v) {
  separate();
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
  put(std::string_view(digits, static_cast<std::size_t>(end - digits)));
  after_value_ = true;
  return *this;
}

JsonText& JsonText::value(bool v) {
  separate();
  put(v ? "true" : "false");
  after_value_ = true;
  return *this;
}

JsonText& JsonText::value(std::string_view v) {
  if (!written_as_is(v)) return value(Json(std::string(v)));
  separate();
  bytes_.push_back('"');
  put(v);
  bytes_.push_back('"');
  after_value_ = true;
  return *this;
}

JsonText& JsonText::value(const Json& v) {
  separate();
  dump_into(bytes_, v);
  after_value_ = true;
  return *this;
}

Json JsonText::answer() && { return Json::binary(std::move(bytes_), kWrittenJson); }

bool is_written_json(const Json& answer) {
  return answer.is_binary() && answer.get_binary().has_subtype() && answer.get_binary().subtype() == kWrittenJson;
}

std::string answer_text(const Json& answer) {
  if (is_written_json(answer)) {
    const auto& bytes = answer.get_binary();
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  return answer.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::vector<std::uint8_t> take_written_text(Json& answer) {
  if (!is_written_json(answer)) return {};
  std::vector<std::uint8_t> bytes = std::move(answer.get_binary());
  answer = Json();
  return bytes;
}

Json answer_value(Json answer) {
  if (!is_written_json(answer)) return answer;
  return Json::parse(answer.get_binary().begin(), answer.get_binary().end());
}

}  // namespace orven
