#include "base/json.h"

#include <gtest/gtest.h>

#include <string>

namespace orven {
namespace {

// A list placed before later fields stays the list it was: the record grows
// past its first room and its values move over, never copied whole.
TEST(JsonRecord, FieldsKeepTheirOrderAndAListBeforeLaterFieldsIsMovedNotCopied) {
  Json rows = Json::array();
  for (int i = 0; i < 3; ++i) rows.push_back(JsonRecord().add("id", i).add("nama", "Gula pasir 1 kg").take());
  const Json* first_row = &rows[0];

  JsonRecord record;
  record.add("date_start", "2025-06-01").add("rows", std::move(rows));
  for (int i = 0; i < 20; ++i) record.add(("field_" + std::to_string(i)).c_str(), i);
  Json answer = record.take();

  EXPECT_EQ(&answer["rows"][0], first_row);
  std::string expected = R"({"date_start":"2025-06-01","rows":[{"id":0,"nama":"Gula pasir 1 kg"},)"
                         R"({"id":1,"nama":"Gula pasir 1 kg"},{"id":2,"nama":"Gula pasir 1 kg"}])";
  for (int i = 0; i < 20; ++i) expected += ",\"field_" + std::to_string(i) + "\":" + std::to_string(i);
  EXPECT_EQ(answer.dump(), expected + "}");
}

TEST(JsonRecord, ARecordWithoutFieldsIsAnEmptyObject) { EXPECT_EQ(JsonRecord().take().dump(), "{}"); }

}  // namespace
}  // namespace orven
