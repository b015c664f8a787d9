#pragma once
// A shop with journal lines of every kind, for the accounting statements'
// tests, and the switch between the two cost methods.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <optional>

#include "db/fifo.h"
#include "db/store/database.h"
#include "test_support/report_fixture.h"

namespace orven::db {

// Records of every kind beside the report fixture's: credit sales paid in
// part and their payments, a voided sale, a sale whose lines cost nothing, a
// line without a buying-price copy or FIFO cost, purchases on credit and
// their payments, expenses (one voided, one dated by its creation), opening
// stock and adjustments both ways, with times at the edges of their days.
inline void seed_every_kind(Db& db) {
  using Opt = std::optional<std::int64_t>;
  const char* stamps[] = {"2025-02-28",          "2025-02-28T23:59:59", "2025-02-28 23:59:59.999",
                          "2025-03-01 00:00:00", "2025-01-31",          "2025-02-19 10:00:00",
                          "2025-02-1",           "2025-02-1:00",        "2024-12-31 23:59:59"};
  int n = 0;
  for (const char* stamp : stamps) {
    ++n;
    std::string id = fmt::format("EK-{}", n);
    test::insert_sale(db, {id, stamp, 1, 2, 1000 * n, n == 4 ? "void" : "selesai"});
    db.query("UPDATE penjualan SET kredit = ?2, bayar = ?3 WHERE id_penjualan = ?1")
        .bind_all(id, n % 2, n % 2 ? 100 * n : 1000 * n)
        .run();
    // Sale 3 costs nothing; sale 5 has a line with neither copy nor FIFO cost.
    db.query(
          "INSERT INTO penjualan_detail (id_penjualan, id_produk, id_satuan, harga_jual, jumlah, subtotal, "
          "konversi_copy, harga_beli_copy, hpp_fifo, is_bonus) VALUES (?1, 1, ?4, ?2, ?5, ?2, 1, ?3, ?6, 0)")
        .bind_all(id, 1000 * n,
                  n == 3   ? Opt{0}
                  : n == 5 ? Opt{}
                           : Opt{300 * n},
                  n % 2 ? 1 : 2, n,
                  n == 3  ? Opt{0}
                  : n % 3 ? Opt{}
                          : Opt{250 * n})
        .run();
    db.query(
          "INSERT INTO retur_penjualan (no_retur, id_penjualan, total_refund, total_hpp, total_hpp_fifo, id_user, "
          "status, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, 1, ?6, ?7, ?7)")
        .bind_all(fmt::format("RTR-EK-{}", n), id, 100 * n, 30 * n, n % 2 ? Opt{} : Opt{20 * n},
                  n == 6 ? "batal" : "selesai", stamp)
        .run();
    for (const char* sumber : {"stok_awal", "penyesuaian", "opname"}) {
      db.query(
            "INSERT INTO stok_masuk (id_produk, id_satuan, qty, sumber, no_referensi, tanggal, created_at) "
            "VALUES (1, 1, ?1, ?2, ?3, ?4, ?4)")
          .bind_all(n, sumber, fmt::format("SM-EK-{}", n), stamp)
          .run();
    }
    db.query(
          "INSERT INTO stok_keluar (id_produk, id_satuan, qty, sumber, no_referensi, tanggal, created_at) "
          "VALUES (1, 1, ?1, ?2, ?3, ?4, ?4)")
        .bind_all(n, n % 2 ? "opname" : "penyesuaian", fmt::format("SK-EK-{}", n), stamp)
        .run();
    db.query(
          "INSERT INTO pembayaran_kredit (jenis, id_ref, jumlah, tanggal, id_user, status, created_at) "
          "VALUES (?1, ?2, ?3, ?4, 1, ?5, ?4)")
        .bind_all(n % 2 ? "piutang" : "hutang", id, 10 * n, stamp, n == 7 ? "batal" : "aktif")
        .run();
    db.query(
          "INSERT INTO pembelian (id_supplier, total_item, total_harga, no_faktur, diskon, bayar, created_at, "
          "updated_at, status) VALUES (1, 1, ?1, ?2, ?3, ?4, ?5, ?5, ?6)")
        .bind_all(2000 * n, fmt::format("FK-EK-{}", n), 10 * n, n % 2 ? 500 * n : 3000 * n, stamp,
                  n == 8 ? "void" : "selesai")
        .run();
    db.query(
          "INSERT INTO pengeluaran (deskripsi, nominal, created_at, updated_at, tanggal, kategori, status) "
          "VALUES (?1, ?2, ?3, ?3, ?4, ?5, ?6)")
        .bind_all(fmt::format("Biaya EK-{}", n), 50 * n, stamp, n % 3 ? stamp : "", n % 2 ? "Gaji" : "Lain",
                  n == 2 ? "batal" : "aktif")
        .run();
  }
}

inline void use_cost_method(Db& db, bool fifo) {
  db.exec(
      fmt::format("UPDATE sync_metadata SET value = '{}' WHERE key = 'cfg.metode_hpp'", fifo ? "fifo" : "snapshot"));
  ASSERT_EQ(is_fifo_active(db), fifo);
}

}  // namespace orven::db
