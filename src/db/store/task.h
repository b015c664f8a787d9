#pragma once
// The frame of a command whose work runs as one task with a connection of
// its own: opens the connection, runs the work, closes the connection when
// the work returns. A database failure answers its text; a task that stops
// abnormally answers "Tugas dibatalkan: " and the cause.

#include <fmt/format.h>

#include <exception>
#include <utility>

#include "base/command.h"
#include "base/json.h"
#include "base/result.h"
#include "db/store/connection.h"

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

template <class Open, class Work>
Result<Json> run_task_on(Open&& open, Work&& work) {
  try {
    Db db = std::forward<Open>(open)();
    return answer_json(std::forward<Work>(work)(db));
  } catch (const DbError& e) {
    return fail(e.what());
  } catch (const std::exception& e) {
    return fail(fmt::format("Tugas dibatalkan: {}", e.what()));
  }
}

template <class Work>
Result<Json> run_db_task(const CommandContext& ctx, Work&& work) {
  return run_task_on([&] { return open_db_connection(ctx.app); }, std::forward<Work>(work));
}

// The answer, after free memory was handed back when it is large
// (platform::kLargeAnswerBytes or more as sent): a read that built it left as
// much free behind. After a small one nothing is handed back, so a screen of
// reports read over and over never stalls the counter.
Result<Json> hand_back_after_large_answer(Result<Json> answer);

// The same frame on the money-posting connection (synchronous=FULL).
template <class Work>
Result<Json> run_posting_task(const CommandContext& ctx, Work&& work) {
  return run_task_on([&] { return open_posting_connection(ctx.app); }, std::forward<Work>(work));
}

}  // namespace orven::db
