-- v004_transaksi.sql
-- Sales and purchases are voided, never deleted. Existing documents become
-- 'selesai' through the column default.

ALTER TABLE penjualan ADD COLUMN status TEXT NOT NULL DEFAULT 'selesai';
ALTER TABLE penjualan ADD COLUMN voided_at TEXT;
ALTER TABLE penjualan ADD COLUMN void_reason TEXT;
ALTER TABLE penjualan ADD COLUMN voided_by INTEGER;

ALTER TABLE pembelian ADD COLUMN status TEXT NOT NULL DEFAULT 'selesai';
ALTER TABLE pembelian ADD COLUMN voided_at TEXT;
ALTER TABLE pembelian ADD COLUMN void_reason TEXT;
ALTER TABLE pembelian ADD COLUMN voided_by INTEGER;

-- The conversion at the time of the sale, so that a later change of the
-- product's units does not change what a void or edit gives back to stock.
ALTER TABLE penjualan_detail ADD COLUMN konversi_copy INTEGER;

-- Old lines take the unit's current conversion (1 when the unit is gone).
UPDATE penjualan_detail
SET konversi_copy = COALESCE(
  (SELECT ps.konversi
   FROM data_produk_satuan ps
   WHERE ps.id_produk = penjualan_detail.id_produk
     AND ps.id_satuan = penjualan_detail.id_satuan
   ORDER BY ps.id
   LIMIT 1),
  1)
WHERE konversi_copy IS NULL;

CREATE INDEX IF NOT EXISTS idx_penjualan_status ON penjualan(status);
CREATE INDEX IF NOT EXISTS idx_pembelian_status ON pembelian(status);
