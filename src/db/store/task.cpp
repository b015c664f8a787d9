#include "db/store/task.h"

#include "platform/memory.h"

namespace orven::db {
namespace {

// The answer's size as sent, about: texts and keys with their quotes, a
// number's few characters, one separator per element. Counting stops at
// `limit`, so sizing a large answer walks only its first part.
std::size_t approximate_size(const Json& j, std::size_t limit) {
  std::size_t size = 0;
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

Result<Json> hand_back_after_large_answer(Result<Json> answer) {
  if (answer && approximate_size(*answer, platform::kLargeAnswerBytes) >= platform::kLargeAnswerBytes) {
    platform::hand_back_free_memory();
  }
  return answer;
}

}  // namespace orven::db
