#pragma once
// A product's stock: one whole number in its base unit, data_produk.stok_dasar.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/command.h"
#include "app/json.h"
#include "db/database.h"

namespace orven::db {

// The stored stock (NULL read as 0), or nullopt when the product row does not
// exist. Throws DbError.
std::optional<std::int64_t> read_base_stock(Db& db, std::int64_t id_produk);

// Adds delta (negative to lower) to the stock and renews updated_at; a missing
// product changes nothing. Throws DbError.
void add_base_stock(Db& db, std::int64_t id_produk, std::int64_t delta);

// A product whose stored stock differs from its stock-in minus its stock-out.
struct KonsistensiStokRow {
  std::int64_t id_produk = 0;
  std::string kode_produk;
  std::string nama_produk;
  std::int64_t stok_dasar = 0;
  std::int64_t total_masuk = 0;
  std::int64_t total_keluar = 0;
  std::int64_t selisih = 0;  // stok_dasar - (total_masuk - total_keluar), never 0
};

Json to_json(const KonsistensiStokRow& row);

// Every product, active or not, whose movement rows do not add up to its
// stored stock, by name. Throws DbError.
std::vector<KonsistensiStokRow> check_stock_consistency(Db& db);

// db_cek_konsistensi_stok.
std::span<const CommandRow> stok_commands();

}  // namespace orven::db
