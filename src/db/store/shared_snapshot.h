#pragma once
// Read transactions on several connections that all see one state of the
// database, as one transaction on one connection would, so that a reading
// command can read its parts side by side (its frame, db/store/task.h). SQLite has no way to hand one connection's
// state to another. Instead the last reader reads its data version (the
// count of commits it has seen land) before the others begin, and again as
// the first read of its own transaction. When the two agree, no commit landed
// while the readers began, and every reader sees the state the first reading
// saw.

#include <memory>
#include <optional>
#include <vector>

#include "db/store/database.h"

namespace orven::db {

class SharedSnapshot {
 public:
  SharedSnapshot(SharedSnapshot&&) noexcept = default;
  SharedSnapshot& operator=(SharedSnapshot&&) = delete;
  ~SharedSnapshot() = default;  // rolls back what is still held

  // Ends the readers' transactions. Throws DbError.
  void release();

 private:
  friend std::optional<SharedSnapshot> begin_shared_snapshot(const std::vector<Db*>& readers);
  SharedSnapshot() = default;
  std::vector<std::unique_ptr<Savepoint>> held_;
};

// Begins a read transaction on each of `readers` (at least one), all on one
// state, taken before this returns. None when a reader is already inside a
// transaction (its state is set), or when commits kept landing while two or
// more readers began: the caller then reads on one connection. Throws DbError.
std::optional<SharedSnapshot> begin_shared_snapshot(const std::vector<Db*>& readers);

}  // namespace orven::db
