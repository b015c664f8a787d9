// The manual stock adjustment: add, take away or set a product's stock in any
// of its units, posted like every other stock change.

#include <fmt/format.h>

#include <limits>

#include "db/audit_log.h"
#include "db/codec/unicode_text.h"
#include "db/fifo.h"
#include "db/mutasi.h"
#include "db/stok.h"
#include "db/store/money.h"
#include "db/text_rules.h"
#include "db/user.h"

namespace orven::db {
namespace {

constexpr std::string_view kReasonLabel = "Alasan penyesuaian";
constexpr std::size_t kReasonMaxChars = 100;
constexpr std::size_t kReasonMinChars = 3;
// Bounds the quantity as entered, in the chosen unit; the base quantity after conversion may be
// larger.
constexpr std::int64_t kProdukAdjustMaxQty = 1'000'000'000;

constexpr std::string_view kProdukAdjustSelectProduct =
    "SELECT nama_produk, COALESCE(stok_dasar, 0) FROM data_produk WHERE id_produk = ?1";
// When a product lists the same unit twice, the lowest row id decides. A NULL konversi reads as 1,
// so no value at all means the product does not have the unit.
constexpr std::string_view kSelectKonversi =
    "SELECT COALESCE(konversi, 1) FROM data_produk_satuan\n"
    "WHERE id_produk = ?1 AND id_satuan = ?2 ORDER BY id LIMIT 1";
constexpr std::string_view kProdukAdjustSetStock =
    "UPDATE data_produk SET stok_dasar = ?1, updated_at = datetime('now','localtime') WHERE id_produk = ?2";

}  // namespace

Result<std::int64_t> adjust_product_stock(Db& db, std::int64_t actor_id, const AdjustStokInput& input) {
  return db_errors_as_failure([&]() -> Result<std::int64_t> {
    // The new stock is written as an absolute figure computed from the stock
    // read below, so the write lock is taken before that read.
    Transaction txn(db, Transaction::Mode::Immediate);
    ORVEN_CHECK(require_admin(db, actor_id));
    ORVEN_TRY(std::string alasan, require_text(input.alasan, kReasonLabel, kReasonMaxChars));
    if (char_count(alasan) < kReasonMinChars) return fail("Alasan penyesuaian minimal 3 karakter");
    if (input.qty < 0 || input.qty > kProdukAdjustMaxQty) return fail("Jumlah tidak valid");
    std::string mode = to_lower(trim_white_space(input.mode));

    std::string nama;
    std::int64_t stock = 0;
    {
      auto q = db.query(kProdukAdjustSelectProduct);
      q.bind_all(input.id_produk);
      if (!q.step()) return fail("Produk tidak ditemukan");
      nama = q.text(0);
      stock = q.int64(1);
    }
    auto konversi = db.query(kSelectKonversi).bind_all(input.id_produk, input.id_satuan).first_int64();
    if (!konversi) return fail("Satuan tersebut tidak dimiliki produk ini");
    // A konversi below 2, zero and negatives included, counts as 1. With konversi 12, a qty of 3
    // becomes 36 base units.
    std::int64_t factor = *konversi >= 2 ? *konversi : 1;
    std::int64_t base_qty = 0;
    if (__builtin_mul_overflow(input.qty, factor, &base_qty)) return fail("Jumlah terlalu besar");

    // Wide arithmetic: a stored stock near the 64-bit limits must not wrap.
    WideInt change = 0;
    // "set" turns the target into a difference, so the rest of the function treats the three modes
    // alike: stock 40 set to 3 units of 12 gives 36 - 40 = -4, posted as 4 going out.
    if (mode == "set") {
      change = WideInt{base_qty} - stock;
    } else if (mode == "tambah" || mode == "kurang") {
      StoredRowRule moves = mode == "tambah" ? kAdjustmentInMovesAPiece : kAdjustmentOutMovesAPiece;
      // The movement rule is tested on the entered qty. "set" skips it, so counting a product down
      // to 0 is allowed.
      if (!stored_condition_holds(db, moves.holds, {{"sumber", std::string(kSumberPenyesuaian)}, {"qty", input.qty}}))
        return fail("Jumlah harus lebih dari 0");
      change = mode == "tambah" ? base_qty : -WideInt{base_qty};
    } else {
      return fail("Mode penyesuaian tidak dikenal");
    }
    // Stops here so that no movement of size 0 is posted.
    if (change == 0) return fail("Stok sudah sesuai, tidak ada yang diubah");
    WideInt wide_stock = stock + change;
    if (wide_stock < 0) {
      return fail(fmt::format("Stok \"{}\" saat ini {} (satuan dasar); pengurangan {} akan membuat stok minus", nama,
                              stock, static_cast<std::int64_t>(-change)));
    }
    constexpr WideInt kMax = std::numeric_limits<std::int64_t>::max();
    // The change needs its own check: setting a stock that is stored near the lower 64-bit limit
    // to a positive figure gives a new stock that fits but a change that does not.
    if (wide_stock > kMax || change > kMax || -change > kMax) return fail("Jumlah terlalu besar");
    auto new_stock = static_cast<std::int64_t>(wide_stock);
    auto size = static_cast<std::int64_t>(change > 0 ? change : -change);

    db.query(kProdukAdjustSetStock).bind_all(new_stock, input.id_produk).run();
    // The direction lies in the movement kind, so size is positive. It is in base units, although
    // the row also names the unit the user chose.
    insert_movement(db, change > 0 ? MovementKind::Masuk : MovementKind::Keluar,
                    {input.id_produk, input.id_satuan, size, kSumberPenyesuaian, alasan});
    // Runs once the new stock and its movement are both written. A failure returns before the
    // commit below, as do the refusals above.
    ORVEN_CHECK(sync_product_batches(db, input.id_produk, kSumberPenyesuaian));
    write_audit_log(db, actor_id, "produk.stok", "data_produk", input.id_produk,
                    Json{{"mode", mode}, {"dari", stock}, {"ke", new_stock}, {"alasan", alasan}});
    txn.commit();
    return new_stock;
  });
}

}  // namespace orven::db
