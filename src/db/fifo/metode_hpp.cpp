// Which cost the reports read: the FIFO cost of the layers or the snapshot
// buying price copied onto the sale line.

#include "app/log.h"
#include "db/fifo.h"
#include "db/fifo/fifo_sql.h"

namespace orven::db {
namespace {

using fifo_sql::kLog;
constexpr std::string_view kReadMethod = "SELECT value FROM sync_metadata WHERE key = ?1";

}  // namespace

bool is_fifo_active(Db& db) {
  try {
    auto q = db.query(kReadMethod);
    q.bind_all(kMetodeHppKey);
    if (!q.step()) return true;
    return q.is_null(0) || q.opt_text(0) != kMetodeSnapshot;
  } catch (const DbError& e) {
    // A broken setting must never break the reports; FIFO is the default.
    log::warn(kLog, "Metode HPP tidak terbaca, dipakai FIFO: {}", e.what());
    return true;
  }
}

}  // namespace orven::db
