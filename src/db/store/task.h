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
//
// A command whose row marks it reading (Effect::Reads) answers from one
// state of the shop: the frame begins one read transaction on its connection
// before the work and ends it once the answer is built, so no commit landing
// meanwhile shows in part of the answer. A write inside it is refused
// (query_only): a command that reads and then writes is not marked reading
// and takes the writers' road. The transaction holds the WAL from being
// checkpointed past its state until the answer is built, and writers never
// wait on it.

#include <fmt/format.h>

#include <concepts>
#include <exception>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/command.h"
#include "base/json.h"
#include "base/result.h"
#include "db/store/connection.h"
#include "db/store/database.h"
#include "db/store/shared_snapshot.h"

namespace orven::db {

// A module's record: it answers through its own `Json to_json(const T&)`,
// declared beside the type.
template <class T>
concept OwnJson = requires(const T& value) {
  { to_json(value) } -> std::same_as<Json>;
};

// The value as JSON: a module's record through its own to_json, any other
// value (Json, text, numbers, nlohmann's two-argument to_json) through Json.
template <class T>
Result<Json> answer_json(Result<T> result) {
  if (!result) return result.failure();
  if constexpr (OwnJson<T>) {
    return to_json(*result);
  } else {
    return Json(std::move(result).value());
  }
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

// Runs the row's command on its arguments, with ctx marked as the row marks
// the command: the one entry of every call into the command table.
Result<Json> run_command(const CommandRow& row, const Args& args, CommandContext ctx);

// One state of the shop held on a reading command's connections: a read
// transaction on each, all begun on one state, in which a write is refused.
// Rolled back, and the connections free to write again, when it ends
// unended.
class ReadingState {
 public:
  ReadingState(ReadingState&&) noexcept = default;
  ReadingState& operator=(ReadingState&&) = delete;
  ~ReadingState();

  // Begins on db and, when they can join its state, on `beside` too: they
  // cannot when commits kept landing while they began (then beside_joined()
  // is false and they hold nothing). Throws DbError.
  static ReadingState begin(Db& db, std::span<Db> beside);
  bool beside_joined() const { return beside_joined_; }
  // Ends the transactions: once the answer is built. Throws DbError.
  void end();

 private:
  ReadingState() = default;
  std::vector<Db*> held_;
  std::optional<SharedSnapshot> snapshot_;
  bool beside_joined_ = false;
};

// The answer of work on a connection of its own: in one state of the shop
// when ctx is a reading command's. Throws DbError.
template <class Work>
Result<Json> answer_on(const CommandContext& ctx, Db& db, std::span<Db> beside, Work&& work) {
  if (ctx.effect != Effect::Reads) return answer_json(std::forward<Work>(work)(db, std::span<Db>()));
  ReadingState state = ReadingState::begin(db, beside);
  Result<Json> answer = answer_json(std::forward<Work>(work)(db, state.beside_joined() ? beside : std::span<Db>()));
  state.end();
  return answer;
}

// The exception's answer, as the options say.
Result<Json> exception_answer(TaskOptions options, const std::exception& e);

// Runs work(db) on a connection of its own and answers what it returns (a
// Result, a Status or a Json) as JSON. Work that takes no Db (it reads only
// files from outside) runs on no connection, so it never waits on the
// database gate.
template <class Work>
Result<Json> run_task(const CommandContext& ctx, TaskOptions options, Work&& work) {
  try {
    return db_errors_as_failure([&]() -> Result<Json> {
      if constexpr (std::is_invocable_v<Work, Db&>) {
        const bool posting = options.connection == TaskConnection::Posting || ctx.effect == Effect::Records;
        Db db = posting ? open_posting_connection(ctx.app) : open_db_connection(ctx.app);
        return answer_on(ctx, db, {}, [&](Db& on, std::span<Db>) { return std::forward<Work>(work)(on); });
      } else {
        return answer_json(std::forward<Work>(work)());
      }
    });
  } catch (const std::exception& e) {
    return exception_answer(options, e);
  }
}

// Runs work(db, beside) for a reading command that reads parts of its
// answer side by side: `count` more connections, leased on the calling
// thread (whose share of the database gate covers them), on db's state.
// beside is empty when they could not join it, or when the command is not
// marked reading: the work then reads on db alone.
template <class Work>
Result<Json> run_task_beside(const CommandContext& ctx, std::size_t count, Work&& work) {
  try {
    return db_errors_as_failure([&]() -> Result<Json> {
      Db db = open_db_connection(ctx.app);
      std::vector<Db> beside;
      for (std::size_t i = 0; i < count; ++i) beside.push_back(open_db_connection(ctx.app));
      return answer_on(ctx, db, beside, std::forward<Work>(work));
    });
  } catch (const std::exception& e) {
    return exception_answer({}, e);
  }
}

// The answer, after free memory was handed back when it is large
// (platform::kLargeAnswerBytes or more as sent): a read that built it left as
// much free behind. After a small one nothing is handed back, so a screen of
// reports read over and over never stalls the counter.
Result<Json> hand_back_after_large_answer(Result<Json> answer);

}  // namespace orven::db
