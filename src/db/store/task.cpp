/*
 * Marks a command with its row's effect, holds a reading command's connections on one state with
 * writes refused, and words exceptions as answers. The state is begun before the work, ended once
 * the answer is built, and the destructor then makes the connections writable. Large answers are
 * sized only up to a threshold.
 */
#include "db/store/task.h"

#include "platform/memory.h"

namespace orven::db {
namespace {

// The answer's size as sent, about: texts and keys with their quotes, a
// number's few characters, one separator per element. Counting stops at
// `limit`, so sizing a large answer walks only its first part.
std::size_t approximate_size(const Json& j, std::size_t limit) {
  std::size_t size = 0;
  // size never passes limit, so the subtraction cannot wrap: with limit 10 and size 8, adding 5
  // gives 10.
  auto add = [&](std::size_t n) { size = n > limit - size ? limit : size + n; };
  switch (j.type()) {
    case Json::value_t::string:
      add(j.get_ref<const std::string&>().size() + 2);
      break;
    case Json::value_t::object:
      for (auto it = j.begin(); it != j.end() && size < limit; ++it) {
        add(it.key().size() + 4);
        add(approximate_size(it.value(), limit - size));
      }
      break;
    case Json::value_t::array:
      for (auto it = j.begin(); it != j.end() && size < limit; ++it) add(approximate_size(*it, limit - size) + 1);
      break;
    case Json::value_t::binary:  // an answer written as text
      add(j.get_binary().size());
      break;
    default:
      add(8);
  }
  return size;
}

}  // namespace

Result<Json> run_command(const CommandRow& row, const Args& args, CommandContext ctx) {
  // ctx is a copy, so the row's effect replaces the caller's for this run only.
  ctx.effect = row.effect;
  return row.handler(args, ctx);
}

ReadingState ReadingState::begin(Db& db, std::span<Db> beside) {
  ReadingState out;
  std::vector<Db*> all;
  for (Db& side : beside) all.push_back(&side);
  // db goes last because begin_shared_snapshot probes the data version on the last reader.
  all.push_back(&db);
  for (Db* on : all) {
    on->exec("PRAGMA query_only = 1");
    out.held_.push_back(on);
  }
  auto hold = [&out](const std::vector<Db*>& readers) {
    std::optional<SharedSnapshot> begun = begin_shared_snapshot(readers);
    if (begun) out.snapshot_.emplace(std::move(*begun));
    return begun.has_value();
  };
  out.beside_joined_ = !beside.empty() && hold(all);
  // A refusal here means db is already in a transaction; snapshot_ then stays empty and end() does
  // nothing.
  if (!out.beside_joined_) hold({&db});
  return out;
}

void ReadingState::end() {
  if (snapshot_) snapshot_->release();
}

ReadingState::~ReadingState() {
  // Roll back first, so writes stay refused while a transaction is open.
  snapshot_.reset();
  for (Db* on : held_) sqlite3_exec(on->raw(), "PRAGMA query_only = 0", nullptr, nullptr, nullptr);
}

Result<Json> exception_answer(TaskOptions options, const std::exception& e) {
  if (options.exception_text == ExceptionText::Bare) return fail(e.what());
  return fail(fmt::format("Tugas dibatalkan: {}", e.what()));
}

Result<Json> hand_back_after_large_answer(Result<Json> answer) {
  if (answer && approximate_size(*answer, platform::kLargeAnswerBytes) >= platform::kLargeAnswerBytes) {
    platform::hand_back_free_memory();
  }
  return answer;
}

}  // namespace orven::db
