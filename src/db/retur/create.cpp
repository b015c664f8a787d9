// Recording a return: the checks before the write lock, then under it the
// sale, every line against what is left to return, the refund ceiling, and
// per line the cost back into the sale's layers, the stock and its movement.

#include <fmt/format.h>

#include <algorithm>

#include "db/audit_log.h"
#include "db/codec/unicode_text.h"
#include "db/fifo.h"
#include "db/mutasi.h"
#include "db/penjualan.h"
#include "db/retur.h"
#include "db/stock_level.h"
#include "db/store/money.h"
#include "db/stored_rules.h"
#include "db/text_rules.h"
#include "db/user.h"

namespace orven::db {
namespace {

// Records a return in two phases within one IMMEDIATE transaction: everything is checked first,
// then written. create_return validates the request, and post_return reads the sale, has
// check_lines price each line, and compares the refund total with what the sale charged. Only then
// does it insert the header, whose new id put_goods_back needs for the cost layers and line rows.
// The FIFO cost that comes back is written to the header last. A refusal on the way leaves before
// the commit.
constexpr std::string_view kSumberRetur = "retur_penjualan";

constexpr std::string_view kReturCreateSelectSale = "SELECT status, total_harga FROM penjualan WHERE id_penjualan = ?1";
// Merges all returnable lines of one product and unit into a single row of summed quantity and
// subtotal. The GROUP BY matters when nothing matches: it yields no row, which check_line reports
// as not found, whereas a bare aggregate would yield one row of empty values.
const std::string kSelectSold = fmt::format(
    "SELECT {}, {}, COALESCE(MAX(pd.konversi_copy), 1), "
    "COALESCE(MAX(pd.harga_beli_copy), 0), dp.nama_produk FROM penjualan_detail pd "
    "JOIN data_produk dp ON dp.id_produk = pd.id_produk WHERE {} GROUP BY pd.id_produk",
    saturated_sum_sql("pd.jumlah"), saturated_sum_sql("pd.subtotal"),
    fmt::format(fmt::runtime(kReturnableLinesSql), fmt::arg("line", "pd"), fmt::arg("sale", "?1"),
                fmt::arg("produk", "?2"), fmt::arg("satuan", "?3")));
constexpr std::string_view kReturCreateInsertHeader =
    "INSERT INTO retur_penjualan (no_retur, id_penjualan, total_refund, total_hpp, alasan, id_user, status, "
    "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'selesai', datetime('now','localtime'), "
    "datetime('now','localtime'))";
constexpr std::string_view kReturCreateInsertLine =
    "INSERT INTO retur_penjualan_detail (id_retur, id_produk, id_satuan, jumlah, harga_jual, subtotal, "
    "konversi_copy, harga_beli_copy, hpp_fifo) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";
// Separate from the header insert because the cost is known only after the goods are placed, and
// placing them needs the header's id.
constexpr std::string_view kSetFifoCost = "UPDATE retur_penjualan SET total_hpp_fifo = ?1 WHERE id_retur = ?2";

// One accepted line with the figures the sale gives it.
struct WorkingLine {
  std::int64_t id_produk = 0;
  std::int64_t id_satuan = 0;
  std::int64_t jumlah = 0;
  std::int64_t harga = 0;       // refund per sold unit
  std::int64_t konversi = 1;    // base units per sold unit
  std::int64_t harga_beli = 0;  // purchase price per sold unit
  std::int64_t refund = 0;      // what these pieces give back
};

// The input lines that pass the quantity rule, without those of quantity 0.
Result<std::vector<ReturItemInput>> kept_lines(const std::vector<ReturItemInput>& items) {
  for (const ReturItemInput& item : items) {
    // One quantity outside the rule refuses the whole request; a zero is let through here and
    // dropped below.
    if (item.jumlah != 0 && !kReturLineJumlah.holds(item.jumlah)) return fail("Jumlah retur tidak valid");
  }
  std::vector<ReturItemInput> kept;
  std::copy_if(items.begin(), items.end(), std::back_inserter(kept), [](const auto& i) { return i.jumlah != 0; });
  if (kept.empty()) return fail("Pilih minimal satu item yang diretur");
  return kept;
}

Result<WorkingLine> check_line(Db& db, std::string_view id_penjualan, const ReturItemInput& item) {
  auto q = db.query(kSelectSold);
  q.bind_all(id_penjualan, item.id_produk, item.id_satuan);
  if (!q.step()) return fail("Item tidak ditemukan pada transaksi ini (atau item bonus)");
  std::int64_t sold = q.int64(0);
  std::int64_t subtotal = q.int64(1);
  WorkingLine line{item.id_produk, item.id_satuan, item.jumlah};
  line.konversi = q.int64(2);
  if (line.konversi < 2) line.konversi = 1;
  line.harga_beli = q.int64(3);
  // Integer division drops the fraction: 3 pieces with a summed subtotal of 14000 give 4666 each.
  // Returning one refunds 4666, and the last two then refund the remaining 9334 rather than 9332,
  // which is why the refund is computed apart from this price.
  line.harga = sold < 1 ? 0 : subtotal / sold;
  std::string nama = q.text(4);

  ReturnedPart returned = sum_returned(db, id_penjualan, item.id_produk, item.id_satuan);
  std::int64_t sisa = sold - returned.jumlah;
  if (item.jumlah > sisa) {
    // The remainder shown is held at 0 in case more was already returned than the lines now hold.
    return fail(fmt::format("{}: jumlah retur {} melebihi sisa yang bisa diretur ({} dari {} terjual)", nama,
                            item.jumlah, std::max<std::int64_t>(0, sisa), sold));
  }
  line.refund = pieces_refund(line.jumlah, returned, sold, line.harga, subtotal);
  return line;
}

Result<std::vector<WorkingLine>> check_lines(Db& db, std::string_view id_penjualan,
                                             const std::vector<ReturItemInput>& kept) {
  std::vector<WorkingLine> lines;
  for (const ReturItemInput& item : kept) {
    // sum_returned sees only recorded returns, so repeated lines would each be measured against
    // the full remainder: with 5 left, two lines of 3 would both pass and return 6. The same
    // product in another unit is a different line and is allowed.
    bool repeated = std::any_of(lines.begin(), lines.end(), [&](const WorkingLine& l) {
      return l.id_produk == item.id_produk && l.id_satuan == item.id_satuan;
    });
    if (repeated) return fail("Item yang sama dipilih lebih dari sekali");
    ORVEN_TRY(WorkingLine line, check_line(db, id_penjualan, item));
    lines.push_back(line);
  }
  return lines;
}

// Per line: the cost back into the sale's layers (the unplaced rest at the
// sale's purchase price), the line row, the stock, its movement and the
// resync. Answers the return's FIFO cost.
Result<std::int64_t> put_goods_back(Db& db, std::int64_t id_retur, const std::string& no_retur,
                                    std::string_view id_penjualan, const std::vector<WorkingLine>& lines) {
  std::int64_t total_hpp_fifo = 0;
  for (const WorkingLine& l : lines) {
    // Layers, stock and movement all count in base units: 2 boxes of 12 put back 24.
    std::int64_t qty = saturating_mul(l.konversi, l.jumlah);
    ReturnPlacement placed = return_into_batches(db, id_retur, id_penjualan, l.id_produk, l.id_satuan, qty);
    std::int64_t hpp_fifo =
        saturating_add(placed.nilai, unplaced_return_cost(qty, placed.jumlah, l.jumlah, l.harga_beli));
    // The conversion is stored with the line because a later cancellation reads it back to work
    // out how much stock to remove.
    db.query(kReturCreateInsertLine)
        .bind_all(id_retur, l.id_produk, l.id_satuan, l.jumlah, l.harga, l.refund, l.konversi, l.harga_beli, hpp_fifo)
        .run();
    ORVEN_CHECK(with_db_context("Gagal menambah stok", [&] { add_base_stock(db, l.id_produk, qty); }));
    insert_movement(db, MovementKind::Masuk, {l.id_produk, l.id_satuan, qty, kSumberRetur, no_retur});
    // Comes after both the layers and the stock of this line have changed, so the resync compares
    // finished figures.
    ORVEN_CHECK(sync_product_batches(db, l.id_produk, kSumberPenyesuaian));
    total_hpp_fifo = saturating_add(total_hpp_fifo, hpp_fifo);
  }
  return total_hpp_fifo;
}

// Everything from the sale read on, under the write lock the caller holds.
Result<ReturResult> post_return(Db& db, const ReturInput& in, const std::string& id_penjualan,
                                const std::string& alasan, const std::vector<ReturItemInput>& kept) {
  std::int64_t total_harga = 0;
  {
    auto q = db.query(kReturCreateSelectSale);
    q.bind_all(id_penjualan);
    if (!q.step()) return fail(fmt::format("Transaksi {} tidak ditemukan", id_penjualan));
    if (q.opt_text(0) == "void") return fail("Transaksi ini sudah di-void, tidak dapat diretur");
    total_harga = q.int64(1);
  }
  // All lines are checked before the first write, each against the returns recorded so far.
  ORVEN_TRY(std::vector<WorkingLine> lines, check_lines(db, id_penjualan, kept));

  ReturResult result;
  std::int64_t total_hpp = 0;
  for (const WorkingLine& l : lines) {
    // Saturating sums stay at the limit instead of wrapping to a negative total that would slip
    // under the ceiling below.
    result.total_refund = saturating_add(result.total_refund, l.refund);
    total_hpp = saturating_add(total_hpp, saturating_mul(l.jumlah, l.harga_beli));
  }
  std::int64_t refunded = saturating_add(sum_active_refunds(db, id_penjualan), result.total_refund);
  // Lines can pass one by one and still exceed a sale that had a deduction on its total: lines
  // worth 100000 charged at 90000, with 60000 already refunded, refuse a further 40000 but accept
  // 30000, since equality is allowed.
  if (refunded > total_harga) {
    return fail(fmt::format("Total retur Rp {} melebihi total transaksi Rp {} (nota ini memakai potongan)", refunded,
                            total_harga));
  }

  // Taken once the checks have passed and under the write lock, so two returns cannot draw the
  // same number.
  ORVEN_TRY(result.no_retur, next_return_number(db));
  db.query(kReturCreateInsertHeader)
      .bind_all(result.no_retur, id_penjualan, result.total_refund, total_hpp, alasan, in.actor_id)
      .run();
  // Must be read before put_goods_back, whose own inserts would replace the last id.
  result.id_retur = db.last_insert_id();
  ORVEN_TRY(std::int64_t total_hpp_fifo, put_goods_back(db, result.id_retur, result.no_retur, id_penjualan, lines));
  db.query(kSetFifoCost).bind_all(total_hpp_fifo, result.id_retur).run();
  write_audit_log(db, in.actor_id, "retur.create", "retur_penjualan", result.id_retur,
                  Json{{"no_retur", result.no_retur},
                       {"id_penjualan", id_penjualan},
                       {"total_refund", result.total_refund},
                       {"alasan", alasan}});
  return result;
}

}  // namespace

Result<ReturResult> create_return(Db& db, const ReturInput& in) {
  // The admin, reason and quantity checks run before the transaction, so a request they refuse
  // never holds the write lock.
  ORVEN_CHECK(require_admin(db, in.actor_id));
  ORVEN_TRY(std::string alasan, require_text(in.alasan, "Alasan retur", 200));
  std::string id_penjualan(trim_white_space(in.id_penjualan));
  ORVEN_TRY(std::vector<ReturItemInput> kept, kept_lines(in.items));
  return db_errors_as_failure([&]() -> Result<ReturResult> {
    Transaction txn(db, Transaction::Mode::Immediate);
    ORVEN_TRY(ReturResult result, post_return(db, in, id_penjualan, alasan, kept));
    txn.commit();
    return result;
  });
}

Json to_json(const ReturResult& r) {
  return Json{{"id_retur", r.id_retur}, {"no_retur", r.no_retur}, {"total_refund", r.total_refund}};
}

}  // namespace orven::db
