-- v007_retur.sql
-- Sales returns. Returned goods always go back into stock; a return is
-- cancelled ('batal'), never deleted.

CREATE TABLE IF NOT EXISTS retur_penjualan (
  id_retur INTEGER PRIMARY KEY AUTOINCREMENT,
  no_retur TEXT NOT NULL UNIQUE,
  id_penjualan TEXT NOT NULL,
  total_refund INTEGER NOT NULL DEFAULT 0,
  total_hpp INTEGER NOT NULL DEFAULT 0,
  alasan TEXT,
  id_user INTEGER NOT NULL,
  status TEXT NOT NULL DEFAULT 'selesai',
  batal_reason TEXT,
  batal_at TEXT,
  batal_by INTEGER,
  created_at TEXT,
  updated_at TEXT,
  FOREIGN KEY (id_penjualan) REFERENCES penjualan(id_penjualan)
);
CREATE INDEX IF NOT EXISTS idx_retur_penjualan_nota ON retur_penjualan(id_penjualan, status);
CREATE INDEX IF NOT EXISTS idx_retur_penjualan_tgl ON retur_penjualan(created_at);

CREATE TABLE IF NOT EXISTS retur_penjualan_detail (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  id_retur INTEGER NOT NULL,
  id_produk INTEGER NOT NULL,
  id_satuan INTEGER NOT NULL,
  jumlah INTEGER NOT NULL,
  harga_jual INTEGER NOT NULL,
  subtotal INTEGER NOT NULL,
  konversi_copy INTEGER NOT NULL DEFAULT 1,
  harga_beli_copy INTEGER NOT NULL DEFAULT 0,
  FOREIGN KEY (id_retur) REFERENCES retur_penjualan(id_retur) ON DELETE CASCADE
);
CREATE INDEX IF NOT EXISTS idx_retur_detail_retur ON retur_penjualan_detail(id_retur);
