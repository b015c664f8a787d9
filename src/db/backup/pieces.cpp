/*
 * Threads draw pieces, costliest first, from one sorted list through a shared counter, so no piece
 * is run twice.
 */
#include "db/backup/pieces.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

namespace orven::db {

bool run_pieces(const std::vector<Piece>& pieces, unsigned workers, const std::function<Result<Db>()>& open) {
  std::vector<const Piece*> order;
  for (const Piece& piece : pieces) order.push_back(&piece);
  std::stable_sort(order.begin(), order.end(), [](const Piece* a, const Piece* b) { return a->cost > b->cost; });
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    Result<Db> opened = open();
    if (!opened) {
      failed = true;
      return;
    }
    // A failure stops further draws, while pieces already running on other threads still finish.
    for (std::size_t i; !failed && (i = next.fetch_add(1)) < order.size();) {
      try {
        order[i]->run(*opened);
      } catch (const DbError&) {
        failed = true;
      }
    }
  };
  std::vector<std::thread> threads;
  // 8 workers and 3 pieces give 3 threads; an empty list or 0 workers still gives 1, so `open` is
  // called even then.
  auto count = static_cast<unsigned>(std::clamp<std::size_t>(std::min<std::size_t>(workers, order.size()), 1, 64));
  try {
    for (unsigned t = 0; t < count; ++t) threads.emplace_back(work);
  } catch (const std::system_error&) {
    // The threads there are take every piece between them.
    if (threads.empty()) work();
  }
  // The threads hold this function's locals by reference, so they must all end before `failed` is
  // read and the function returns.
  for (auto& t : threads) t.join();
  return !failed;
}

}  // namespace orven::db
