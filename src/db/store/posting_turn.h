#pragma once
// The turn of a money posting on pos.db. Postings wait for each other here,
// in the order they arrive and for as long as it takes, instead of in
// SQLite's busy handler: that one sleeps and retries in no order and gives up
// with "database is locked" after its timeout, so a valid sale behind a
// stream of others could be refused. SQLite's timeout still covers writers
// outside the program.
//
// The posting connection's lease holds the turn (db/store/connection_pool.h). A
// thread holding the turn takes it again without waiting, so a nested
// posting connection never deadlocks.

#include <cstddef>
#include <utility>

namespace orven::db {

class PostingTurn;

// Waits until every posting that asked before has ended, unless this thread
// holds the turn already.
[[nodiscard]] PostingTurn wait_posting_turn();

// The postings waiting for their turn now (the one holding it not counted).
std::size_t postings_waiting();

class PostingTurn {
 public:
  PostingTurn(PostingTurn&& other) noexcept : active_(std::exchange(other.active_, false)) {}
  PostingTurn& operator=(PostingTurn&& other) noexcept {
    if (this != &other) {
      release();
      active_ = std::exchange(other.active_, false);
    }
    return *this;
  }
  ~PostingTurn() { release(); }
  // Hands the turn to the posting that asked next.
  void release() noexcept;

 private:
  friend PostingTurn wait_posting_turn();
  PostingTurn() = default;
  bool active_ = true;
};

}  // namespace orven::db
