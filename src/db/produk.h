#pragma once
// Products: their records, validation and the one namespace of codes and
// barcodes, create, update with the price-change audit, detail, activation,
// deletion and photos.
//
// Every operation runs on the caller's connection and never opens one. The
// create and update write inside a savepoint, so they work alone and inside
// the CSV import's transaction; every refusal comes before any write. The
// operations answer a value or one message, a database failure included
// (SQLite's text). The lookups find_code_owner, generate_product_code,
// load_unit_name and count_unit_usage throw DbError instead, which their caller
// passes on.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/command.h"
#include "base/json.h"
#include "base/result.h"
#include "db/master_data.h"
#include "db/store/database.h"
#include "db/store/road_bounds.h"

namespace orven::db {

class OwnFiles;

// ---- Input records ----

struct ProdukSatuanInput {
  std::optional<std::int64_t> id;  // an existing unit row of this product (update only)
  std::int64_t id_satuan = 0;
  std::optional<std::string> kode_produk;  // the unit's barcode
  std::int64_t harga_beli = 0;
  std::int64_t harga_jual = 0;
  std::int64_t konversi = 0;
  std::optional<double> diskon;
};

struct ProdukInput {
  std::string kode_produk;
  std::string nama_produk;
  std::int64_t id_kategori = 0;
  std::optional<std::string> merk;
  std::optional<bool> is_active;
  std::vector<ProdukSatuanInput> satuan;
  std::optional<std::int64_t> stok_awal;  // create only
  std::optional<std::int64_t> stok_awal_id_satuan;
};

// ---- Validation and the code namespace ----

inline constexpr std::size_t kMaxUnitsPerProduct = 10;
inline constexpr std::int64_t kMaxKonversi = 1'000'000;

struct NormalizedUnit {
  std::optional<std::int64_t> id;
  std::optional<std::string> kode_produk;
  std::int64_t id_satuan = 0;
  std::int64_t harga_beli = 0;
  std::int64_t harga_jual = 0;
  std::int64_t konversi = 1;
  double diskon = 0;  // two decimals
};

struct NormalizedProduct {
  std::string kode_produk;
  std::string nama_produk;
  std::optional<std::string> merk;
  std::int64_t id_kategori = 0;
  std::vector<NormalizedUnit> satuan;
  std::optional<bool> is_active;
};

// Whether a trimmed code already belongs to the product being saved; such a
// code is kept in whatever form it has.
using OwnedCodeTest = std::function<bool(std::string_view)>;

// The normalised product, or the first message of the checks in their order.
// `stored_without_units`: the product edited is stored with no units (as a
// file without its unit table brings it), which it may keep.
Result<NormalizedProduct> validate_product_input(Db& db, const ProdukInput& input, const OwnedCodeTest& owned,
                                                 bool stored_without_units);

// Refuses a product code or barcode that another product than exclude_id
// holds: "Kode/barcode "x" sudah dipakai produk "y"".
Status check_product_codes_free(Db& db, std::int64_t exclude_id, const NormalizedProduct& product);

// The trimmed code when it has at most 50 characters of A-Z, a-z, 0-9, "-",
// "_", "." and "/"; otherwise the label's length or character message.
Result<std::string> check_code_format(std::string_view text, std::string_view label);

// The unit of measure's name; none when no unit has the id.
std::optional<std::string> load_unit_name(Db& db, std::int64_t id_satuan);

// Puts every product stored without a category into 'Umum', made when no
// category of that name (letter case aside) is stored, and answers how many
// it put there: a file brought in may hold such products (the online
// edition's do), and every road that brings one in places them so before the
// readers, who read a product's category as a number, see it. Throws DbError.
std::int64_t place_products_without_category(Db& db);

// "Kode produk sudah dipakai produk lain" for a uniqueness failure on the
// product code, else the error's own text.
std::string map_product_write_error(const DbError& error);

// The name of a product other than exclude_id that holds the code as product
// code or unit barcode (ASCII case ignored); product codes first.
std::optional<std::string> find_code_owner(Db& db, std::string_view code, std::int64_t exclude_id);

// "PRD-" and the number, zero-filled to at least six digits.
std::string format_product_code(std::uint64_t number);

// The next "PRD-" code that no product holds as code or barcode; reserves nothing.
Result<std::string> generate_product_code(Db& db);

// ---- Create and update ----

// Validates, writes the product, its units, the price audits of nonzero
// prices, the opening stock with its movement and first layer, and the audit
// row, all in one savepoint; answers the new id.
Result<std::int64_t> create_product(Db& db, std::int64_t actor_id, const ProdukInput& input);

// One audit_harga_beli row when the buying price changed and one
// audit_harga_jual row when the selling price changed, source 'master'.
Status write_price_audit(Db& db, std::int64_t id_produk, std::int64_t id_satuan, std::int64_t old_beli,
                         std::int64_t new_beli, std::int64_t old_jual, std::int64_t new_jual, std::int64_t actor_id,
                         std::string_view kode_produk);

// Validates and writes the whole product with its units matched by row id,
// refusing to remove, replace or re-convert units that documents use. Stock,
// movements and layers are never touched.
Status update_product(Db& db, std::int64_t actor_id, std::int64_t id_produk, const ProdukInput& input);

// Rows of sale lines, purchase lines, promotion rules and promotion bonuses
// naming the product in this unit of measure; voided documents count.
struct UnitUsage {
  std::int64_t penjualan = 0;
  std::int64_t pembelian = 0;
  std::int64_t promo_rules = 0;
  std::int64_t promo_bonuses = 0;
  std::int64_t sum() const { return penjualan + pembelian + promo_rules + promo_bonuses; }
};

UnitUsage count_unit_usage(Db& db, std::int64_t id_produk, std::int64_t id_satuan);
// "3 baris penjualan, 1 bonus promo"; empty when the unit is not in use.
std::string format_unit_usage(const UnitUsage& usage);

// ---- Detail, activation, deletion ----

struct ProdukSatuanDetail {
  std::int64_t id = 0;
  std::int64_t id_satuan = 0;
  std::string nama_satuan;
  std::optional<std::string> kode_produk;
  std::int64_t harga_beli = 0;
  std::int64_t harga_jual = 0;
  std::int64_t konversi = 1;
  double diskon = 0;
  bool dipakai = false;
};

struct ProdukDetail {
  std::int64_t id_produk = 0;
  std::string kode_produk;
  std::string nama_produk;
  std::optional<std::int64_t> id_kategori;
  std::optional<std::string> nama_kategori;
  std::optional<std::string> merk;
  std::optional<std::string> foto;
  bool is_active = true;
  std::int64_t stok_dasar = 0;
  std::vector<ProdukSatuanDetail> satuan;  // by konversi, then row id
};

Json to_json(const ProdukDetail& detail);

// The product with its units and their in-use flags, or "Produk tidak ditemukan".
Result<ProdukDetail> load_product_detail(Db& db, std::int64_t id_produk);

Status set_product_active(Db& db, std::int64_t actor_id, std::int64_t id_produk, bool active);

// Deletes a product no document uses, with its movements, price audits and
// FIFO rows, in one transaction that takes the write lock first; then removes
// its photo file. A product in use is refused with its usage list.
Status delete_product(Db& db, const std::filesystem::path& media_dir, std::int64_t actor_id, std::int64_t id_produk);

// ---- Photos ----

// The largest photo file taken is the front door's kMaxPhotoBytes
// (db/store/road_bounds.h).

// The picked image read whole through the front door (at most
// kMaxPhotoBytes), or the message that tells why not.
Result<std::string> read_product_photo(const OwnFiles& own, const std::filesystem::path& source);

// Writes the image read from the picked file into media/produk under a new
// name no file holds yet and stores that name; answers it. The file it
// replaced goes once the row names the new one, unless another product still
// names it. The access and the product are checked before the image's own
// verdict is told.
Result<std::string> save_product_photo(Db& db, const std::filesystem::path& media_dir, std::int64_t actor_id,
                                       std::int64_t id_produk, const Result<std::string>& image);
// Clears the product's photo; its file goes as a replaced one does.
Status delete_product_photo(Db& db, const std::filesystem::path& media_dir, std::int64_t actor_id,
                            std::int64_t id_produk);

// Removes media/produk/name when it exists; leaves names holding "/", "\" or
// ".." alone and only logs a failure.
void remove_product_photo_file(const std::filesystem::path& media_dir, std::string_view name);

// ---- Shared serialisation ----

// Appends the key "id_satuan" with a nullable unit id, as the product
// list and the cashier's product row write it.
void serialize_id_satuan_field(Json& row, std::optional<std::int64_t> id_satuan);

// ---- Commands ----

// ---- The product list ----

// One request of the product list; page and limit are used unchanged.
struct ProdukListRequest {
  std::int64_t page = 1;
  std::int64_t limit = 0;
  std::string search;                 // name, code or any unit barcode
  std::int64_t kategori = 0;          // 0 or less: every category
  std::string sort_field;             // "nama_produk", "kode_produk", "nama_kategori", "harga_jual", "stok_dasar"
  std::string sort_dir;               // "desc" in any case, else ascending
  std::optional<std::string> status;  // "aktif" (also when absent), "discontinue", else both
};

// One listed product with the prices of its smallest unit.
struct ProdukListRow {
  std::int64_t id_produk = 0;
  std::string kode_produk;
  std::string nama_produk;
  std::optional<std::string> merk;
  std::int64_t stok_dasar = 0;
  std::optional<std::int64_t> id_kategori;
  std::optional<std::string> nama_kategori;
  std::optional<std::int64_t> id_satuan;
  std::optional<std::string> nama_satuan;
  std::int64_t harga_jual = 0;
  std::int64_t harga_beli = 0;
  std::int32_t is_active = 0;
};

// One page of products: total counts the status group, filtered the products
// passing every filter.
Page<ProdukListRow> get_products_paginated(Db& db, const ProdukListRequest& request);

// db_create_produk, db_update_produk, db_get_produk_detail,
// db_set_produk_active, db_delete_produk, db_generate_kode_produk,
// db_check_kode_produk, db_save_produk_foto, db_delete_produk_foto.
std::span<const CommandRow> produk_commands();

}  // namespace orven::db
