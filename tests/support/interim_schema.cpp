/*
 * Creates the product, sales, purchase, return and stock tables for tests while the migration
 * scripts do not mention the FIFO batch table. The scripts' text is searched first, and the
 * statements run when nothing is found; the answer tells the caller which of the two happened.
 */
#include "support/interim_schema.h"

#include "db/migration_scripts.h"

namespace orven::test {
namespace {

// None of the statements says IF NOT EXISTS, so running them on a database that already has one of
// these tables fails. No foreign keys or checks are declared: the id columns tie rows together by
// convention, and a test may insert a detail row without its parent. created_at and updated_at
// default to now in the three data_ tables alone; elsewhere an insert that leaves them out stores
// NULL. hpp_fifo may be NULL, which keeps a value not set apart from 0, while hpp_estimasi starts
// at 0. The index begins with id_produk, so one product's batches lie together.
constexpr const char* kSchema = R"sql(
CREATE TABLE data_satuan (id_satuan INTEGER PRIMARY KEY AUTOINCREMENT, nama_satuan TEXT NOT NULL UNIQUE,
  urutan INTEGER, created_at TEXT DEFAULT (datetime('now')), updated_at TEXT DEFAULT (datetime('now')));
CREATE TABLE data_produk (id_produk INTEGER PRIMARY KEY AUTOINCREMENT, id_kategori INTEGER,
  kode_produk TEXT NOT NULL UNIQUE, nama_produk TEXT NOT NULL, stok_dasar INTEGER NOT NULL DEFAULT 0, merk TEXT,
  foto TEXT, is_active INTEGER NOT NULL DEFAULT 1, created_at TEXT DEFAULT (datetime('now')),
  updated_at TEXT DEFAULT (datetime('now')));
CREATE TABLE data_produk_satuan (id INTEGER PRIMARY KEY AUTOINCREMENT, id_produk INTEGER NOT NULL,
  id_satuan INTEGER NOT NULL, kode_produk TEXT, harga_beli INTEGER DEFAULT 0, harga_jual INTEGER DEFAULT 0,
  konversi INTEGER DEFAULT 1, diskon REAL DEFAULT 0.00, created_at TEXT DEFAULT (datetime('now')),
  updated_at TEXT DEFAULT (datetime('now')));
CREATE TABLE penjualan (id_penjualan TEXT PRIMARY KEY, total_item INTEGER NOT NULL, total_harga INTEGER NOT NULL,
  id_user INTEGER NOT NULL DEFAULT 1, status TEXT NOT NULL DEFAULT 'selesai', created_at TEXT, updated_at TEXT);
CREATE TABLE penjualan_detail (id_penjualan_detail INTEGER PRIMARY KEY AUTOINCREMENT, id_penjualan TEXT NOT NULL,
  id_produk INTEGER NOT NULL, id_satuan INTEGER NOT NULL, harga_jual INTEGER NOT NULL, jumlah INTEGER NOT NULL,
  diskon INTEGER DEFAULT 0, subtotal INTEGER NOT NULL, created_at TEXT, updated_at TEXT, konversi_copy INTEGER,
  harga_beli_copy INTEGER, hpp_estimasi INTEGER NOT NULL DEFAULT 0, is_bonus INTEGER NOT NULL DEFAULT 0,
  hpp_fifo INTEGER);
CREATE TABLE pembelian (id_pembelian INTEGER PRIMARY KEY AUTOINCREMENT, id_supplier INTEGER NOT NULL,
  total_item INTEGER NOT NULL, total_harga INTEGER NOT NULL, no_faktur TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'selesai', created_at TEXT, updated_at TEXT);
CREATE TABLE pembelian_detail (id_pembelian_detail INTEGER PRIMARY KEY AUTOINCREMENT, id_pembelian INTEGER NOT NULL,
  id_produk INTEGER NOT NULL, konversi_copy REAL NOT NULL, harga_copy REAL NOT NULL, id_satuan INTEGER NOT NULL,
  harga_beli INTEGER NOT NULL, jumlah INTEGER NOT NULL, subtotal INTEGER NOT NULL, created_at TEXT,
  updated_at TEXT);
CREATE TABLE retur_penjualan (id_retur INTEGER PRIMARY KEY AUTOINCREMENT, no_retur TEXT NOT NULL UNIQUE,
  id_penjualan TEXT NOT NULL, total_refund INTEGER NOT NULL DEFAULT 0, total_hpp INTEGER NOT NULL DEFAULT 0,
  id_user INTEGER NOT NULL, status TEXT NOT NULL DEFAULT 'selesai', created_at TEXT, updated_at TEXT,
  total_hpp_fifo INTEGER);
CREATE TABLE retur_penjualan_detail (id INTEGER PRIMARY KEY AUTOINCREMENT, id_retur INTEGER NOT NULL,
  id_produk INTEGER NOT NULL, id_satuan INTEGER NOT NULL, jumlah INTEGER NOT NULL, harga_jual INTEGER NOT NULL,
  subtotal INTEGER NOT NULL, konversi_copy INTEGER NOT NULL DEFAULT 1, harga_beli_copy INTEGER NOT NULL DEFAULT 0,
  hpp_fifo INTEGER);
CREATE TABLE stok_masuk (id INTEGER PRIMARY KEY AUTOINCREMENT, id_produk INTEGER NOT NULL, id_satuan INTEGER,
  qty INTEGER NOT NULL, sumber TEXT, no_referensi TEXT, tanggal TEXT NOT NULL, created_at TEXT, updated_at TEXT);
CREATE TABLE stok_keluar (id INTEGER PRIMARY KEY AUTOINCREMENT, id_produk INTEGER NOT NULL, id_satuan INTEGER,
  qty INTEGER NOT NULL, sumber TEXT, no_referensi TEXT, tanggal TEXT NOT NULL, created_at TEXT, updated_at TEXT);
CREATE TABLE stok_batch_fifo (id INTEGER PRIMARY KEY AUTOINCREMENT, id_produk INTEGER NOT NULL, id_satuan INTEGER,
  id_pembelian_detail INTEGER, tanggal_masuk TEXT NOT NULL, jumlah_awal INTEGER NOT NULL,
  jumlah_sisa INTEGER NOT NULL, nilai_awal INTEGER NOT NULL, nilai_sisa INTEGER NOT NULL,
  sumber TEXT NOT NULL DEFAULT 'pembelian', keterangan TEXT, user_id INTEGER, created_at TEXT, updated_at TEXT);
CREATE INDEX idx_fifo_lookup ON stok_batch_fifo (id_produk, jumlah_sisa, tanggal_masuk, id);
CREATE TABLE stok_batch_keluar (id INTEGER PRIMARY KEY AUTOINCREMENT, id_batch INTEGER, id_penjualan_detail INTEGER,
  id_penjualan TEXT, id_produk INTEGER NOT NULL, jumlah INTEGER NOT NULL, jumlah_kembali INTEGER NOT NULL DEFAULT 0,
  hpp_subtotal INTEGER NOT NULL, estimasi INTEGER NOT NULL DEFAULT 0, created_at TEXT);
CREATE TABLE stok_batch_retur (id INTEGER PRIMARY KEY AUTOINCREMENT, id_retur INTEGER NOT NULL,
  id_keluar INTEGER NOT NULL, id_batch INTEGER, jumlah INTEGER NOT NULL, nilai INTEGER NOT NULL);
CREATE TABLE sync_metadata (id INTEGER PRIMARY KEY AUTOINCREMENT, key TEXT NOT NULL UNIQUE, value TEXT,
  updated_at TEXT);
)sql";

}  // namespace

// Run it before anything else creates these tables. The result is true when the tables were made
// here; false means the scripts were found to name the batch table and is not a failure.
bool apply_interim_schema(db::Db& db) {
  for (const auto& script : db::migration_scripts()) {
    // Plain substring search: a single mention of the table in one script is enough to stop, even
    // inside a comment, and an empty script never matches. The return comes before exec, so the
    // database is untouched in that case.
    if (script.text.find("stok_batch_fifo") != std::string_view::npos) return false;
  }
  // The statements go in one call, in the order written; the index comes after the table it is on,
  // as SQLite needs.
  db.exec(kSchema);
  return true;
}

}  // namespace orven::test
