-- v006_nocase_index.sql
-- Codes and names are looked up with COLLATE NOCASE; without an index of the
-- same collation those lookups scan the whole table (a CSV import of a few
-- thousand rows took minutes).

CREATE INDEX IF NOT EXISTS idx_kategori_nama_nc ON kategori(nama_kategori COLLATE NOCASE);
CREATE INDEX IF NOT EXISTS idx_satuan_nama_nc ON data_satuan(nama_satuan COLLATE NOCASE);
CREATE INDEX IF NOT EXISTS idx_supplier_nama_nc ON supplier(nama COLLATE NOCASE);
CREATE INDEX IF NOT EXISTS idx_member_kode_nc ON member(kode_member COLLATE NOCASE);
CREATE INDEX IF NOT EXISTS idx_produk_kode_nc ON data_produk(kode_produk COLLATE NOCASE);
CREATE INDEX IF NOT EXISTS idx_ps_kode_nc ON data_produk_satuan(kode_produk COLLATE NOCASE);
CREATE INDEX IF NOT EXISTS idx_promos_kode_nc ON promos(kode COLLATE NOCASE);
