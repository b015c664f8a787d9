#include "base/json_text.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace orven {
namespace {

// The binary subtype that marks the bytes as JSON text already written: no
// command answers binary data, which JSON from the page cannot hold.
constexpr std::uint64_t kWrittenJson = 0x4a53;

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

// A piece at a time, zeroed while it is about to be written over in the
// cache: zeroing a report's whole buffer ahead cost as much as writing it.
// Never past the room reserved for the piece alone: a buffer sized for its
// text moved (copied whole into one twice its size) for its last bytes.
void JsonText::grow(std::size_t n) {
  constexpr std::size_t kPiece = 64 * 1024;
  std::size_t size = size_ + std::max(n, kPiece);
  if (size_ + n <= bytes_.capacity()) size = std::min(size, bytes_.capacity());
  bytes_.resize(size);
}

void JsonText::put(std::string_view text) {
  std::memcpy(room(text.size()), text.data(), text.size());
  size_ += text.size();
}

// Through the library's own writer, appending to the text.
void JsonText::dump(const Json& v) {
  class Sink : public nlohmann::detail::output_adapter_protocol<char> {
   public:
    explicit Sink(JsonText& out) : out_(out) {}
    void write_character(char c) override { out_.put_char(c); }
    void write_characters(const char* s, std::size_t length) override { out_.put(std::string_view(s, length)); }

   private:
    JsonText& out_;
  };
  nlohmann::detail::serializer<Json> writer(std::make_shared<Sink>(*this), ' ', Json::error_handler_t::replace);
  writer.dump(v, false, false, 0);
}

JsonText& JsonText::open(char bracket) {
  separate();
  put_char(bracket);
  after_value_ = false;
  return *this;
}

JsonText& JsonText::close(char bracket) {
  put_char(bracket);
  after_value_ = true;
  return *this;
}

JsonText& JsonText::key(std::string_view name) {
  value(name);
  put_char(':');
  after_value_ = false;
  return *this;
}

JsonText& JsonText::value(std::int64_t v) {
  separate();
  constexpr std::size_t kDigits = 20;  // the 64-bit minimum's sign and 19 digits
  auto* first = reinterpret_cast<char*>(room(kDigits));
  size_ += static_cast<std::size_t>(std::to_chars(first, first + kDigits, v).ptr - first);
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
  std::uint8_t* at = room(v.size() + 2);
  at[0] = '"';
  std::memcpy(at + 1, v.data(), v.size());
  at[v.size() + 1] = '"';
  size_ += v.size() + 2;
  after_value_ = true;
  return *this;
}

JsonText& JsonText::value(const Json& v) {
  separate();
  dump(v);
  after_value_ = true;
  return *this;
}

JsonText& JsonText::values(const std::vector<std::uint8_t>& written) {
  if (written.empty()) return *this;
  separate();
  // Copied past the text with no zeroed room made for it first: a list's
  // pieces are tens of MiB, and zeroing them as well cost as much again.
  bytes_.resize(size_);
  bytes_.insert(bytes_.end(), written.begin(), written.end());
  size_ = bytes_.size();
  after_value_ = true;
  return *this;
}

Json JsonText::answer() && { return Json::binary(std::move(*this).text(), kWrittenJson); }

std::vector<std::uint8_t> JsonText::text() && {
  // Shrinking keeps the buffer: the text is not copied.
  bytes_.resize(size_);
  return std::move(bytes_);
}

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
