#include "db/derived/list_indexes.h"

namespace orven::db {
namespace {

// The expressions must be spelled as the queries spell them, or the planner
// does not match them.
constexpr std::string_view kListIndexes[] = {
    // The product list walks one status group in its sort order and counts it
    // from the index alone.
    "CREATE INDEX IF NOT EXISTS idx_produk_aktif_nama ON data_produk(is_active, nama_produk)",
    "CREATE INDEX IF NOT EXISTS idx_produk_aktif_kode ON data_produk(is_active, kode_produk)",
    "CREATE INDEX IF NOT EXISTS idx_produk_aktif_stok ON data_produk(is_active, stok_dasar)",
    // The category sort reads each product's category from the index.
    "CREATE INDEX IF NOT EXISTS idx_produk_aktif_kategori ON data_produk(is_active, id_kategori)",
    // The stock list sorts by name without regard to case.
    "CREATE INDEX IF NOT EXISTS idx_produk_aktif_nama_nc ON data_produk(is_active, nama_produk COLLATE NOCASE)",
    // A product's smallest unit in one seek.
    "CREATE INDEX IF NOT EXISTS idx_ps_produk_konversi ON data_produk_satuan(id_produk, konversi)",
    // The movement log of a period.
    "CREATE INDEX IF NOT EXISTS idx_stok_masuk_hari ON stok_masuk(substr(tanggal,1,10))",
    "CREATE INDEX IF NOT EXISTS idx_stok_keluar_hari ON stok_keluar(substr(tanggal,1,10))",
    // The stock card's opening balance and the stock check's sums, read from
    // the index alone. SQLite 3.40 counts an index as covering only when every
    // column the query names is a plain column of it, so tanggal itself rides
    // along behind the day.
    "CREATE INDEX IF NOT EXISTS idx_stok_masuk_kartu ON stok_masuk(id_produk, substr(tanggal,1,10), qty, tanggal)",
    "CREATE INDEX IF NOT EXISTS idx_stok_keluar_kartu ON stok_keluar(id_produk, substr(tanggal,1,10), qty, tanggal)",
};

}  // namespace

void ensure_list_indexes(Db& db) {
  for (std::string_view sql : kListIndexes) db.exec(sql);
}

}  // namespace orven::db
