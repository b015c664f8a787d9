#pragma once
// The stock writers of purchasing, the cashier and returns, reduced to their
// rows and engine calls in the writer order, so the engine can be driven the
// way those postings will drive it. Each runs inside the caller's transaction.

#include <cstdint>
#include <string>
#include <vector>

#include "db/store/database.h"

namespace orven::test {

struct SaleLine {
  std::int64_t id_produk = 0;
  std::int64_t id_satuan = 1;
  std::int64_t jumlah = 0;
  std::int64_t konversi = 1;
  std::int64_t harga_beli_copy = 0;
  bool is_bonus = false;
};

struct PurchaseLine {
  std::int64_t id_produk = 0;
  std::int64_t id_satuan = 1;
  std::int64_t jumlah = 0;
  std::int64_t konversi = 1;
  std::int64_t harga_beli = 0;
};

struct ReturnLine {
  std::int64_t id_produk = 0;
  std::int64_t id_satuan = 1;
  std::int64_t jumlah = 0;
  std::int64_t konversi = 1;
  std::int64_t harga_beli_copy = 0;
};

// Answers the ids of the inserted sale lines. Checks no stock: tests decide.
std::vector<std::int64_t> post_sale(db::Db& db, const std::string& id_penjualan, const std::vector<SaleLine>& lines);
void void_sale(db::Db& db, const std::string& id_penjualan);
// Answers id_pembelian.
std::int64_t post_purchase(db::Db& db, const std::string& no_faktur, const std::vector<PurchaseLine>& lines);
void void_purchase(db::Db& db, std::int64_t id_pembelian);
// Answers id_retur.
std::int64_t post_return(db::Db& db, const std::string& no_retur, const std::string& id_penjualan,
                         const std::vector<ReturnLine>& lines);
void cancel_return(db::Db& db, std::int64_t id_retur);
// A manual adjustment by delta base units (either sign).
void adjust_stock(db::Db& db, std::int64_t id_produk, std::int64_t delta, const std::string& reason);
// Product creation's opening stock: the stock, its "stok_awal" row and first layer.
void open_stock(db::Db& db, std::int64_t id_produk, std::int64_t qty);

}  // namespace orven::test
