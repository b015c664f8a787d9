-- v005_laporan.sql
-- The buying price of each sale line at the time of the sale, the bonus flag,
-- and operating expenses with a date, a category and a void.

ALTER TABLE penjualan_detail ADD COLUMN harga_beli_copy INTEGER;
ALTER TABLE penjualan_detail ADD COLUMN hpp_estimasi INTEGER NOT NULL DEFAULT 0;
ALTER TABLE penjualan_detail ADD COLUMN is_bonus INTEGER NOT NULL DEFAULT 0;

-- Created before the backfill so that its per-line lookups do not scan the
-- whole price history.
CREATE INDEX IF NOT EXISTS idx_audit_hb_produk_satuan_waktu ON audit_harga_beli(id_produk, id_satuan, created_at);

-- Old lines get an estimate: the newest buying-price change of the unit not
-- later than the sale, else the unit's current buying price, else 0.
UPDATE penjualan_detail
SET harga_beli_copy = COALESCE(
      (SELECT CAST(ROUND(a.harga_baru) AS INTEGER)
       FROM audit_harga_beli a
       WHERE a.id_produk = penjualan_detail.id_produk
         AND a.id_satuan = penjualan_detail.id_satuan
         AND a.created_at <= (SELECT p.created_at FROM penjualan p
                              WHERE p.id_penjualan = penjualan_detail.id_penjualan)
       ORDER BY a.created_at DESC, a.id DESC
       LIMIT 1),
      (SELECT CAST(COALESCE(ps.harga_beli, 0) AS INTEGER)
       FROM data_produk_satuan ps
       WHERE ps.id_produk = penjualan_detail.id_produk
         AND ps.id_satuan = penjualan_detail.id_satuan
       ORDER BY ps.id
       LIMIT 1),
      0),
    hpp_estimasi = 1
WHERE harga_beli_copy IS NULL;

-- ALTER TABLE cannot add a CHECK: the amount, status and date rules of
-- expenses are enforced by the program.
ALTER TABLE pengeluaran ADD COLUMN tanggal TEXT;
ALTER TABLE pengeluaran ADD COLUMN kategori TEXT NOT NULL DEFAULT 'Lain-lain';
ALTER TABLE pengeluaran ADD COLUMN id_user INTEGER;
ALTER TABLE pengeluaran ADD COLUMN status TEXT NOT NULL DEFAULT 'aktif';
ALTER TABLE pengeluaran ADD COLUMN void_reason TEXT;
ALTER TABLE pengeluaran ADD COLUMN voided_at TEXT;
ALTER TABLE pengeluaran ADD COLUMN voided_by INTEGER;

UPDATE pengeluaran
SET tanggal = COALESCE(DATE(created_at), DATE('now', 'localtime'))
WHERE tanggal IS NULL;

CREATE INDEX IF NOT EXISTS idx_penjualan_status_created ON penjualan(status, created_at);
CREATE INDEX IF NOT EXISTS idx_penjualan_user ON penjualan(id_user);
CREATE INDEX IF NOT EXISTS idx_penjualan_member ON penjualan(id_member);
CREATE INDEX IF NOT EXISTS idx_penjualan_detail_produk ON penjualan_detail(id_produk);
CREATE INDEX IF NOT EXISTS idx_pengeluaran_tanggal ON pengeluaran(status, tanggal);
