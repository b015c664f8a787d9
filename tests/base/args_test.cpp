/*
 * Checks how command arguments are read from a JSON body: which values each typed read accepts,
 * and the exact text of the ArgError it throws for the rest. An Args holds the command name and
 * the body. Reads go through it by key, and a nested record is opened from a field and read member
 * by member. The messages are compared whole, so changing their wording in the reader breaks these
 * tests. The last test builds Args from parse_json_body, since refusing a repeated field needs the
 * list of repeats that this parser collects.
 */
#include "base/args.h"

#include <gtest/gtest.h>

namespace orven {
namespace {

// Returns the message of the ArgError that the read throws, or an empty string when it throws
// none, so a value wrongly accepted shows up as a mismatch. The command is fixed here, which is
// why later expectations name `get_dashboard` even for bodies first used under another command.
std::string refusal(const Json& object, const std::function<void(const Args&)>& read) {
  Args args("get_dashboard", object);
  try {
    read(args);
  } catch (const ArgError& e) {
    return e.what();
  }
  return "";
}

TEST(Args, IntegersAreStrictlyIntegralAndInRange) {
  const std::string frame = "invalid args `userId` for command `get_dashboard`: ";
  struct Case {
    const char* body;
    std::string reason;
  };
  // A whole number written as a float is still refused: 1e0 is held as a double and reported as
  // `1.0`. The two values just outside the range fail differently. 9223372036854775808 still fits
  // an unsigned 64-bit integer, so it is an integer of invalid value, while -9223372036854775809
  // fits no 64-bit integer and is parsed as a double, hence the floating point message.
  const Case cases[] = {
      {R"({})", "command get_dashboard missing required key userId"},
      {R"({"userid": 1})", "command get_dashboard missing required key userId"},
      {R"({"userId": 2.0})", "invalid type: floating point `2.0`, expected i64"},
      {R"({"userId": 1e0})", "invalid type: floating point `1.0`, expected i64"},
      {R"({"userId": "1"})", "invalid type: string \"1\", expected i64"},
      {R"({"userId": true})", "invalid type: boolean `true`, expected i64"},
      {R"({"userId": null})", "invalid type: null, expected i64"},
      {R"({"userId": [1]})", "invalid type: sequence, expected i64"},
      {R"({"userId": 9223372036854775808})", "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"userId": -9223372036854775809})", "invalid type: floating point `-9.223372036854776e+18`, expected i64"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refusal(Json::parse(c.body), [](const Args& a) { (void)a.i64("userId"); }), frame + c.reason) << c.body;
  }
  // Both ends of the 64-bit range are themselves accepted.
  Args edges("get_dashboard", Json::parse(R"({"a": 9223372036854775807, "b": -9223372036854775808, "c": 0})"));
  EXPECT_EQ(edges.i64("a"), INT64_MAX);
  EXPECT_EQ(edges.i64("b"), INT64_MIN);
  EXPECT_EQ(edges.i64("c"), 0);
}

TEST(Args, NarrowIntegersRefuseValuesOutsideTheirType) {
  // 2147483648 is one above the largest int32, -1 is below any unsigned type, and 300 is above
  // 255. All three fit 64 bits, so it is the requested type that refuses them.
  Args args("x_command", Json::parse(R"({"n": 2147483648, "m": -1, "k": 300})"));
  EXPECT_THROW((void)args["n"].integer<std::int32_t>(), ArgError);
  try {
    (void)args["m"].integer<std::uint32_t>();
    // Reached only if the read above did not throw; without it a missing refusal would pass
    // unnoticed.
    FAIL();
  } catch (const ArgError& e) {
    EXPECT_STREQ(e.what(), "invalid args `m` for command `x_command`: invalid value: integer `-1`, expected u32");
  }
  EXPECT_THROW((void)args["k"].integer<std::uint8_t>(), ArgError);
}

TEST(Args, TextsAreStrictlyStringsAndOptionalsAcceptMissingOrNull) {
  // An empty string counts as a text, while null does not. The optional read turns null and a
  // missing key into nullopt but still refuses a value of the wrong type, such as 5.
  Args args("db_set_metadata", Json::parse(R"({"key": "", "value": 5, "none": null})"));
  EXPECT_EQ(args.text("key"), "");
  try {
    (void)args.text("value");
    FAIL();
  } catch (const ArgError& e) {
    EXPECT_STREQ(e.what(),
                 "invalid args `value` for command `db_set_metadata`: invalid type: integer `5`, expected a string");
  }
  EXPECT_THROW((void)args.text("none"), ArgError);
  EXPECT_EQ(args.opt_text("none"), std::nullopt);
  EXPECT_EQ(args.opt_text("missing"), std::nullopt);
  EXPECT_THROW((void)args.opt_text("value"), ArgError);
}

TEST(Args, AKeyGivenTwiceCountsWithItsLastValue) {
  // The JSON parser overwrites the earlier member, so Args sees one `key` holding "last".
  Args args("db_get_metadata", Json::parse(R"({"key": "first", "key": "last"})"));
  EXPECT_EQ(args.text("key"), "last");
}

TEST(Args, ABytesPayloadRefusesEveryRead) {
  // The optional read is used on purpose: it would answer nullopt for a missing key, yet here it
  // has to throw.
  Args args = Args::bytes_payload("db_get_metadata");
  try {
    (void)args.opt_text("key");
    FAIL();
  } catch (const ArgError& e) {
    EXPECT_STREQ(e.what(),
                 "invalid args `key` for command `db_get_metadata`: command db_get_metadata expected a value for key "
                 "key but the IPC call used a bytes payload");
  }
}

TEST(Args, RecordsComeAsObjectsOrAsArraysOfTheirFieldsInOrder) {
  // The record gets a type name for its messages and a field count, but no field names. Values
  // from an array can therefore be matched only by the order of these reads, which must follow the
  // order of the fields.
  auto read = [](const Args& args) {
    auto r = args["data"].record("Item", 3);
    std::int64_t id = r["id_produk"].i64();
    std::string nama = r["nama"].text();
    auto catatan = r["catatan"].opt_text();
    return std::make_tuple(id, nama, catatan);
  };
  // In an object the order is free, the unknown `extra` is ignored and the absent `catatan` reads
  // as nullopt.
  Args as_object("cmd_name", Json::parse(R"({"data": {"nama": "Gula", "id_produk": 7, "extra": 1}})"));
  EXPECT_EQ(read(as_object), std::make_tuple(std::int64_t{7}, std::string("Gula"), std::optional<std::string>()));
  Args as_array("cmd_name", Json::parse(R"({"data": [7, "Gula", "manis"]})"));
  EXPECT_EQ(read(as_array), std::make_tuple(std::int64_t{7}, std::string("Gula"), std::optional<std::string>("manis")));

  const std::string frame = "invalid args `data` for command `cmd_name`: ";
  struct Case {
    const char* body;
    std::string reason;
  };
  // An array must have the full length: [7, "Gula"] is refused although the missing third field is
  // optional. Field names are case-sensitive, and the frame names the argument `data`, not the
  // field inside it.
  const Case cases[] = {
      {R"({"data": {"nama": "Gula"}})", "missing field `id_produk`"},
      {R"({"data": {"id_produk": 7, "nama": 1}})", "invalid type: integer `1`, expected a string"},
      {R"({"data": [7, "Gula"]})", "invalid length 2, expected struct Item with 3 elements"},
      {R"({"data": "x"})", "invalid type: string \"x\", expected struct Item"},
      {R"({"data": {"Id_produk": 7, "nama": "Gula"}})", "missing field `id_produk`"},
  };
  for (const Case& c : cases) {
    Args args("cmd_name", Json::parse(c.body));
    try {
      read(args);
      // Records the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << c.body;
    } catch (const ArgError& e) {
      EXPECT_EQ(e.what(), frame + c.reason) << c.body;
    }
  }
}

TEST(Args, ByteDataIsAnArrayOfNumbersUpTo255) {
  // In `bad` the 1 is accepted and the 256 is what the message reports.
  Args args("cmd_name", Json::parse(R"({"ok": [0, 255], "bad": [1, 256], "neg": [-1], "text": ["1"]})"));
  EXPECT_EQ(args["ok"].bytes(), (std::vector<std::uint8_t>{0, 255}));
  EXPECT_EQ(refusal(args.object(), [](const Args& a) { (void)a["bad"].bytes(); }),
            "invalid args `bad` for command `get_dashboard`: invalid value: integer `256`, expected u8");
  EXPECT_THROW((void)args["neg"].bytes(), ArgError);
  EXPECT_THROW((void)args["text"].bytes(), ArgError);
  // Numbers built in code are signed integers; they read the same.
  Args built("cmd_name", Json{{"b", Json::array({7, 200})}});
  EXPECT_EQ(built["b"].bytes(), (std::vector<std::uint8_t>{7, 200}));
}

TEST(Args, PathsRefuseANulCharacterAndFilePathsMustBeAbsolute) {
  // The length 8 is given because a plain literal would end at the NUL and leave the valid path
  // "/tmp/a".
  Json body = {{"abs", "/tmp/a b/ü.csv"}, {"rel", "laporan.csv"}, {"nul", std::string("/tmp/a\0b", 8)}};
  Args args("db_backup_now", body);
  EXPECT_EQ(args.path("rel"), std::filesystem::path("laporan.csv"));
  EXPECT_EQ(args.file_path("abs"), std::filesystem::path("/tmp/a b/ü.csv"));
  EXPECT_EQ(refusal(body, [](const Args& a) { (void)a.path("nul"); }),
            "invalid args `nul` for command `get_dashboard`: path contains a NUL character");
  EXPECT_EQ(refusal(body, [](const Args& a) { (void)a.file_path("nul"); }),
            "invalid args `nul` for command `get_dashboard`: path contains a NUL character");
  EXPECT_EQ(refusal(body, [](const Args& a) { (void)a.file_path("rel"); }),
            "invalid args `rel` for command `get_dashboard`: path `laporan.csv` is not absolute");
  EXPECT_EQ(args.opt_path("none"), std::nullopt);
}

TEST(Args, RepeatedFieldsAreRefusedOnlyByTheRecordsThatAskAndOnlyWhereTheyRepeat) {
  // Uses the body parser rather than Json::parse, which would drop the earlier value and leave no
  // trace of the repeat.
  auto args_of = [](const char* text) {
    app::ParsedBody body = app::parse_json_body(text);
    return Args("db_checkout", std::move(body.value), std::move(body.repeated));
  };
  // The two settings are separate so that a repeat can be refused in the items and allowed in the
  // record around them, or the reverse.
  auto read_items = [](const Args& a, Repeated outer, Repeated inner) {
    auto r = a["data"].record("CheckoutInput", 2, outer);
    (void)r["id"].i64();
    for (const Field& item : r["items"].list()) (void)item.record("CheckoutItem", 1, inner)["qty"].i64();
  };
  const char* nested = R"({"data": {"id": 1, "items": [{"qty": 1}, {"qty": 2, "qty": 3}]}})";
  std::string text;
  try {
    Args a = args_of(nested);
    read_items(a, Repeated::Refuse, Repeated::Refuse);
  } catch (const ArgError& e) {
    text = e.what();
  }
  // The message names the repeated field, but the argument it reports is still the outer `data`.
  // Had nothing been thrown, text would be empty and fail here.
  EXPECT_EQ(text, "invalid args `data` for command `db_checkout`: duplicate field `qty`");
  // The same body passes now: the repeat sits in the second item, which allows it, and not in the
  // outer record, which refuses.
  Args outer_only = args_of(nested);
  EXPECT_NO_THROW(read_items(outer_only, Repeated::Refuse, Repeated::Allow));
  // The outer record comes as an array here, so the item is reached by position, and its repeat
  // must still be found.
  Args sequence = args_of(R"({"data": [1, [{"qty": 1, "qty": 2}]]})");
  EXPECT_THROW(read_items(sequence, Repeated::Allow, Repeated::Refuse), ArgError);
  // `x` repeats beside `data`, outside any record that refuses repeats, so the reads succeed and
  // the last value, 2, counts.
  Args elsewhere = args_of(R"({"x": 1, "x": 2, "data": {"id": 1, "items": []}})");
  EXPECT_NO_THROW(read_items(elsewhere, Repeated::Refuse, Repeated::Refuse));
  EXPECT_EQ(elsewhere.i64("x"), 2);
}

}  // namespace
}  // namespace orven
