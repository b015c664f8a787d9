-- v002_constraints.sql
-- Unique indexes on member codes, unit names and category names; supporting
-- indexes for the common lookups; the audit log and the held carts.
-- Duplicates that would block a unique index are renamed first, never merged,
-- so no reference to a row changes.

-- Member codes: a blank code means no code.
UPDATE member SET kode_member = NULL
WHERE kode_member IS NOT NULL AND TRIM(kode_member) = '';

-- Among members sharing a code exactly, the lowest id keeps it; the others
-- become "<code>-dup1", "<code>-dup2", ...
CREATE TEMP TABLE _dup_member AS
SELECT id_member,
       ROW_NUMBER() OVER (PARTITION BY kode_member ORDER BY id_member) - 1 AS peringkat
FROM member
WHERE kode_member IS NOT NULL;

UPDATE member
SET kode_member = kode_member || '-dup' ||
    (SELECT d.peringkat FROM _dup_member d WHERE d.id_member = member.id_member)
WHERE id_member IN (SELECT id_member FROM _dup_member WHERE peringkat > 0);

DROP TABLE _dup_member;

CREATE UNIQUE INDEX IF NOT EXISTS idx_member_kode ON member(kode_member);

-- Unit names, compared without regard to case.
CREATE TEMP TABLE _dup_satuan AS
SELECT id_satuan,
       ROW_NUMBER() OVER (PARTITION BY nama_satuan COLLATE NOCASE ORDER BY id_satuan) - 1 AS peringkat
FROM data_satuan
WHERE nama_satuan IS NOT NULL;

UPDATE data_satuan
SET nama_satuan = nama_satuan || '-dup' ||
        (SELECT d.peringkat FROM _dup_satuan d WHERE d.id_satuan = data_satuan.id_satuan),
    updated_at = datetime('now','localtime')
WHERE id_satuan IN (SELECT id_satuan FROM _dup_satuan WHERE peringkat > 0);

DROP TABLE _dup_satuan;

CREATE UNIQUE INDEX IF NOT EXISTS idx_satuan_nama_nocase ON data_satuan(nama_satuan COLLATE NOCASE);

-- Category names, compared without regard to case.
CREATE TEMP TABLE _dup_kategori AS
SELECT id_kategori,
       ROW_NUMBER() OVER (PARTITION BY nama_kategori COLLATE NOCASE ORDER BY id_kategori) - 1 AS peringkat
FROM kategori
WHERE nama_kategori IS NOT NULL;

UPDATE kategori
SET nama_kategori = nama_kategori || '-dup' ||
        (SELECT d.peringkat FROM _dup_kategori d WHERE d.id_kategori = kategori.id_kategori),
    updated_at = datetime('now','localtime')
WHERE id_kategori IN (SELECT id_kategori FROM _dup_kategori WHERE peringkat > 0);

DROP TABLE _dup_kategori;

CREATE UNIQUE INDEX IF NOT EXISTS idx_kategori_nama_nocase ON kategori(nama_kategori COLLATE NOCASE);

-- Lookups by date, by parent document and by stock-movement origin.
CREATE INDEX IF NOT EXISTS idx_penjualan_created ON penjualan(created_at);
CREATE INDEX IF NOT EXISTS idx_penjualan_detail_penjualan ON penjualan_detail(id_penjualan);
CREATE INDEX IF NOT EXISTS idx_pembelian_created ON pembelian(created_at);
CREATE INDEX IF NOT EXISTS idx_pembelian_detail_pembelian ON pembelian_detail(id_pembelian);
CREATE INDEX IF NOT EXISTS idx_ps_produk ON data_produk_satuan(id_produk);
CREATE INDEX IF NOT EXISTS idx_stok_masuk_ref ON stok_masuk(sumber, no_referensi);
CREATE INDEX IF NOT EXISTS idx_stok_keluar_ref ON stok_keluar(sumber, no_referensi);
CREATE INDEX IF NOT EXISTS idx_point_log_penjualan ON point_log(id_penjualan);

-- One row per recorded change; rows are never changed.
CREATE TABLE IF NOT EXISTS audit_log (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id INTEGER,
  aksi TEXT NOT NULL,
  tabel TEXT,
  ref_id TEXT,
  detail TEXT,
  created_at TEXT NOT NULL DEFAULT (datetime('now','localtime'))
);
CREATE INDEX IF NOT EXISTS idx_audit_log_created ON audit_log(created_at);
CREATE INDEX IF NOT EXISTS idx_audit_log_tabel_ref ON audit_log(tabel, ref_id);

-- Carts the cashier has put on hold.
CREATE TABLE IF NOT EXISTS penjualan_pending (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  kode_draft TEXT NOT NULL,
  cart_json TEXT NOT NULL,
  nama_member TEXT DEFAULT '',
  catatan TEXT DEFAULT '',
  total REAL DEFAULT 0,
  created_at TEXT DEFAULT (datetime('now','localtime'))
);
