-- v009_fifo.sql
-- First-in-first-out costing: every receipt forms a cost layer, a sale takes
-- from the oldest layers first. Quantities in base units, money in whole
-- rupiah. The program fills these tables from the stock history right after
-- this script, in the same transaction.

CREATE TABLE IF NOT EXISTS stok_batch_fifo (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  id_produk INTEGER NOT NULL,
  id_satuan INTEGER,
  id_pembelian_detail INTEGER,
  tanggal_masuk TEXT NOT NULL,
  jumlah_awal INTEGER NOT NULL,
  jumlah_sisa INTEGER NOT NULL,
  nilai_awal INTEGER NOT NULL,
  nilai_sisa INTEGER NOT NULL,
  sumber TEXT NOT NULL DEFAULT 'pembelian',
  keterangan TEXT,
  user_id INTEGER,
  created_at TEXT,
  updated_at TEXT
);
-- Covers the FIFO read: a product's layers with quantity left, oldest first.
CREATE INDEX IF NOT EXISTS idx_fifo_lookup ON stok_batch_fifo(id_produk, jumlah_sisa, tanggal_masuk, id);
CREATE INDEX IF NOT EXISTS idx_fifo_pembelian ON stok_batch_fifo(id_pembelian_detail);

CREATE TABLE IF NOT EXISTS stok_batch_keluar (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  id_batch INTEGER,
  id_penjualan_detail INTEGER,
  id_penjualan TEXT,
  id_produk INTEGER NOT NULL,
  jumlah INTEGER NOT NULL,
  jumlah_kembali INTEGER NOT NULL DEFAULT 0,
  hpp_subtotal INTEGER NOT NULL,
  estimasi INTEGER NOT NULL DEFAULT 0,
  created_at TEXT
);
CREATE INDEX IF NOT EXISTS idx_bk_penjualan ON stok_batch_keluar(id_penjualan, id_produk);
CREATE INDEX IF NOT EXISTS idx_bk_detail ON stok_batch_keluar(id_penjualan_detail);
CREATE INDEX IF NOT EXISTS idx_bk_batch ON stok_batch_keluar(id_batch);

CREATE TABLE IF NOT EXISTS stok_batch_retur (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  id_retur INTEGER NOT NULL,
  id_keluar INTEGER NOT NULL,
  id_batch INTEGER,
  jumlah INTEGER NOT NULL,
  nilai INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_br_retur ON stok_batch_retur(id_retur);

ALTER TABLE penjualan_detail ADD COLUMN hpp_fifo INTEGER;
ALTER TABLE retur_penjualan ADD COLUMN total_hpp_fifo INTEGER;
ALTER TABLE retur_penjualan_detail ADD COLUMN hpp_fifo INTEGER;
