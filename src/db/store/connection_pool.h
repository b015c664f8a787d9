#pragma once
// Connections to pos.db kept open between commands. Opening and closing a
// connection for every command made SQLite create and delete the WAL file
// (with its syncs) each time and threw the prepared statements away; a kept
// connection keeps both.
//
// Each thread keeps at most one connection of each kind, and a connection is
// only ever used by the thread holding its lease, so no two threads share
// one. A lease that ends goes back to its thread's slot, or closes when the
// slot is taken, the connection is not idle or the pool is held. A kept
// connection is reused only for the same file (same path, same file on disk,
// same process); otherwise it is closed and a new one opened. Replacing
// pos.db needs the hold: a connection still open on the old file would, at
// its close, checkpoint and delete the WAL file of the same name.

#include <cstdint>
#include <filesystem>
#include <utility>

#include "db/store/database.h"

namespace orven::db {

enum class ConnectionKind {
  Normal,   // the settings of every command
  Posting,  // the same with synchronous=FULL, for money postings; its lease holds the posting turn
};

// A connection of the kind to the file, this thread's kept one when it has
// one. The lease holds a share of the database gate until it ends; a kept
// connection lying idle holds none. Throws DbError.
Db lease_connection(const platform::OwnPath& file, ConnectionKind kind);

// What the kept connections lying idle hold, in bytes: for a report of the
// program's memory.
struct KeptConnectionMemory {
  int connections = 0;
  std::int64_t page_cache = 0;
  std::int64_t schema = 0;
  std::int64_t statements = 0;
};
KeptConnectionMemory kept_connection_memory();

class ConnectionHold;

// Waits until every connection leased on other threads has come back, closes
// every kept connection and holds new opens until the answer is released.
// One hold at a time: a second caller waits for the first to release.
[[nodiscard]] ConnectionHold hold_connections();

// How many threads wait in the pool now: opens held back by a hold, and a
// hold waiting for the leases out to come back. What a caller that orders
// threads around the hold waits for.
[[nodiscard]] int connection_pool_waiters();

// While it lives, no connection is kept and other threads wait before opening
// one; the thread that holds it may still open connections, which close when
// their lease ends (a restore swapping pos.db works under it).
class ConnectionHold {
 public:
  ConnectionHold(ConnectionHold&& other) noexcept : active_(std::exchange(other.active_, false)) {}
  ConnectionHold& operator=(ConnectionHold&&) = delete;
  ~ConnectionHold() { release(); }
  // Lets the waiting opens go on; later leases are kept again.
  void release() noexcept;

 private:
  friend ConnectionHold hold_connections();
  ConnectionHold() = default;
  bool active_ = true;
};

}  // namespace orven::db
