#pragma once
// The master data as the page sees it: the list reads of categories, units,
// suppliers and members, and the eighteen master-data commands. The write
// operations behind the commands live in master_write.h.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/command.h"
#include "db/store/database.h"

namespace orven::db {

struct KategoriPick {
  std::int64_t id_kategori = 0;
  std::string nama_kategori;
};

struct KategoriRow {
  std::int64_t id_kategori = 0;
  std::string nama_kategori;
  std::optional<std::string> slug;
  std::int64_t urutan = 0;  // a stored NULL reads as 0
  std::optional<std::string> created_at;
};

struct SatuanRow {
  std::int64_t id_satuan = 0;
  std::string nama_satuan;
  std::int64_t urutan = 0;  // a stored NULL reads as 0
  std::optional<std::string> created_at;
};

struct SupplierRow {
  std::int64_t id_supplier = 0;
  std::optional<std::string> nama;
  std::optional<std::string> alamat;
  std::optional<std::string> telepon;
  std::optional<std::string> created_at;
};

struct MemberRow {
  std::int64_t id_member = 0;
  std::optional<std::string> kode_member;
  std::optional<std::string> nama;
  std::optional<std::string> alamat;
  std::optional<std::string> telepon;
  std::optional<std::string> created_at;
};

// One page of a searchable, sortable list as the page asks for it. Neither
// page nor limit is clamped: SQLite's rules for LIMIT and OFFSET apply.
struct PageRequest {
  std::int64_t page = 1;
  std::int64_t limit = 0;
  std::string search;
  std::string sort_field;
  std::string sort_dir;
};

template <class Row>
struct Page {
  std::vector<Row> data;
  std::int64_t total = 0;     // every record
  std::int64_t filtered = 0;  // the records matching the search
};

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

// Every category by name in byte order (capitals first).
std::vector<KategoriPick> get_kategori_list(Db& db);
// The categories whose name contains the trimmed search (all for a blank one),
// by position and then name.
std::vector<KategoriRow> get_kategori_all(Db& db, std::string_view search);
// The units whose name contains the trimmed search, by position and then name.
std::vector<SatuanRow> get_satuan_all(Db& db, std::string_view search);
// Searched in name, telephone and address; sorted by "created_at", "telepon" or else the name.
Page<SupplierRow> get_supplier_paginated(Db& db, const PageRequest& request);
// Searched in name, code and telephone; sorted by "telepon", "created_at", "kode_member" or else the name.
Page<MemberRow> get_member_paginated(Db& db, const PageRequest& request);

// One page of products: total counts the status group, filtered the products
// passing every filter.
Page<ProdukListRow> get_products_paginated(Db& db, const ProdukListRequest& request);

// The eighteen master-data commands and the product list.
std::span<const CommandRow> master_commands();

}  // namespace orven::db
