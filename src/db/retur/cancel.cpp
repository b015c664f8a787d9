// Cancelling a return: its goods leave the stock again, line by line against
// the stock left by the lines before, and their cost leaves the layers the
// return put it into.

#include <fmt/format.h>

#include "db/audit_log.h"
#include "db/fifo.h"
#include "db/mutasi.h"
#include "db/retur.h"
#include "db/stock_level.h"
#include "db/store/money.h"
#include "db/text_rules.h"
#include "db/user.h"

namespace orven::db {
namespace {

// Undoes one return inside a single IMMEDIATE transaction. cancel_return checks the admin and the
// reason, then post_cancellation refuses an unknown or cancelled return, lowers the stock for each
// line, removes the return's batches, resyncs the products, and finally marks the header and
// writes the audit entry. A refusal at any of these steps returns before the commit.
constexpr std::string_view kSumberBatalRetur = "batal_retur";

constexpr std::string_view kReturCancelSelectReturn =
    "SELECT no_retur, status, id_penjualan FROM retur_penjualan WHERE id_retur = ?1";
constexpr std::string_view kReturCancelSelectLines =
    "SELECT id_produk, id_satuan, jumlah, konversi_copy FROM retur_penjualan_detail WHERE id_retur = ?1";
constexpr std::string_view kReturCancelSelectProduct =
    "SELECT nama_produk, stok_dasar FROM data_produk WHERE id_produk = ?1";
constexpr std::string_view kMarkCancelled =
    "UPDATE retur_penjualan SET status = 'batal', batal_reason = ?2, batal_at = datetime('now','localtime'), "
    "batal_by = ?3, updated_at = datetime('now','localtime') WHERE id_retur = ?1";

struct ReturnLine {
  std::int64_t id_produk = 0;
  std::int64_t id_satuan = 0;
  std::int64_t qty = 0;  // base units
};

std::vector<ReturnLine> read_lines(Db& db, std::int64_t id_retur) {
  std::vector<ReturnLine> lines;
  auto q = db.query(kReturCancelSelectLines);
  q.bind_all(id_retur);
  while (q.step()) {
    // A conversion below 2 counts as 1, so 3 pieces with konversi 12 give 36 base units and 3
    // pieces with konversi 0 give 3. create.cpp applies the same rule when it adds the stock, so
    // both directions move the same quantity.
    std::int64_t konversi = q.int64(3);
    lines.push_back({q.int64(0), q.int64(1), saturating_mul(konversi < 2 ? 1 : konversi, q.int64(2))});
  }
  return lines;
}

Status take_line_out(Db& db, const ReturnLine& line, const std::string& no_retur) {
  std::string nama;
  std::int64_t stok = 0;
  {
    // Read afresh for each line because two lines may share a product in different units: with a
    // stock of 10 and lines of 6 and 5, the first leaves 4 and the second is refused.
    auto q = db.query(kReturCancelSelectProduct);
    q.bind_all(line.id_produk);
    // A product row that is gone fails as the database's own "no rows".
    if (!q.step()) throw DbError("Query returned no rows", SQLITE_ERROR);
    nama = q.text(0);
    stok = q.int64(1);
  }
  if (stok < line.qty) {
    return fail(
        fmt::format("Stok {} tidak cukup untuk membatalkan retur: butuh {}, tersedia {}", nama, line.qty, stok));
  }
  add_base_stock(db, line.id_produk, -line.qty);
  insert_movement(db, MovementKind::Keluar, {line.id_produk, line.id_satuan, line.qty, kSumberBatalRetur, no_retur});
  return ok();
}

Status post_cancellation(Db& db, std::int64_t actor_id, std::int64_t id_retur, const std::string& alasan) {
  std::string no_retur, id_penjualan;
  {
    auto q = db.query(kReturCancelSelectReturn);
    q.bind_all(id_retur);
    if (!q.step()) return fail("Retur tidak ditemukan");
    // Checked under the write lock, so two cancellations of one return cannot both pass and take
    // the goods out twice.
    if (q.opt_text(1) == "batal") return fail("Retur ini sudah dibatalkan");
    no_retur = q.text(0);
    id_penjualan = q.text(2);
  }
  std::vector<ReturnLine> lines = read_lines(db, id_retur);
  for (const ReturnLine& line : lines) ORVEN_CHECK(take_line_out(db, line, no_retur));
  cancel_return_batches(db, id_retur);
  // A second loop, so that no product is resynced until the stock of every line and the return's
  // batches have reached their final state.
  for (const ReturnLine& line : lines) ORVEN_CHECK(sync_product_batches(db, line.id_produk, kSumberPenyesuaian));
  db.query(kMarkCancelled).bind_all(id_retur, alasan, actor_id).run();
  write_audit_log(db, actor_id, "retur.batal", "retur_penjualan", id_retur,
                  Json{{"no_retur", no_retur}, {"id_penjualan", id_penjualan}, {"alasan", alasan}});
  return ok();
}

}  // namespace

Result<std::vector<std::string>> cancel_return(Db& db, std::int64_t actor_id, std::int64_t id_retur,
                                               std::string_view alasan) {
  ORVEN_CHECK(require_admin(db, actor_id));
  // Runs before the transaction opens, so a refused reason never takes the write lock.
  ORVEN_TRY(std::string reason, require_text(alasan, "Alasan pembatalan", 200));
  return db_errors_as_failure([&]() -> Result<std::vector<std::string>> {
    Transaction txn(db, Transaction::Mode::Immediate);
    ORVEN_CHECK(post_cancellation(db, actor_id, id_retur, reason));
    txn.commit();
    return std::vector<std::string>{};
  });
}

}  // namespace orven::db
