#pragma once
// A product's stock: one whole number in its base unit, data_produk.stok_dasar.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/command.h"
#include "base/json.h"
#include "base/result.h"
#include "db/store/database.h"

namespace orven::db {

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

// ---- Stock list and minimum -------------------------------------------------------

inline constexpr std::string_view kStokMinimumKey = "cfg.stok_minimum";
inline constexpr std::int64_t kStokMinimumMax = 1'000'000'000;

struct StokRow {
  std::int64_t id_produk = 0;
  std::string kode_produk;
  std::string nama_produk;
  std::optional<std::string> nama_kategori;
  std::int64_t stok_dasar = 0;
  std::string nama_satuan_dasar;  // "-" without a unit
};
Json to_json(const StokRow& row);

struct StokPage {
  std::vector<StokRow> data;
  std::int64_t total = 0;
};
Json to_json(const StokPage& page);

struct StokListRequest {
  std::string search;
  std::optional<std::int64_t> id_kategori;
  std::int64_t page = 1;
  std::int64_t limit = 50;
};

struct StokMenipisRow {
  std::int64_t id_produk = 0;
  std::string kode_produk;
  std::string nama_produk;
  std::int64_t stok_dasar = 0;
  std::string nama_satuan_dasar;
};

struct StokMenipisResult {
  std::int64_t minimum = 0;  // 0: no minimum in force
  std::int64_t total = 0;
  std::vector<StokMenipisRow> items;
};
Json to_json(const StokMenipisResult& result);

// The active products matching the search and category, by name without case
// and then id, with their base unit.
Result<StokPage> get_stock_list(Db& db, std::int64_t actor_id, const StokListRequest& request);
// The stored minimum, when it reads as a whole number above 0.
std::optional<std::int64_t> read_stock_minimum(Db& db);
// The active products at or below the minimum, lowest stock first.
Result<StokMenipisResult> get_low_stock(Db& db, std::int64_t actor_id, std::int64_t limit);
// Stores 0..1,000,000,000 as the minimum and writes the audit row.
Status set_stock_minimum(Db& db, std::int64_t actor_id, std::int64_t nilai);

// ---- Stock count ----------------------------------------------------------------------

inline constexpr std::size_t kOpnameMaxItems = 5000;
inline constexpr std::int64_t kStokFisikMax = 1'000'000'000;

struct OpnameItem {
  std::int64_t id_produk = 0;
  std::int64_t stok_fisik = 0;
};

struct OpnameRow {
  std::int64_t id_produk = 0;
  std::string kode_produk;
  std::string nama_produk;
  std::int64_t stok_sistem = 0;
  std::int64_t stok_fisik = 0;
  std::int64_t selisih = 0;
};

struct OpnameResult {
  std::string no_referensi;
  std::string tanggal;
  std::optional<std::string> catatan;
  std::vector<OpnameRow> rows;
  std::uint64_t tidak_berubah = 0;
};
Json to_json(const OpnameResult& result);

// Posts a count in one transaction that takes the write lock before it reads
// the reference, so two counts never share an "OPN-" number. Any refusal
// leaves nothing behind.
Result<OpnameResult> post_stock_count(Db& db, std::int64_t actor_id, const std::vector<OpnameItem>& items,
                                      const std::optional<std::string>& catatan);

// ---- Stock card -------------------------------------------------------------------------

struct KartuStokRow {
  std::string tanggal;
  std::string sumber;  // "" for a NULL source
  std::optional<std::string> no_referensi;
  std::int64_t masuk = 0;
  std::int64_t keluar = 0;
  std::int64_t saldo = 0;
};

struct KartuStok {
  std::string nama_produk;
  std::string kode_produk;
  std::string nama_satuan_dasar;
  std::int64_t saldo_awal = 0;
  std::vector<KartuStokRow> rows;
  std::int64_t saldo_akhir = 0;
  std::int64_t stok_sekarang = 0;
};
Json to_json(const KartuStok& card);

// The product's movements between two dates (compared with the first ten
// characters of tanggal) with the opening, running and closing balances.
Result<KartuStok> load_stock_card(Db& db, std::int64_t actor_id, std::int64_t id_produk, std::string_view date_start,
                                  std::string_view date_end);

// ---- Manual stock adjustment ----

struct AdjustStokInput {
  std::int64_t id_produk = 0;
  std::string mode;  // "tambah", "kurang" or "set"
  std::int64_t id_satuan = 0;
  std::int64_t qty = 0;
  std::string alasan;
};

// Posts the adjustment (stock, one "penyesuaian" movement, layer sync, audit)
// in one transaction that takes the write lock before the stock is read;
// answers the new stock in base units.
Result<std::int64_t> adjust_product_stock(Db& db, std::int64_t actor_id, const AdjustStokInput& input);

// db_cek_konsistensi_stok, db_get_stok_list, db_get_stok_menipis,
// db_set_stok_minimum, db_stok_opname, db_kartu_stok, db_adjust_stok.
std::span<const CommandRow> stok_commands();

}  // namespace orven::db
