// Which cost the reports read: the FIFO cost of the layers or the snapshot
// buying price copied onto the sale line.

#include "base/log.h"
#include "db/fifo.h"
#include "db/fifo/fifo_sql.h"
#include "db/store/metadata.h"

namespace orven::db {
namespace {

using fifo_sql::kLog;

}  // namespace

bool is_fifo_active(Db& db) {
  try {
    return read_metadata(db, kMetodeHppKey) != kMetodeSnapshot;
  } catch (const DbError& e) {
    // A broken setting must never break the reports; FIFO is the default.
    log::warn(kLog, "Metode HPP tidak terbaca, dipakai FIFO: {}", e.what());
    return true;
  }
}

}  // namespace orven::db
