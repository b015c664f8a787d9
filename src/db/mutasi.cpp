#include "db/mutasi.h"

namespace orven::db {
namespace {

constexpr std::string_view kInsertMasuk =
    "INSERT INTO stok_masuk (id_produk, id_satuan, qty, sumber, no_referensi, tanggal, created_at, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, datetime('now','localtime'), datetime('now','localtime'), "
    "datetime('now','localtime'))";
constexpr std::string_view kInsertKeluar =
    "INSERT INTO stok_keluar (id_produk, id_satuan, qty, sumber, no_referensi, tanggal, created_at, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, datetime('now','localtime'), datetime('now','localtime'), "
    "datetime('now','localtime'))";

}  // namespace

std::int64_t insert_movement(Db& db, MovementKind kind, const Movement& movement) {
  db.query(kind == MovementKind::Masuk ? kInsertMasuk : kInsertKeluar)
      .bind_all(movement.id_produk, movement.id_satuan, movement.qty, movement.sumber, movement.no_referensi)
      .run();
  return db.last_insert_id();
}

}  // namespace orven::db
