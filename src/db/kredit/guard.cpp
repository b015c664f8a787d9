// The guard of documents with payments: a sale or purchase whose bill has an
// active payment is neither edited nor voided, since the bill would change
// under the payment.

#include <fmt/format.h>

#include "db/kredit.h"

namespace orven::db {
namespace {

constexpr std::string_view kCountActive =
    "SELECT COUNT(*) FROM pembayaran_kredit WHERE jenis = ?1 AND id_ref = ?2 AND status = 'aktif'";

}  // namespace

Status ensure_no_active_payments(Db& db, std::string_view jenis, std::string_view id_ref) {
  return db_errors_as_failure([&]() -> Status {
    if (db.query(kCountActive).bind_all(jenis, id_ref).single_int64() > 0) {
      return fail(fmt::format(
          "Transaksi ini memiliki pembayaran {} yang aktif. Batalkan pembayarannya terlebih dahulu.", jenis));
    }
    return ok();
  });
}

}  // namespace orven::db
