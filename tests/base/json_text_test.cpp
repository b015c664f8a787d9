#include "base/json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace orven {
namespace {

// A written answer goes out as the document holding the same values would:
// fields in order, texts escaped, bytes that are not UTF-8 as U+FFFD.
TEST(JsonText, WritesTheTextTheDocumentDumpsTo) {
  const std::string texts[] = {"Gula pasir 1 kg", "Kopi \"Kapal\" 5\\6", "Teh\tmanis\n",  "Roti \x7f",
                               "Kue lapis legit", "Bakpia \xc3\xa9",     "Sisa \xff\xfe", ""};
  Json document = Json::object();
  Json rows = Json::array();
  JsonText out;
  out.open('{').field("date_start", "2025-06-01").field("ringkasan", Json{{"a", 1}, {"b", -2}}).key("rows").open('[');
  std::int64_t id = -9223372036854775807 - 1;
  for (const std::string& text : texts) {
    bool even = rows.size() % 2 == 0;
    Json row = Json::object();
    row["id"] = id;
    row["nama"] = text;
    row["aktif"] = even;
    row["kosong"] = Json::array();
    rows.push_back(row);
    out.open('{')
        .field("id", id)
        .field("nama", text)
        .field("aktif", even)
        .key("kosong")
        .open('[')
        .close(']')
        .close('}');
    id = id / 3 + 9223372036854775807 / 5;
  }
  out.close(']').field("total", 0).close('}');
  document["date_start"] = "2025-06-01";
  document["ringkasan"] = Json{{"a", 1}, {"b", -2}};
  document["rows"] = rows;
  document["total"] = 0;

  Json answer = std::move(out).answer();
  ASSERT_TRUE(is_written_json(answer));
  EXPECT_EQ(answer_text(answer), answer_text(document));
  EXPECT_EQ(answer_value(answer), Json::parse(answer_text(document)));
  EXPECT_FALSE(is_written_json(document));
}

// The buffer grows as the text comes, by a value longer than its growth too,
// from no buffer and from a buffer given with bytes of its own, which are
// dropped.
TEST(JsonText, TextsLongerThanTheBufferAndManyRowsComeOutWhole) {
  const std::string long_text(200'000, 'k');
  const std::string long_escaped = std::string(100'000, 'a') + "\"" + std::string(100'000, '\xff');
  for (std::size_t given : {std::size_t{0}, std::size_t{70'000}}) {
    Json document = Json::array();
    JsonText out(std::vector<std::uint8_t>(given, 'x'));
    out.open('[');
    for (int i = 0; i < 20'000; ++i) {
      const std::string& text = i == 7 ? long_text : i == 9 ? long_escaped : std::to_string(i);
      document.push_back(Json{{"id", i}, {"nama", text}});
      out.open('{').field("id", i).field("nama", text).close('}');
    }
    out.close(']');
    EXPECT_EQ(answer_text(std::move(out).answer()), answer_text(document)) << given;
  }
}

// A list's values written apart in pieces, empty ones among them, and put in
// whole give the text of the same values written in place.
TEST(JsonText, ValuesWrittenApartGoInAsIfWrittenInPlace) {
  auto row = [](JsonText& out, int i) {
    out.open('{').field("id", i).field("nama", "Kopi \"" + std::to_string(i)).close('}');
  };
  JsonText whole;
  whole.open('{').field("a", 1).key("rows").open('[');
  for (int i = 0; i < 7; ++i) row(whole, i);
  whole.close(']').key("none").open('[').close(']').close('}');

  std::vector<std::vector<std::uint8_t>> pieces;
  for (auto [from, to] : {std::pair{0, 0}, std::pair{0, 1}, std::pair{1, 1}, std::pair{1, 5}, std::pair{5, 7}}) {
    JsonText piece;
    for (int i = from; i < to; ++i) row(piece, i);
    pieces.push_back(std::move(piece).text());
  }
  EXPECT_TRUE(pieces[0].empty());
  JsonText joined;
  joined.open('{').field("a", 1).key("rows").open('[');
  for (const auto& piece : pieces) joined.values(piece);
  joined.close(']').key("none").open('[').values(pieces[0]).close(']').close('}');
  EXPECT_EQ(answer_text(std::move(joined).answer()), answer_text(std::move(whole).answer()));
}

// A text that fits the room reserved for it is written where it was
// reserved, to its last byte, its pieces put in too: the buffer is never
// moved for it.
TEST(JsonText, ATextThatFitsItsRoomStaysInIt) {
  std::vector<std::uint8_t> piece_bytes;
  {
    JsonText piece;
    for (int i = 0; i < 5'000; ++i) piece.open('{').field("id", i).close('}');
    piece_bytes = std::move(piece).text();
  }
  const std::string expected = "[" + std::string(piece_bytes.begin(), piece_bytes.end()) + "," +
                               std::string(piece_bytes.begin(), piece_bytes.end()) + "]";
  std::vector<std::uint8_t> buffer;
  buffer.reserve(expected.size());
  const std::uint8_t* room = buffer.data();
  JsonText out(std::move(buffer));
  out.open('[').values(piece_bytes).values(piece_bytes).close(']');
  Json answer = std::move(out).answer();
  std::vector<std::uint8_t> text = take_written_text(answer);
  EXPECT_EQ(text.data(), room);
  EXPECT_EQ(std::string(text.begin(), text.end()), expected);
}

TEST(JsonText, AnEmptyRecordAndAnEmptyListAreWrittenAsSuch) {
  JsonText record;
  EXPECT_EQ(answer_text(std::move(record.open('{').close('}')).answer()), "{}");
  JsonText list;
  EXPECT_EQ(answer_text(std::move(list.open('[').close(']')).answer()), "[]");
}

}  // namespace
}  // namespace orven
