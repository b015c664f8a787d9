// Selling prices set from the purchase form: written at once, in their own
// transaction, whether or not the purchase is ever saved.

#include <fmt/format.h>

#include "db/pembelian.h"
#include "db/produk.h"
#include "db/store/money.h"

namespace orven::db {
namespace {

// A null price reads as 0, so setting such a unit to 0 counts as unchanged and leaves the null in
// place.
constexpr std::string_view kPembelianHargaJualSelectUnit =
    "SELECT id_produk, id_satuan, COALESCE(harga_jual, 0) FROM data_produk_satuan WHERE id = ?1";
constexpr std::string_view kUpdatePrice =
    "UPDATE data_produk_satuan SET harga_jual = ?1, updated_at = datetime('now','localtime') WHERE id = ?2";
constexpr std::string_view kPembelianHargaJualInsertAudit =
    "INSERT INTO audit_harga_jual (id_produk, id_satuan, harga_lama, harga_baru, user_id, sumber, created_at, "
    "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, 'pembelian', datetime('now','localtime'), "
    "datetime('now','localtime'))";

}  // namespace

// All or nothing: a refused item returns before the commit, so the prices already written for
// earlier items do not stay. Answers how many prices changed, not how many items were sent.
Result<std::int64_t> update_sell_prices(Db& db, std::span<const UpdateHargaItem> items,
                                        std::optional<std::int64_t> actor) {
  return db_errors_as_failure([&]() -> Result<std::int64_t> {
    // Immediate takes the write lock before the first read, so no other connection can change a
    // price between reading the old one and recording it in the audit.
    Transaction txn(db, Transaction::Mode::Immediate);
    std::int64_t changed = 0;
    for (const UpdateHargaItem& item : items) {
      if (item.harga_jual < 0) return fail("Harga jual tidak boleh negatif");
      // The product writer's bound, so the product can be saved afterwards.
      if (item.harga_jual > kMaxHarga) return fail("Harga jual tidak valid");
      auto q = db.query(kPembelianHargaJualSelectUnit);
      q.bind_all(item.id_produk_satuan);
      if (!q.step()) return fail(fmt::format("Satuan produk #{} tidak ditemukan", item.id_produk_satuan));
      std::int64_t id_produk = q.int64(0);
      std::int64_t id_satuan = q.int64(1);
      std::int64_t old_price = q.int64(2);
      // An unchanged price writes neither update nor audit row: units at 5000 and 7000 sent as
      // 5000 and 7500 give one audit row and the answer 1. A unit sent twice is compared the
      // second time with the price the first one wrote.
      if (old_price == item.harga_jual) continue;
      db.query(kUpdatePrice).bind_all(item.harga_jual, item.id_produk_satuan).run();
      db.query(kPembelianHargaJualInsertAudit).bind_all(id_produk, id_satuan, old_price, item.harga_jual, actor).run();
      ++changed;
    }
    txn.commit();
    return changed;
  });
}

}  // namespace orven::db
