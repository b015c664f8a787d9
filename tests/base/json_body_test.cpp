/*
 * Checks the parser that turns a request body into JSON under limits on depth and on members per
 * object. It has three outcomes: a value, a refusal with the key and reason, or a discarded value
 * without a refusal for text that is not JSON. Keys repeated within one object are listed beside
 * the value.
 */
#include "base/json_body.h"

#include <gtest/gtest.h>

#include <string>

namespace orven::app {
namespace {

std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonBody, NestingUpToTheLimitIsReadAndDeeperIsRefusedBeforeItIsBuilt) {
  // The surrounding object is a level too, so kMaxJsonDepth - 1 arrays just reach the limit and
  // one more exceeds it.
  ParsedBody ok = parse_json_body(R"({"data": )" + nested_arrays(kMaxJsonDepth - 1) + "}");
  EXPECT_FALSE(ok.refusal);
  EXPECT_TRUE(ok.value.is_object());

  ParsedBody deep = parse_json_body(R"({"data": )" + nested_arrays(kMaxJsonDepth) + "}");
  ASSERT_TRUE(deep.refusal);
  EXPECT_EQ(deep.refusal->key, "data");
  EXPECT_EQ(deep.refusal->reason, "nesting deeper than 64 levels");
  EXPECT_TRUE(deep.value.is_discarded());

  // The body that once overflowed the stack: very deep, with a member after it.
  ParsedBody hostile = parse_json_body(R"({"a": )" + nested_arrays(50'000) + R"(, "b": 1})");
  ASSERT_TRUE(hostile.refusal);
  EXPECT_EQ(hostile.refusal->key, "a");
  ParsedBody bare = parse_json_body(nested_arrays(100));
  ASSERT_TRUE(bare.refusal);
  // With no member to name, the refusal falls back to "args".
  EXPECT_EQ(bare.refusal->key, "args");
}

TEST(JsonBody, AnObjectOfMoreThanAThousandMembersIsRefused) {
  // Builds n distinct keys, so no repeat lowers the count: n = 2 gives {"k0":0,"k1":0}.
  auto object_of = [](std::size_t n) {
    std::string text = "{";
    for (std::size_t i = 0; i < n; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
    return text + "}";
  };
  EXPECT_FALSE(parse_json_body(object_of(kMaxObjectMembers)).refusal);
  ParsedBody wide = parse_json_body(object_of(200'000));
  ASSERT_TRUE(wide.refusal);
  EXPECT_EQ(wide.refusal->key, "args");
  EXPECT_EQ(wide.refusal->reason, "object with more than 1000 members");
  ParsedBody inner = parse_json_body(R"({"data": )" + object_of(kMaxObjectMembers + 1) + "}");
  ASSERT_TRUE(inner.refusal);
  // A nested object is counted by itself, and the refusal names the top-level member holding it.
  EXPECT_EQ(inner.refusal->key, "data");
  // Long arrays are byte data (photos), not refused.
  std::string bytes = "{\"bytes\":[0";
  for (int i = 0; i < 100'000; ++i) bytes += ",1";
  EXPECT_FALSE(parse_json_body(bytes + "]}").refusal);
}

TEST(JsonBody, RepeatedKeysAreNotedByTheObjectTheySitInAndTheLastValueIsKept) {
  ParsedBody body =
      parse_json_body(R"({"a": 1, "a": 2, "data": {"items": [{"q": 1}, {"q": 2, "q": 3}], "x/~y": {"z": 1, "z": 2}}})");
  EXPECT_FALSE(body.refusal);
  // Places are JSON Pointers: the root is "", list positions start at 0, and in a key "/" becomes
  // ~1 and "~" becomes ~0, so x/~y reads x~1~0y.
  EXPECT_EQ(body.repeated, (RepeatedKeys{{"", "a"}, {"/data/items/1", "q"}, {"/data/x~1~0y", "z"}}));
  EXPECT_EQ(body.value["a"], 2);
  EXPECT_EQ(body.value["data"]["items"][1]["q"], 3);
  // The same key in two different objects is no repeat.
  EXPECT_TRUE(parse_json_body(R"({"a": 1, "b": {"a": 2}})").repeated.empty());
}

TEST(JsonBody, TextThatIsNotJsonIsDiscardedNotRefused) {
  for (const char* text : {"", "{", "{\"a\":}", "nul", "[1,]"}) {
    ParsedBody body = parse_json_body(text);
    EXPECT_TRUE(body.value.is_discarded()) << text;
    // A body over a limit is discarded too, so the refusal is what tells the two apart.
    EXPECT_FALSE(body.refusal) << text;
  }
}

}  // namespace
}  // namespace orven::app
