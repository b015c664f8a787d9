// The one frame of a command's work answers every outcome the same way on
// every connection: a database failure its text, another exception its text
// behind "Tugas dibatalkan: " unless the command keeps the bare text, a value
// as JSON. A report hands free memory back only after a large answer:
// handing back locks every malloc arena while it walks them, so after a small
// answer, read over and over beside the counter, it would stall the postings.

#include "db/store/task.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

#include "db/store/connection_pool.h"
#include "platform/memory.h"
#include "test_support/app_fixture.h"

namespace orven::db {
namespace {

enum class Outcome { DbFailure, OtherException, Refusal, Value, Done };

struct FrameCase {
  TaskOptions options;
  Outcome outcome;
  Result<Json> answer;
};

// What each outcome answers, under each of the frame's options; the posting
// connection is the one with synchronous=FULL (2), the ordinary one NORMAL (1).
TEST(CommandFrame, AnswersEveryOutcomeAsTheCommandsAlwaysHave) {
  test::AppFixture app;
  const FrameCase cases[] = {
      {{}, Outcome::DbFailure, fail("database is locked")},
      {{}, Outcome::OtherException, fail("Tugas dibatalkan: std::bad_alloc")},
      {{}, Outcome::Refusal, fail("Ditolak")},
      {{}, Outcome::Value, Json{{"synchronous", 1}}},
      {{}, Outcome::Done, Json()},
      {kPostingTask, Outcome::DbFailure, fail("database is locked")},
      {kPostingTask, Outcome::OtherException, fail("Tugas dibatalkan: std::bad_alloc")},
      {kPostingTask, Outcome::Refusal, fail("Ditolak")},
      {kPostingTask, Outcome::Value, Json{{"synchronous", 2}}},
      {kPostingTask, Outcome::Done, Json()},
      {kBareTextTask, Outcome::DbFailure, fail("database is locked")},
      {kBareTextTask, Outcome::OtherException, fail("std::bad_alloc")},
      {kBareTextTask, Outcome::Refusal, fail("Ditolak")},
      {kBareTextTask, Outcome::Value, Json{{"synchronous", 1}}},
      {kBareTextPostingTask, Outcome::DbFailure, fail("database is locked")},
      {kBareTextPostingTask, Outcome::OtherException, fail("std::bad_alloc")},
      {kBareTextPostingTask, Outcome::Value, Json{{"synchronous", 2}}},
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "posting " << (c.options.connection == TaskConnection::Posting) << ", bare "
                                    << (c.options.exception_text == ExceptionText::Bare) << ", outcome "
                                    << static_cast<int>(c.outcome));
    Result<Json> answer = [&]() -> Result<Json> {
      switch (c.outcome) {
        case Outcome::DbFailure:
          return run_task(app.context(), c.options, [](Db&) -> Status { throw DbError("database is locked", 5); });
        case Outcome::OtherException:
          return run_task(app.context(), c.options, [](Db&) -> Status { throw std::bad_alloc(); });
        case Outcome::Refusal:
          return run_task(app.context(), c.options, [](Db&) -> Result<int> { return fail("Ditolak"); });
        case Outcome::Value:
          return run_task(app.context(), c.options, [](Db& db) {
            return Json{{"synchronous", db.query("PRAGMA synchronous").single_int64()}};
          });
        case Outcome::Done:
          return run_task(app.context(), c.options, [](Db&) { return ok(); });
      }
      return fail("unreachable");
    }();
    ASSERT_EQ(answer.ok(), c.answer.ok());
    if (answer) {
      EXPECT_EQ(*answer, *c.answer);
    } else {
      EXPECT_EQ(answer.error(), c.answer.error());
    }
  }
}

// A connection that cannot be opened answers the database's own text.
TEST(CommandFrame, AConnectionThatCannotOpenAnswersItsText) {
  test::AppFixture app;
  CommandContext ctx = app.context();
  std::filesystem::path missing = app.dir().path() / "tidak-ada";
  ctx.app = AppHandle{missing};
  for (TaskOptions options : {TaskOptions{}, kPostingTask, kBareTextTask, kBareTextPostingTask}) {
    Result<Json> answer = run_task(ctx, options, [](Db&) { return ok(); });
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), "unable to open database file: " + (missing / "pos.db").string());
  }
}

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
