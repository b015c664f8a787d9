#pragma once
// The price history: recorded changes of product units' buying and selling
// prices, newest first, one page at a time.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/command.h"
#include "base/json.h"
#include "base/result.h"
#include "db/store/database.h"

namespace orven::db {

struct RiwayatHargaFilter {
  std::string date_start;  // year-month-day
  std::string date_end;
  std::optional<std::string> search;  // product name or code
  std::optional<std::string> tipe;    // "beli", "jual", else both
  std::optional<std::int64_t> id_produk;
  std::int64_t page = 1;
  std::int64_t limit = 25;  // clamped to 1..200
};

struct RiwayatHargaRow {
  std::string tipe;  // "beli" or "jual"
  std::string created_at;
  std::string kode_produk;  // "-" for a deleted product
  std::string nama_produk;  // "Produk dihapus" for a deleted product
  std::string nama_satuan;  // "-" for a deleted unit
  std::int64_t harga_lama = 0;
  std::int64_t harga_baru = 0;
  std::optional<std::string> sumber;
  std::optional<std::string> no_referensi;  // buying-price rows only
  std::optional<std::string> nama_user;
};

struct RiwayatHargaPage {
  std::vector<RiwayatHargaRow> data;
  std::int64_t total = 0;
};

Json to_json(const RiwayatHargaPage& page);

// One page of the price changes that pass the filter, for an active Admin.
Result<RiwayatHargaPage> riwayat_harga(Db& db, std::int64_t actor_id, const RiwayatHargaFilter& filter);

// db_riwayat_harga.
std::span<const CommandRow> riwayat_harga_commands();

}  // namespace orven::db
