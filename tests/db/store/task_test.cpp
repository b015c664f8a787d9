// The one frame of a command's work answers every outcome the same way on
// every connection: a database failure its text, another exception its text
// behind "Tugas dibatalkan: " unless the command keeps the bare text, a value
// as JSON. A report hands free memory back only after a large answer:
// handing back locks every malloc arena while it walks them, so after a small
// answer, read over and over beside the counter, it would stall the postings.
// A command its row marks reading answers from one state of the shop, on its
// connection and on those it reads beside it, and writes nothing.

#include "db/store/task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <span>
#include <string>
#include <vector>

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

// A module's record, answered through its own one-argument to_json.
struct Tally {
  std::int64_t zebra = 0;
  std::string alpha;
};

Json to_json(const Tally& t) { return Json{{"zebra", t.zebra}, {"alpha", t.alpha}}; }

// Work that returns a record answers its to_json, fields in that order, and
// a refused one its message: the command writes neither by hand.
TEST(CommandFrame, ARecordAnswersThroughItsOwnToJson) {
  test::AppFixture app;
  Result<Json> answer = run_task(app.context(), kBareTextTask, [](Db&) -> Result<Tally> { return Tally{7, "x"}; });
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(answer->dump(), R"({"zebra":7,"alpha":"x"})");
  Result<Json> refused = run_task(app.context(), kBareTextTask, [](Db&) -> Result<Tally> { return fail("Ditolak"); });
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Ditolak");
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

// A key committed from another connection (the command's own is leased),
// as a posting landing while a command reads.
void commit_elsewhere(const AppHandle& app) {
  static std::atomic<int> next = 0;
  Db other = open_db_connection(app);
  other.query("INSERT INTO sync_metadata (key, value) VALUES (?1, 'x')")
      .bind_all("kunci-" + std::to_string(++next))
      .run();
}

std::int64_t key_count(Db& db) { return db.query("SELECT COUNT(*) FROM sync_metadata").single_int64(); }

// The keys counted, a commit landing, and the keys counted again.
Result<Json> count_around_a_commit(const Args& /*args*/, const CommandContext& ctx) {
  return run_task(ctx, {}, [&](Db& db) {
    Json counts = Json::array({key_count(db)});
    commit_elsewhere(ctx.app);
    counts.push_back(key_count(db));
    return counts;
  });
}

// The same, counted again on each connection read beside and on the
// command's own.
Result<Json> count_beside_around_a_commit(const Args& /*args*/, const CommandContext& ctx) {
  return run_task_beside(ctx, 2, [&](Db& db, std::span<Db> beside) {
    Json counts = Json::array({key_count(db)});
    commit_elsewhere(ctx.app);
    for (Db& side : beside) counts.push_back(key_count(side));
    counts.push_back(key_count(db));
    return counts;
  });
}

Result<Json> write_a_key(const Args& /*args*/, const CommandContext& ctx) {
  return run_task(ctx, {}, [](Db& db) {
    db.query("INSERT INTO sync_metadata (key, value) VALUES ('ditulis', 'x')").run();
    return ok();
  });
}

// The synchronous setting of the connection the frame gave the work, which
// asks for the ordinary one.
Result<Json> synchronous_given(const Args& /*args*/, const CommandContext& ctx) {
  return run_task(ctx, {}, [](Db& db) { return Json(db.query("PRAGMA synchronous").single_int64()); });
}

// A command whose row marks it recording money or stock commits as a posting
// (synchronous=FULL, 2) even when its work asks for the ordinary connection;
// an unmarked one as its work asks (NORMAL, 1).
TEST(CommandFrame, ARecordingCommandCommitsAsAPostingWhateverItsWorkAsks) {
  test::AppFixture app;
  const CommandRow plain{"sinkron", synchronous_given};
  const struct {
    CommandRow row;
    std::int64_t synchronous;
  } cases[] = {{plain, 1}, {recording(plain), 2}};
  for (const auto& c : cases) {
    Result<Json> answer = run_command(c.row, Args("sinkron", Json::object()), app.context());
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, c.synchronous);
  }
}

// Each count after the first, less the first: a reading command sees none of
// the commit that landed in its middle, on any of its connections; another
// sees it at once, and reads on its own connection only.
TEST(ReadingFrame, ACommitLandingInAReadingCommandsMiddleIsNotSeenByTheRestOfIt) {
  test::AppFixture app;
  const struct {
    CommandRow row;
    std::vector<std::int64_t> after_first;
  } cases[] = {
      {{"hitung", count_around_a_commit}, {1}},
      {reading({"hitung", count_around_a_commit}), {0}},
      {{"hitung_berdampingan", count_beside_around_a_commit}, {1}},
      {reading({"hitung_berdampingan", count_beside_around_a_commit}), {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.row.name << (c.row.effect == Effect::Reads ? " reading" : " writing"));
    Result<Json> counts = run_command(c.row, Args(std::string(c.row.name), Json::object()), app.context());
    ASSERT_TRUE(counts) << counts.error();
    std::vector<std::int64_t> after_first;
    for (std::size_t i = 1; i < counts->size(); ++i) {
      after_first.push_back((*counts)[i].get<std::int64_t>() - (*counts)[0].get<std::int64_t>());
    }
    EXPECT_EQ(after_first, c.after_first);
  }
}

// A reading command that writes is refused at its write with SQLite's text,
// and its connection is left as every command finds one: outside a
// transaction, free to write for the next command.
TEST(ReadingFrame, AWriteInAReadingCommandIsRefusedAndTheConnectionWritesAgainAfter) {
  test::AppFixture app;
  const CommandRow writer{"tulis", write_a_key};
  Result<Json> refused = run_command(reading(writer), Args("tulis", Json::object()), app.context());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "attempt to write a readonly database");
  {
    Db db = open_db_connection(app.app());
    EXPECT_FALSE(db.in_transaction());
    EXPECT_EQ(db.query("PRAGMA query_only").single_int64(), 0);
    EXPECT_EQ(db.query("SELECT COUNT(*) FROM sync_metadata WHERE key = 'ditulis'").single_int64(), 0);
  }
  Result<Json> written = run_command(writer, Args("tulis", Json::object()), app.context());
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(app.open().query("SELECT COUNT(*) FROM sync_metadata WHERE key = 'ditulis'").single_int64(), 1);
}

}  // namespace
}  // namespace orven::db
