// Readers on one state of the database (see shared_snapshot.h).

#include "db/store/shared_snapshot.h"

namespace orven::db {

namespace {

// How many times the readers begin again while commits land among them: each
// try takes a few statements, a commit a posting's whole work.
constexpr int kTries = 8;

// The count of commits the connection has seen land from other connections:
// the latest outside a transaction, the transaction's own state inside one,
// whose first read it is then.
std::int64_t data_version(Db& db) { return db.query("PRAGMA data_version").single_int64(); }

}  // namespace

void SharedSnapshot::release() {
  for (auto& held : held_) held->release();
  held_.clear();
}

std::optional<SharedSnapshot> begin_shared_snapshot(const std::vector<Db*>& readers) {
  for (const Db* reader : readers) {
    if (reader->in_transaction()) return std::nullopt;
  }
  Db& probe = *readers.back();
  for (int attempt = 0; attempt < kTries; ++attempt) {
    SharedSnapshot out;
    const std::int64_t before = data_version(probe);
    for (Db* reader : readers) {
      out.held_.push_back(std::make_unique<Savepoint>(*reader));
      // A transaction takes its state at its first read.
      if (reader != &probe) reader->query("SELECT 1 FROM sqlite_schema LIMIT 1").step();
    }
    // One reader's state is its own: its first read only sets it.
    if (data_version(probe) == before || readers.size() == 1) return out;
  }
  return std::nullopt;
}

}  // namespace orven::db
