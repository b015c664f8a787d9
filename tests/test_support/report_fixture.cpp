/*
 * Fills a database with fixed shop rows by plain SQL instead of posting them, so costs, dates and
 * states are exactly the literals written here. Sale headers go in through insert_sale, and the
 * details, return and payments that name them follow in one script. seed_report_program does the
 * same on the file in a data folder, then issues tickets for two of the users. The tables must
 * already exist, as the seeding only writes rows.
 */
#include "test_support/report_fixture.h"
#include "test_support/own_path.h"

#include "app/actor_ticket.h"

namespace orven::test {

// An id_member of 0 is stored as NULL, and ?9 is used twice, so updated_at starts equal to
// created_at. A row that needs a later edit date has to be updated afterwards.
void insert_sale(db::Db& db, const SaleRow& s) {
  db.query(
        "INSERT INTO penjualan (id_penjualan, id_member, total_item, total_harga, diskon, potongan_point, id_user, "
        "status, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?9)")
      .bind_all(s.id, s.id_member ? std::optional(s.id_member) : std::nullopt, s.total_item, s.total_harga, s.diskon,
                s.potongan_point, s.id_user, s.status, s.created_at)
      .run();
}

void seed_report_fixture(db::Db& db) {
  // The upsert puts fifo in place even when a cost method is already stored, and OR IGNORE lets an
  // existing unit 1 keep its name.
  db.exec(R"SQL(
INSERT INTO users (id, name, email, password, level, is_active) VALUES
  (1, 'Admin', 'admin@toko.test', 'x', 1, 1),
  (2, 'Kasir', 'kasir@toko.test', 'x', 2, 1),
  (3, 'Lama', 'lama@toko.test', 'x', 1, 0);
INSERT INTO kategori (id_kategori, nama_kategori) VALUES (1, 'Minuman');
INSERT OR IGNORE INTO data_satuan (id_satuan, nama_satuan) VALUES (1, 'PCS');
INSERT INTO data_satuan (id_satuan, nama_satuan) VALUES (2, 'DUS');
INSERT INTO data_produk (id_produk, id_kategori, kode_produk, nama_produk, stok_dasar) VALUES (1, 1, 'P1', 'Kopi', 10);
INSERT INTO data_produk_satuan (id_produk, id_satuan, konversi, harga_beli, harga_jual) VALUES
  (1, 1, 1, 3000, 5000), (1, 2, 12, 36000, 55000);
INSERT INTO sync_metadata (key, value) VALUES ('cfg.metode_hpp', 'fifo')
  ON CONFLICT(key) DO UPDATE SET value = excluded.value;
)SQL");
  // The 9500 is the line subtotal of 10000 less 500 points.
  insert_sale(db, {"INV-20250203-0001", "2025-02-03 10:00:00", 1, 2, 9500, "selesai", 500});
  insert_sale(db, {"INV-20250210-0001", "2025-02-10 09:00:00", 1, 1, 5000, "void"});
  insert_sale(db, {"INV-20250303-0001", "2025-03-03 09:00:00", 2, 2, 42000});
  // Runs after the headers because the UPDATE needs S3's row. S3's DUS line keeps konversi 10
  // while the unit now says 12, so its cost of 25000 is 2500 a base unit, and a reader using the
  // live factor would count 12 units. The hutang payment of 380 is what purchase 7 leaves open:
  // 500 less 20 less 100.
  db.exec(R"SQL(
UPDATE penjualan SET updated_at = '2025-03-20 08:00:00' WHERE id_penjualan = 'INV-20250303-0001';
INSERT INTO penjualan_detail (id_penjualan, id_produk, id_satuan, harga_jual, jumlah, subtotal, konversi_copy,
                              harga_beli_copy, hpp_fifo, is_bonus) VALUES
  ('INV-20250203-0001', 1, 1, 5000, 2, 10000, 1, 3000, 5000, 0),
  ('INV-20250210-0001', 1, 1, 5000, 1, 5000, 1, 3000, 3000, 0),
  ('INV-20250303-0001', 1, 2, 42000, 1, 42000, 10, NULL, 25000, 0),
  ('INV-20250303-0001', 1, 1, 0, 1, 0, 1, 3000, 2500, 1);
INSERT INTO retur_penjualan (id_retur, no_retur, id_penjualan, total_refund, total_hpp, total_hpp_fifo, id_user,
                             status, created_at, updated_at) VALUES
  (1, 'RTR-20250215-0001', 'INV-20250203-0001', 5000, 3000, 3000, 1, 'selesai', '2025-02-15 11:00:00',
   '2025-02-15 11:00:00');
INSERT INTO retur_penjualan_detail (id_retur, id_produk, id_satuan, jumlah, harga_jual, subtotal, konversi_copy,
                                    harga_beli_copy, hpp_fifo) VALUES (1, 1, 1, 1, 5000, 5000, 1, 3000, 3000);
INSERT INTO pengeluaran (id_pengeluaran, deskripsi, nominal, tanggal, kategori, id_user, status, created_at,
                         updated_at) VALUES
  (1, 'Sewa kios Februari', 1000, '2025-02-20', ' Sewa ', 1, 'aktif', '2025-02-20 09:00:00', '2025-02-20 09:00:00');
INSERT INTO stok_keluar (id_produk, id_satuan, qty, sumber, no_referensi, tanggal, created_at, updated_at) VALUES
  (1, 1, 3, 'opname', 'OPN-20250221-0001', '2025-02-21 08:00:00', '2025-02-21 08:00:00', '2025-02-21 08:00:00');
INSERT INTO supplier (id_supplier, nama) VALUES (1, 'Pemasok');
INSERT INTO pembelian (id_pembelian, id_supplier, total_item, total_harga, no_faktur, diskon, bayar, created_at,
                       updated_at) VALUES
  (7, 1, 1, 500, 'PBL/20250205/0001', 20, 100, '2025-02-05 12:00:00', '2025-02-05 12:00:00');
INSERT INTO pembayaran_kredit (jenis, id_ref, jumlah, tanggal, id_user, status, batal_reason, batal_at, batal_by,
                               created_at, updated_at) VALUES
  ('hutang', '7', 380, '2025-02-06', 1, 'aktif', NULL, NULL, NULL, '2025-02-06 10:00:00', '2025-02-06 10:00:00'),
  ('piutang', 'INV-20250203-0001', 999, '2025-02-04', 1, 'batal', 'Salah input', '2025-02-04 11:00:00', 1,
   '2025-02-04 10:00:00', '2025-02-04 11:00:00');
)SQL");
}

ReportTickets seed_report_program(const std::filesystem::path& data_dir) {
  db::Db db = db::Db::open(test::own_path(data_dir / "pos.db"));
  seed_report_fixture(db);
  // Issued after the seeding, when users 1 and 2 are in the database that issue is given.
  app::ActorTickets tickets = app::ActorTickets::load_or_create(test::own_path(data_dir));
  return {tickets.issue(db, kReportAdmin), tickets.issue(db, kReportKasir)};
}

}  // namespace orven::test
