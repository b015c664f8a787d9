// A report hands free memory back only after a large answer: handing back
// locks every malloc arena while it walks them, so after a small answer,
// read over and over beside the counter, it would stall the postings.

#include "db/store/task.h"

#include <gtest/gtest.h>

#include <string>

#include "db/store/connection_pool.h"
#include "platform/memory.h"
#include "support/app_fixture.h"

namespace orven::db {
namespace {

class HandBackAfterLargeAnswer : public ::testing::Test {
 protected:
  // The idle kept connection's page cache, after a read filled it.
  std::int64_t warm_cache() {
    {
      Db db = open_db_connection(app_.app());
      db.query("SELECT COUNT(*) FROM users").single_int64();
    }
    return kept_connection_memory().page_cache;
  }
  test::AppFixture app_;
};

// The idle connections' page caches go back with the free memory, so they
// show whether it was handed back.
TEST_F(HandBackAfterLargeAnswer, OnlyALargeAnswerHandsMemoryBack) {
  std::int64_t warm = warm_cache();
  ASSERT_GT(warm, 4'096 + 1'024);
  Json rows = Json::array();
  for (int i = 0; i < 1'000; ++i) rows.push_back(Json{{"hari", "2025-06-01"}, {"total", 125'000}});
  for (const Result<Json>& small : {Result<Json>(Json(nullptr)), Result<Json>(Json{{"rows", rows}}),
                                    Result<Json>(fail(std::string(2'000'000, 'x')))}) {
    Result<Json> answered = hand_back_after_large_answer(small);
    EXPECT_EQ(answered ? answered->dump() : answered.error(), small ? small->dump() : small.error());
    EXPECT_EQ(kept_connection_memory().page_cache, warm);
  }

  Json many_rows = Json::array();
  for (int i = 0; i < 40'000; ++i) many_rows.push_back(Json{{"hari", "2025-06-01"}, {"total", 125'000}});
  for (const Json& large : {Json(std::string(platform::kLargeAnswerBytes, 'x')), Json{{"rows", many_rows}}}) {
    std::int64_t before = warm_cache();
    EXPECT_EQ(hand_back_after_large_answer(large)->size(), large.size());
    EXPECT_LT(kept_connection_memory().page_cache, before);
  }
}

}  // namespace
}  // namespace orven::db
