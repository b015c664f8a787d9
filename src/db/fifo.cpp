#include "db/fifo.h"

namespace orven::db {

Result<FifoRebuildCounts> rebuild_fifo(Db& db) {
  // The cost-layer engine is not part of this build yet. A file without stock
  // history has nothing to rebuild; a file with history must not be upgraded
  // with its layers silently left empty.
  auto count = [&](const char* sql) { return db.query(sql).first_int64().value_or(0); };
  if (count("SELECT COUNT(*) FROM stok_masuk") + count("SELECT COUNT(*) FROM stok_keluar") > 0) {
    return fail("Riwayat stok belum dapat dibangun ulang menjadi lapisan FIFO oleh versi aplikasi ini");
  }
  return FifoRebuildCounts{};
}

}  // namespace orven::db
