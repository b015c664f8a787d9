-- v001_baseline.sql
-- The base tables of pos.db. Every statement is idempotent, so the script is
-- safe on a new file and on a file whose tables an earlier generation of the
-- program already created (those keep their own definitions and rows).

-- Accounts -------------------------------------------------------------------

CREATE TABLE IF NOT EXISTS users (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  email TEXT NOT NULL,
  email_verified_at TEXT,
  password TEXT NOT NULL,
  foto TEXT,
  level INTEGER NOT NULL DEFAULT 0,
  is_active INTEGER NOT NULL DEFAULT 1,
  last_login_at TEXT,
  last_login_ip TEXT,
  two_factor_secret TEXT,
  two_factor_recovery_codes TEXT,
  remember_token TEXT,
  current_team_id INTEGER,
  profile_photo_path TEXT,
  created_at TEXT,
  updated_at TEXT
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_users_email ON users(email);

-- Shop settings and small key-value state ----------------------------------

-- lebar_kertas and tipe_nota hold text ("58mm", "80mm", "thermal"); INTEGER
-- affinity keeps such text as text.
CREATE TABLE IF NOT EXISTS setting (
  id_setting INTEGER PRIMARY KEY,
  id_cabang INTEGER,
  nama_perusahaan TEXT NOT NULL,
  alamat TEXT,
  telepon TEXT NOT NULL,
  lebar_kertas INTEGER NOT NULL DEFAULT 58,
  tipe_nota INTEGER NOT NULL,
  printer_struk TEXT,
  format_struk TEXT DEFAULT '2baris',
  printer_invoice TEXT,
  printer_laporan TEXT,
  printer_bluetooth TEXT DEFAULT NULL,
  path_logo TEXT NOT NULL,
  path_kartu_member TEXT NOT NULL,
  created_at DATETIME,
  updated_at DATETIME
);

CREATE TABLE IF NOT EXISTS sync_metadata (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  key TEXT NOT NULL UNIQUE,
  value TEXT,
  updated_at TEXT DEFAULT (datetime('now'))
);
INSERT OR IGNORE INTO sync_metadata (key, value) VALUES ('last_sync_timestamp', '0');
INSERT OR IGNORE INTO sync_metadata (key, value) VALUES ('device_id', '');

-- Master data ----------------------------------------------------------------

CREATE TABLE IF NOT EXISTS kategori (
  id_kategori INTEGER PRIMARY KEY AUTOINCREMENT,
  nama_kategori TEXT NOT NULL UNIQUE,
  slug TEXT,
  urutan INTEGER DEFAULT 0,
  created_at TEXT DEFAULT (datetime('now')),
  updated_at TEXT DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS data_satuan (
  id_satuan INTEGER PRIMARY KEY AUTOINCREMENT,
  nama_satuan TEXT NOT NULL UNIQUE,
  urutan INTEGER,
  created_at TEXT DEFAULT (datetime('now')),
  updated_at TEXT DEFAULT (datetime('now'))
);
-- Unit 1 is the built-in unit; an existing row 1 keeps its values.
INSERT OR IGNORE INTO data_satuan (id_satuan, nama_satuan, urutan) VALUES (1, 'PCS', 1);

CREATE TABLE IF NOT EXISTS supplier (
  id_supplier INTEGER PRIMARY KEY AUTOINCREMENT,
  nama TEXT,
  alamat TEXT,
  telepon TEXT,
  created_at TEXT DEFAULT (datetime('now')),
  updated_at TEXT DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS member (
  id_member INTEGER PRIMARY KEY AUTOINCREMENT,
  kode_member TEXT,
  nama TEXT,
  alamat TEXT,
  telepon TEXT,
  created_at TEXT DEFAULT (datetime('now')),
  updated_at TEXT DEFAULT (datetime('now'))
);

-- Products -------------------------------------------------------------------

CREATE TABLE IF NOT EXISTS data_produk (
  id_produk INTEGER PRIMARY KEY AUTOINCREMENT,
  id_kategori INTEGER,
  kode_produk TEXT NOT NULL UNIQUE,
  nama_produk TEXT NOT NULL,
  stok_dasar INTEGER NOT NULL DEFAULT 0,
  merk TEXT,
  foto TEXT,
  is_active INTEGER NOT NULL DEFAULT 1,
  created_at TEXT DEFAULT (datetime('now')),
  updated_at TEXT DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_produk_nama ON data_produk(nama_produk);
CREATE INDEX IF NOT EXISTS idx_produk_kode ON data_produk(kode_produk);

CREATE TABLE IF NOT EXISTS data_produk_satuan (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  id_produk INTEGER NOT NULL,
  id_satuan INTEGER NOT NULL,
  kode_produk TEXT,
  harga_beli INTEGER DEFAULT 0,
  harga_jual INTEGER DEFAULT 0,
  konversi INTEGER DEFAULT 1,
  diskon REAL DEFAULT 0.00,
  created_at TEXT DEFAULT (datetime('now')),
  updated_at TEXT DEFAULT (datetime('now')),
  FOREIGN KEY (id_produk) REFERENCES data_produk(id_produk) ON DELETE CASCADE,
  FOREIGN KEY (id_satuan) REFERENCES data_satuan(id_satuan)
);
CREATE INDEX IF NOT EXISTS idx_ps_kode ON data_produk_satuan(kode_produk);

CREATE TABLE IF NOT EXISTS audit_harga_beli (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  id_produk INTEGER NOT NULL,
  id_satuan INTEGER NOT NULL,
  harga_lama NUMERIC NOT NULL,
  harga_baru NUMERIC NOT NULL,
  sumber TEXT,
  no_referensi TEXT,
  user_id INTEGER,
  created_at TEXT,
  updated_at TEXT
);
CREATE INDEX IF NOT EXISTS idx_audit_harga_beli ON audit_harga_beli(id_produk, id_satuan, sumber, created_at, user_id);

CREATE TABLE IF NOT EXISTS audit_harga_jual (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  id_produk INTEGER NOT NULL,
  id_satuan INTEGER NOT NULL,
  harga_lama NUMERIC NOT NULL DEFAULT 0,
  harga_baru NUMERIC NOT NULL,
  user_id INTEGER,
  sumber TEXT,
  created_at TEXT,
  updated_at TEXT
);
CREATE INDEX IF NOT EXISTS audit_harga_jual_id_produk_id_satuan_index ON audit_harga_jual(id_produk, id_satuan);

-- Sales ----------------------------------------------------------------------

CREATE TABLE IF NOT EXISTS penjualan (
  id_penjualan TEXT PRIMARY KEY,
  id_member INTEGER,
  total_item INTEGER NOT NULL,
  total_harga INTEGER NOT NULL,
  diskon INTEGER DEFAULT 0,
  bayar INTEGER DEFAULT 0,
  diterima INTEGER DEFAULT 0,
  id_user INTEGER NOT NULL DEFAULT 1,
  is_synced INTEGER DEFAULT 0,
  synced_at TEXT,
  device_id TEXT,
  local_id TEXT,
  created_at TEXT DEFAULT (datetime('now')),
  updated_at TEXT DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_penjualan_local_id ON penjualan(local_id);
CREATE INDEX IF NOT EXISTS idx_penjualan_sync ON penjualan(is_synced);

CREATE TABLE IF NOT EXISTS penjualan_detail (
  id_penjualan_detail INTEGER PRIMARY KEY AUTOINCREMENT,
  id_penjualan TEXT NOT NULL,
  id_produk INTEGER NOT NULL,
  id_satuan INTEGER NOT NULL,
  harga_jual INTEGER NOT NULL,
  jumlah INTEGER NOT NULL,
  diskon INTEGER DEFAULT 0,
  subtotal INTEGER NOT NULL,
  created_at TEXT DEFAULT (datetime('now')),
  updated_at TEXT DEFAULT (datetime('now')),
  synced_at TEXT,
  device_id TEXT,
  is_synced INTEGER DEFAULT 0,
  local_id TEXT,
  FOREIGN KEY (id_penjualan) REFERENCES penjualan(id_penjualan) ON DELETE CASCADE
);
CREATE INDEX IF NOT EXISTS idx_penjualan_detail_local_id ON penjualan_detail(local_id);

CREATE TABLE IF NOT EXISTS penjualan_draft (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  kode_draft TEXT NOT NULL,
  nama_pelanggan TEXT,
  cart_json TEXT NOT NULL,
  total REAL NOT NULL DEFAULT 0.0,
  catatan TEXT,
  user_id INTEGER NOT NULL,
  status TEXT NOT NULL DEFAULT 'pending' CHECK(status IN ('pending','selesai')),
  created_at TEXT,
  updated_at TEXT,
  FOREIGN KEY (user_id) REFERENCES users(id) ON DELETE CASCADE
);

-- Stock movements (quantities in base units) ---------------------------------

CREATE TABLE IF NOT EXISTS stok_masuk (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  id_produk INTEGER NOT NULL,
  id_satuan INTEGER,
  qty INTEGER NOT NULL,
  sumber TEXT,
  no_referensi TEXT,
  tanggal TEXT NOT NULL, -- YYYY-MM-DD
  created_at TEXT,
  updated_at TEXT
);
CREATE INDEX IF NOT EXISTS idx_stok_masuk_produk ON stok_masuk(id_produk);

CREATE TABLE IF NOT EXISTS stok_keluar (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  id_produk INTEGER NOT NULL,
  id_satuan INTEGER,
  qty INTEGER NOT NULL,
  sumber TEXT,
  no_referensi TEXT,
  tanggal TEXT NOT NULL, -- YYYY-MM-DD
  created_at TEXT,
  updated_at TEXT
);
CREATE INDEX IF NOT EXISTS idx_stok_keluar_produk ON stok_keluar(id_produk);

-- Purchasing and expenses ----------------------------------------------------

CREATE TABLE IF NOT EXISTS pembelian (
  id_pembelian INTEGER PRIMARY KEY AUTOINCREMENT,
  id_supplier INTEGER NOT NULL,
  total_item INTEGER NOT NULL,
  total_harga INTEGER NOT NULL,
  no_faktur TEXT NOT NULL,
  diskon INTEGER NOT NULL DEFAULT 0,
  bayar INTEGER NOT NULL DEFAULT 0,
  created_at TEXT DEFAULT (datetime('now')),
  updated_at TEXT DEFAULT (datetime('now')),
  synced_at TEXT DEFAULT NULL,
  device_id TEXT DEFAULT NULL,
  is_synced INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_pembelian_sync ON pembelian(is_synced, synced_at);

CREATE TABLE IF NOT EXISTS pembelian_detail (
  id_pembelian_detail INTEGER PRIMARY KEY AUTOINCREMENT,
  id_pembelian INTEGER NOT NULL,
  id_produk INTEGER NOT NULL,
  nama_produk_copy TEXT DEFAULT NULL,
  nama_satuan_copy TEXT DEFAULT NULL,
  konversi_copy REAL NOT NULL,
  harga_copy REAL NOT NULL,
  harga_jual_copy INTEGER NOT NULL DEFAULT 0,
  id_satuan INTEGER NOT NULL,
  harga_beli INTEGER NOT NULL,
  jumlah INTEGER NOT NULL,
  subtotal INTEGER NOT NULL,
  created_at TEXT DEFAULT (datetime('now')),
  updated_at TEXT DEFAULT (datetime('now')),
  synced_at TEXT DEFAULT NULL,
  device_id TEXT DEFAULT NULL,
  is_synced INTEGER NOT NULL DEFAULT 0,
  FOREIGN KEY (id_pembelian) REFERENCES pembelian(id_pembelian) ON DELETE CASCADE
);
CREATE INDEX IF NOT EXISTS idx_pembelian_detail_sync ON pembelian_detail(is_synced, synced_at);

CREATE TABLE IF NOT EXISTS pengeluaran (
  id_pengeluaran INTEGER PRIMARY KEY AUTOINCREMENT,
  deskripsi TEXT NOT NULL,
  nominal INTEGER NOT NULL,
  created_at TEXT DEFAULT (datetime('now')),
  updated_at TEXT DEFAULT (datetime('now'))
);

-- Loyalty points -------------------------------------------------------------

CREATE TABLE IF NOT EXISTS point_setting (
  id INTEGER PRIMARY KEY,
  is_active INTEGER NOT NULL DEFAULT 1,
  nominal_per_point INTEGER NOT NULL DEFAULT 10000,
  allow_diskon INTEGER NOT NULL DEFAULT 1,
  nilai_per_point INTEGER NOT NULL DEFAULT 100,
  min_redeem_diskon INTEGER NOT NULL DEFAULT 10,
  allow_hadiah INTEGER NOT NULL DEFAULT 1,
  min_redeem_hadiah INTEGER NOT NULL DEFAULT 50,
  expired_hari INTEGER NOT NULL DEFAULT 365,
  point_saat_diskon INTEGER NOT NULL DEFAULT 1,
  created_at TEXT DEFAULT (datetime('now')),
  updated_at TEXT DEFAULT (datetime('now'))
);
-- The one settings row; an existing row 1 keeps its values.
INSERT OR IGNORE INTO point_setting (
  id, is_active, nominal_per_point, allow_diskon, nilai_per_point, min_redeem_diskon,
  allow_hadiah, min_redeem_hadiah, expired_hari, point_saat_diskon
) VALUES (1, 1, 10000, 1, 100, 10, 1, 50, 365, 1);

CREATE TABLE IF NOT EXISTS point_hadiah (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  nama_hadiah TEXT NOT NULL,
  deskripsi TEXT,
  foto TEXT,
  harga_point INTEGER NOT NULL,
  stok INTEGER NOT NULL DEFAULT 0,
  is_active INTEGER NOT NULL DEFAULT 1,
  created_at TEXT DEFAULT (datetime('now')),
  updated_at TEXT DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS point_log (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  id_member INTEGER NOT NULL,
  id_penjualan TEXT,
  tipe TEXT NOT NULL CHECK(tipe IN ('kredit','debit')),
  jumlah_point INTEGER NOT NULL,
  saldo_sebelum INTEGER NOT NULL DEFAULT 0,
  saldo_sesudah INTEGER NOT NULL DEFAULT 0,
  keterangan TEXT,
  jenis_redeem TEXT CHECK(jenis_redeem IN ('diskon','hadiah') OR jenis_redeem IS NULL),
  id_hadiah INTEGER,
  expired_at TEXT,
  created_at TEXT DEFAULT (datetime('now')),
  updated_at TEXT DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_point_log_member_tipe ON point_log(id_member, tipe);
CREATE INDEX IF NOT EXISTS idx_point_log_expired ON point_log(id_member, expired_at);

-- Promotions -----------------------------------------------------------------

CREATE TABLE IF NOT EXISTS promos (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  kode TEXT NOT NULL UNIQUE,
  nama TEXT NOT NULL,
  tipe TEXT NOT NULL DEFAULT 'buy_get' CHECK (tipe IN ('buy_get','diskon')),
  prioritas INTEGER NOT NULL DEFAULT 1,
  start_at TEXT DEFAULT NULL,
  end_at TEXT DEFAULT NULL,
  is_active INTEGER NOT NULL DEFAULT 1,
  created_at TEXT DEFAULT (datetime('now')),
  updated_at TEXT DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS promo_rules (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  promo_id INTEGER NOT NULL,
  id_produk INTEGER NOT NULL,
  id_satuan INTEGER NOT NULL,
  beli_qty INTEGER NOT NULL,
  created_at TEXT DEFAULT (datetime('now')),
  updated_at TEXT DEFAULT (datetime('now')),
  tipe_diskon TEXT NOT NULL DEFAULT 'none' CHECK (tipe_diskon IN ('none','persen','nominal')),
  diskon_value REAL DEFAULT NULL,
  FOREIGN KEY (promo_id) REFERENCES promos(id) ON DELETE CASCADE
);
CREATE INDEX IF NOT EXISTS idx_promo_rules_promo_id ON promo_rules(promo_id);
CREATE INDEX IF NOT EXISTS idx_promo_rules_id_produk ON promo_rules(id_produk);
CREATE INDEX IF NOT EXISTS idx_promo_rules_id_satuan ON promo_rules(id_satuan);

CREATE TABLE IF NOT EXISTS promo_bonuses (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  promo_rule_id INTEGER NOT NULL,
  id_produk INTEGER NOT NULL,
  id_satuan INTEGER NOT NULL,
  bonus_qty INTEGER NOT NULL,
  harga_tebus REAL DEFAULT NULL,
  is_multiple INTEGER NOT NULL DEFAULT 1,
  created_at TEXT DEFAULT (datetime('now')),
  updated_at TEXT DEFAULT (datetime('now')),
  FOREIGN KEY (promo_rule_id) REFERENCES promo_rules(id) ON DELETE CASCADE
);
CREATE INDEX IF NOT EXISTS idx_promo_bonuses_rule_id ON promo_bonuses(promo_rule_id);
CREATE INDEX IF NOT EXISTS idx_promo_bonuses_id_produk ON promo_bonuses(id_produk);
CREATE INDEX IF NOT EXISTS idx_promo_bonuses_id_satuan ON promo_bonuses(id_satuan);
