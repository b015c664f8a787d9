-- v008_kredit.sql
-- Credit sales (receivables) and unpaid purchases (payables). Both are
-- computed from their documents; only their payments are rows.

ALTER TABLE penjualan ADD COLUMN kredit INTEGER NOT NULL DEFAULT 0;
ALTER TABLE penjualan ADD COLUMN jatuh_tempo TEXT;
ALTER TABLE pembelian ADD COLUMN jatuh_tempo TEXT;

-- id_ref is the sale's id_penjualan, or the purchase's id_pembelian as text.
CREATE TABLE IF NOT EXISTS pembayaran_kredit (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  jenis TEXT NOT NULL,
  id_ref TEXT NOT NULL,
  jumlah INTEGER NOT NULL,
  tanggal TEXT NOT NULL,
  catatan TEXT,
  id_user INTEGER NOT NULL,
  status TEXT NOT NULL DEFAULT 'aktif',
  batal_reason TEXT,
  batal_at TEXT,
  batal_by INTEGER,
  created_at TEXT,
  updated_at TEXT
);

CREATE INDEX IF NOT EXISTS idx_penjualan_kredit ON penjualan(kredit, status);
CREATE INDEX IF NOT EXISTS idx_pembayaran_kredit_ref ON pembayaran_kredit(jenis, id_ref, status);
