// A sale with an active return keeps its lines: edits and voids ask first.

#include "db/transaksi.h"

namespace orven::db {
namespace {

constexpr std::string_view kCountActiveReturns =
    "SELECT COUNT(*) FROM retur_penjualan WHERE id_penjualan = ?1 AND status = 'selesai'";

}  // namespace

Status ensure_no_active_return(Db& db, std::string_view id_penjualan) {
  return db_errors_as_failure([&]() -> Status {
    if (db.query(kCountActiveReturns).bind_all(id_penjualan).single_int64() > 0) return fail(std::string(kReturAktif));
    return ok();
  });
}

}  // namespace orven::db
