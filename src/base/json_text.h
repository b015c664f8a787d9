#pragma once
// An answer written as JSON text straight into one buffer, for answers that
// hold a row per product: built as a document, 300,000 rows cost millions of
// small allocations, and their text grows by copying itself over and over.
// The text is the one the document would dump to (no spaces, UTF-8 as is,
// bytes that are not UTF-8 as U+FFFD), and the answer carries it whole to the
// bridge, which sends it as it is.
//
//   JsonText out;
//   out.open('{').field("id", 1).key("rows").open('[');
//   for (...) out.open('{').field("nama", name).close('}');
//   out.close(']').close('}');
//   return std::move(out).answer();
//
// A list's values may be written apart (on another thread, say) and put in
// whole: values written with no bracket around them, taken with text(), go
// into an open list with values().

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace orven {

class JsonText {
 public:
  JsonText() = default;
  // Writes into buffer's room, its bytes dropped: a buffer reserved ahead,
  // sized for the answer, is never copied as it grows.
  explicit JsonText(std::vector<std::uint8_t> buffer) : bytes_(std::move(buffer)) { bytes_.clear(); }

  // '{' or '['; close with the matching bracket.
  JsonText& open(char bracket);
  JsonText& close(char bracket);
  JsonText& key(std::string_view name);

  JsonText& value(std::int64_t v);
  JsonText& value(bool v);
  JsonText& value(std::string_view v);
  // Any other value, through the library's own writer.
  JsonText& value(const Json& v);
  JsonText& value(const char* v) { return value(std::string_view(v)); }
  JsonText& value(const std::string& v) { return value(std::string_view(v)); }
  JsonText& value(int v) { return value(static_cast<std::int64_t>(v)); }

  template <class T>
  JsonText& field(std::string_view name, const T& v) {
    return key(name).value(v);
  }

  // The values written before, one after another, by another JsonText with
  // no bracket open (its text()), as the next values of the list open here.
  JsonText& values(const std::vector<std::uint8_t>& written);

  // The answer holding the text written.
  Json answer() &&;
  // The text written, as values() takes it.
  std::vector<std::uint8_t> text() &&;

 private:
  // Room for n more bytes after the text, which the caller fills and counts:
  // each value is one copy into the buffer.
  std::uint8_t* room(std::size_t n) {
    if (n > bytes_.size() - size_) grow(n);
    return bytes_.data() + size_;
  }
  void grow(std::size_t n);
  void put_char(char c) {
    *room(1) = static_cast<std::uint8_t>(c);
    ++size_;
  }
  void separate() {
    if (after_value_) put_char(',');
  }
  void put(std::string_view text);
  void dump(const Json& v);

  std::vector<std::uint8_t> bytes_;  // the text is its first size_ bytes
  std::size_t size_ = 0;
  bool after_value_ = false;
};

// True for an answer JsonText wrote.
bool is_written_json(const Json& answer);

// The text an answer is sent as: a written answer's text as it is, any other
// the document dumped. Text read from the database may hold bytes that are
// not UTF-8; they go out as U+FFFD rather than failing the answer.
std::string answer_text(const Json& answer);

// The text of an answer JsonText wrote, taken out of it without a copy (the
// answer is left empty); empty for any other answer. What the bridge sends.
std::vector<std::uint8_t> take_written_text(Json& answer);

// The answer as its reader gets it: a written answer's text read back into a
// document, any other as it is. For readers inside the process (tests and
// benchmarks) that look into an answer.
Json answer_value(Json answer);

}  // namespace orven
