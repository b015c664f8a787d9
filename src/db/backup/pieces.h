#pragma once
// Work on a backup's private copy split into pieces that run at once, each
// thread on a connection of its own.

#include <cstdint>
#include <functional>
#include <vector>

#include "base/result.h"
#include "db/store/database.h"

namespace orven::db {

// One piece: how long it takes, guessed in the rows it reads (the longest
// start first), and the work, given the thread's connection.
struct Piece {
  std::int64_t cost = 0;
  std::function<void(Db&)> run;
};

// Runs the pieces on up to `workers` threads, each with its own connection
// from `open`. False when a thread could not have its connection or a piece
// threw DbError; the pieces not yet begun are then left. When no thread can
// be started, the calling thread takes them all.
bool run_pieces(const std::vector<Piece>& pieces, unsigned workers, const std::function<Result<Db>()>& open);

}  // namespace orven::db
