#pragma once
// A long stock history of a busy shop, written by SQLite itself so that
// hundreds of thousands of movements take a second: purchases and sales with
// their lines and movement rows, one movement a minute per product.

#include <cstdint>
#include <string>

#include "db/store/database.h"

namespace orven::test {

// products × rounds movements on products 1..products (each with one unit of 1
// and a buying price): on even rounds one purchase invoice "F<round>" with a
// line and a receipt for every product, on odd rounds one sale of its own,
// "S<round>-<product>", with one line and its stock-out, per product. Runs in
// the caller's transaction.
inline void write_stock_history(db::Db& db, std::int64_t products, std::int64_t rounds) {
  db.exec("CREATE TEMP TABLE IF NOT EXISTS history_seq (n INTEGER PRIMARY KEY); DELETE FROM history_seq;");
  db.query(
        "INSERT INTO history_seq WITH RECURSIVE s(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM s WHERE n + 1 < ?1) "
        "SELECT n FROM s")
      .bind_all(products > rounds ? products : rounds)
      .run();
  db.exec("INSERT OR IGNORE INTO data_satuan (id_satuan, nama_satuan) VALUES (1, 'PCS')");
  db.query(
        "INSERT INTO data_produk (id_produk, kode_produk, nama_produk, stok_dasar) "
        "SELECT n + 1, 'P' || (n + 1), 'Produk ' || (n + 1), 0 FROM history_seq WHERE n < ?1")
      .bind_all(products)
      .run();
  db.query(
        "INSERT INTO data_produk_satuan (id_produk, id_satuan, harga_beli, konversi) "
        "SELECT n + 1, 1, 1000 + n * 37 % 9000, 1 FROM history_seq WHERE n < ?1")
      .bind_all(products)
      .run();
  constexpr const char* kRounds = "FROM history_seq r JOIN data_produk p WHERE r.n < ?1 AND r.n % 2 = ";
  db.query(
        "INSERT INTO pembelian (id_pembelian, id_supplier, total_item, total_harga, no_faktur) "
        "SELECT n + 1, 1, 0, 0, 'F' || n FROM history_seq WHERE n < ?1 AND n % 2 = 0")
      .bind_all(rounds)
      .run();
  db.query_uncached(std::string("INSERT INTO pembelian_detail (id_pembelian, id_produk, konversi_copy, harga_copy, "
                                "id_satuan, harga_beli, jumlah, subtotal) SELECT r.n + 1, p.id_produk, 1, 0, 1, "
                                "1000 + (r.n * 7 + p.id_produk) % 900, 1 + (r.n + p.id_produk) % 20, 0 ") +
                    kRounds + "0")
      .bind_all(rounds)
      .run();
  db.query_uncached(std::string("INSERT INTO stok_masuk (id_produk, id_satuan, qty, sumber, no_referensi, tanggal) "
                                "SELECT p.id_produk, 1, 1 + (r.n + p.id_produk) % 20, 'pembelian', 'F' || r.n, "
                                "datetime('2024-01-01', '+' || r.n || ' minutes') ") +
                    kRounds + "0")
      .bind_all(rounds)
      .run();
  db.query_uncached(std::string("INSERT INTO penjualan (id_penjualan, total_item, total_harga) "
                                "SELECT 'S' || r.n || '-' || p.id_produk, 1, 0 ") +
                    kRounds + "1")
      .bind_all(rounds)
      .run();
  db.query_uncached(std::string("INSERT INTO penjualan_detail (id_penjualan, id_produk, id_satuan, harga_jual, "
                                "jumlah, subtotal) SELECT 'S' || r.n || '-' || p.id_produk, p.id_produk, 1, 0, "
                                "1 + (r.n * 3 + p.id_produk) % 20, 0 ") +
                    kRounds + "1")
      .bind_all(rounds)
      .run();
  db.query_uncached(std::string("INSERT INTO stok_keluar (id_produk, id_satuan, qty, sumber, no_referensi, tanggal) "
                                "SELECT p.id_produk, 1, 1 + (r.n * 3 + p.id_produk) % 20, 'penjualan', "
                                "'S' || r.n || '-' || p.id_produk, datetime('2024-01-01', '+' || r.n || ' minutes') ") +
                    kRounds + "1")
      .bind_all(rounds)
      .run();
}

}  // namespace orven::test
