// Product creation with its units, the price audits of the first prices and
// the opening stock, and the price-audit writer that the edit shares.

#include "db/audit_log.h"
#include "db/fifo.h"
#include "db/mutasi.h"
#include "db/produk.h"
#include "db/produk/produk_internal.h"
#include "db/user.h"

namespace orven::db {
namespace {

// Turns a validated product input into rows. Permission, input, code and opening stock checks run
// first, so a refusal there leaves no row behind. The writes then follow in one savepoint:
// product, units with their first price audits, stock movement, FIFO batches and audit log, each
// using the id of the new product row. A failed step returns before the savepoint is released.
constexpr std::int64_t kMaxStokAwal = 1'000'000'000;

constexpr std::string_view kInsertProduct =
    "INSERT INTO data_produk (id_kategori, kode_produk, nama_produk, stok_dasar, merk, is_active, created_at, "
    "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, datetime('now','localtime'), datetime('now','localtime'))";
constexpr std::string_view kInsertUnit =
    "INSERT INTO data_produk_satuan (id_produk, id_satuan, kode_produk, harga_beli, harga_jual, konversi, diskon, "
    "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, datetime('now','localtime'), "
    "datetime('now','localtime'))";
constexpr std::string_view kInsertAuditBeli =
    "INSERT INTO audit_harga_beli (id_produk, id_satuan, harga_lama, harga_baru, sumber, no_referensi, user_id, "
    "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, 'master', ?5, ?6, datetime('now','localtime'), "
    "datetime('now','localtime'))";
// This table takes no reference code, so the actor is ?5 here but ?6 in kInsertAuditBeli; the two
// bind lists are not interchangeable.
constexpr std::string_view kInsertAuditJual =
    "INSERT INTO audit_harga_jual (id_produk, id_satuan, harga_lama, harga_baru, user_id, sumber, created_at, "
    "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, 'master', datetime('now','localtime'), datetime('now','localtime'))";

// The opening stock in base units, or its refusal.
Result<std::int64_t> opening_base_stock(Db& db, const ProdukInput& input, const NormalizedProduct& product) {
  std::int64_t s = input.stok_awal.value_or(0);
  if (s < 0 || s > kMaxStokAwal) return fail("Stok awal tidak valid");
  // Zero or absent stock leaves before the unit check, so a product without opening stock needs no
  // unit chosen for it.
  if (s == 0) return std::int64_t{0};
  if (!input.stok_awal_id_satuan) return fail("Pilih satuan untuk stok awal");
  for (const NormalizedUnit& unit : product.satuan) {
    if (unit.id_satuan != *input.stok_awal_id_satuan) continue;
    // Both factors are bounded, so the product stays within 10^15.
    std::int64_t base = s * unit.konversi;
    // Tests the source and quantity that the opening movement will carry, before any row is
    // written, so a refusal reaches the user as this message.
    if (!stored_condition_holds(db, kOpeningStockMovement.holds,
                                {{"sumber", std::string(kSumberStokAwal)}, {"qty", base}}))
      return fail("Stok awal terlalu besar");
    return base;
  }
  return fail("Satuan stok awal harus salah satu satuan produk");
}

}  // namespace

void insert_unit_row(Db& db, std::int64_t id_produk, const NormalizedUnit& unit) {
  db.query(kInsertUnit)
      .bind_all(id_produk, unit.id_satuan, unit.kode_produk, unit.harga_beli, unit.harga_jual, unit.konversi,
                unit.diskon)
      .run();
}

// Writes a history row only for a price that differs, so an edit that leaves both alone adds
// nothing. With old prices of 0 at creation, a unit bought at 1000 and sold at 0 gets one purchase
// row, 0 to 1000, and no selling row.
Status write_price_audit(Db& db, std::int64_t id_produk, std::int64_t id_satuan, std::int64_t old_beli,
                         std::int64_t new_beli, std::int64_t old_jual, std::int64_t new_jual, std::int64_t actor_id,
                         std::string_view kode_produk) {
  return db_errors_as_failure([&]() -> Status {
    if (new_beli != old_beli) {
      db.query(kInsertAuditBeli).bind_all(id_produk, id_satuan, old_beli, new_beli, kode_produk, actor_id).run();
    }
    if (new_jual != old_jual) {
      db.query(kInsertAuditJual).bind_all(id_produk, id_satuan, old_jual, new_jual, actor_id).run();
    }
    return ok();
  });
}

Result<std::int64_t> create_product(Db& db, std::int64_t actor_id, const ProdukInput& input) {
  return db_errors_as_failure([&]() -> Result<std::int64_t> {
    ORVEN_CHECK(require_admin(db, actor_id));
    ORVEN_TRY(NormalizedProduct product, validate_product_input(db, input, nullptr, false));
    ORVEN_CHECK(check_product_codes_free(db, 0, product));
    ORVEN_TRY(std::int64_t stok_dasar, opening_base_stock(db, input, product));

    Savepoint savepoint(db);
    try {
      // An input that leaves is_active out creates an active product.
      db.query(kInsertProduct)
          .bind_all(product.id_kategori, product.kode_produk, product.nama_produk, stok_dasar, product.merk,
                    product.is_active.value_or(true))
          .run();
    } catch (const DbError& e) {
      // Only the product insert has its database error mapped here; errors from the later writes
      // go to db_errors_as_failure.
      return fail(map_product_write_error(e));
    }
    // Read before the loop, because each unit or audit insert changes the last inserted id.
    std::int64_t id = db.last_insert_id();
    for (const NormalizedUnit& unit : product.satuan) {
      insert_unit_row(db, id, unit);
      ORVEN_CHECK(write_price_audit(db, id, unit.id_satuan, 0, unit.harga_beli, 0, unit.harga_jual, actor_id,
                                    product.kode_produk));
    }
    // A positive amount implies that opening_base_stock found the chosen unit. The movement names
    // that unit but carries the base quantity, such as 60 for 5 units of 12.
    if (stok_dasar > 0) {
      insert_movement(db, MovementKind::Masuk,
                      {id, input.stok_awal_id_satuan, stok_dasar, kSumberStokAwal, product.kode_produk});
    }
    // Runs without opening stock too, and after the movement is in place.
    ORVEN_CHECK(sync_product_batches(db, id, kSumberStokAwal));
    write_audit_log(db, actor_id, "produk.create", "data_produk", id,
                    Json{{"kode", product.kode_produk},
                         {"nama", product.nama_produk},
                         {"satuan", product.satuan.size()},
                         {"stok_awal_dasar", stok_dasar}});
    savepoint.release();
    return id;
  });
}

}  // namespace orven::db
