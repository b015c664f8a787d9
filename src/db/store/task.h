#pragma once
// The one frame of a command's work: opens a connection of its own, runs the
// work on it, hands the connection back when the work returns, and answers.
// A database failure answers its text (db_errors_as_failure); another
// exception answers "Tugas dibatalkan: " and its text, or only its text for
// the commands that have always answered so. Every command that touches the
// database runs its work through run_task, and so does one that would catch
// what its work throws:
//
//   return run_task(ctx, {}, [&](Db& db) { return list_users(db, actor_id); });
//
// A new command takes {} (the ordinary connection), or kPostingTask when it
// moves money, points or stock. kBareTextTask and kBareTextPostingTask are
// only for the commands that have always answered an exception's bare text.

#include <fmt/format.h>

#include <exception>
#include <type_traits>
#include <utility>

#include "base/command.h"
#include "base/json.h"
#include "base/result.h"
#include "db/store/connection.h"
#include "db/store/database.h"

namespace orven::db {

template <class T>
Result<Json> answer_json(Result<T> result) {
  if (!result) return result.failure();
  return Json(std::move(result).value());
}

inline Result<Json> answer_json(Status result) {
  if (!result) return result.failure();
  return Json();
}

inline Result<Json> answer_json(Json answer) { return answer; }

// The connection the work runs on.
enum class TaskConnection {
  Ordinary,
  Posting,  // the money-posting connection (synchronous=FULL, the posting turn)
};

// How an exception other than a database failure is answered.
enum class ExceptionText {
  Cancelled,  // "Tugas dibatalkan: {text}"
  Bare,       // "{text}"
};

struct TaskOptions {
  TaskConnection connection = TaskConnection::Ordinary;
  ExceptionText exception_text = ExceptionText::Cancelled;
};

inline constexpr TaskOptions kPostingTask{.connection = TaskConnection::Posting};
inline constexpr TaskOptions kBareTextTask{.exception_text = ExceptionText::Bare};
inline constexpr TaskOptions kBareTextPostingTask{.connection = TaskConnection::Posting,
                                                  .exception_text = ExceptionText::Bare};

// Runs work(db) on a connection of its own and answers what it returns (a
// Result, a Status or a Json) as JSON. Work that takes no Db (it reads only
// files from outside) runs on no connection, so it never waits on the
// database gate.
template <class Work>
Result<Json> run_task(const CommandContext& ctx, TaskOptions options, Work&& work) {
  try {
    return db_errors_as_failure([&]() -> Result<Json> {
      if constexpr (std::is_invocable_v<Work, Db&>) {
        Db db = options.connection == TaskConnection::Posting ? open_posting_connection(ctx.app)
                                                              : open_db_connection(ctx.app);
        return answer_json(std::forward<Work>(work)(db));
      } else {
        return answer_json(std::forward<Work>(work)());
      }
    });
  } catch (const std::exception& e) {
    if (options.exception_text == ExceptionText::Bare) return fail(e.what());
    return fail(fmt::format("Tugas dibatalkan: {}", e.what()));
  }
}

// The answer, after free memory was handed back when it is large
// (platform::kLargeAnswerBytes or more as sent): a read that built it left as
// much free behind. After a small one nothing is handed back, so a screen of
// reports read over and over never stalls the counter.
Result<Json> hand_back_after_large_answer(Result<Json> answer);

}  // namespace orven::db
