#pragma once
// What the verbs of the product module share among themselves.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/produk.h"
#include "db/store/database.h"

namespace orven::db {

inline constexpr std::string_view kProdukLog = "pos_desktop_lib::db::produk";
inline constexpr const char* kProdukNotFound = "Produk tidak ditemukan";

// Inserts one unit row of the product, stamped with local now. Throws DbError.
void insert_unit_row(Db& db, std::int64_t id_produk, const NormalizedUnit& unit);

// Inside the write transaction that stopped naming the photo `name`: the
// name when no product names it any longer, its file to be removed once
// committed (remove_product_photo_file); none otherwise. Throws DbError.
std::optional<std::string> photo_no_longer_named(Db& db, const std::optional<std::string>& name);

}  // namespace orven::db
