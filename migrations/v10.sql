-- v10
-- Reports, history and the dashboard filter with "DATE(created_at) BETWEEN ..."
-- SQLite uses an expression index only for that same expression; a plain
-- index on created_at cannot serve it.

CREATE INDEX IF NOT EXISTS idx_penjualan_tgl ON penjualan(DATE(created_at));
CREATE INDEX IF NOT EXISTS idx_pembelian_tgl ON pembelian(DATE(created_at));
CREATE INDEX IF NOT EXISTS idx_retur_penjualan_tgl_d ON retur_penjualan(DATE(created_at));
