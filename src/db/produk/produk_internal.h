#pragma once
// What the verbs of the product module share among themselves.

#include <cstdint>
#include <string_view>

#include "db/produk.h"
#include "db/store/database.h"

namespace orven::db {

inline constexpr std::string_view kProdukLog = "pos_desktop_lib::db::produk";
inline constexpr const char* kProdukNotFound = "Produk tidak ditemukan";

// Inserts one unit row of the product, stamped with local now. Throws DbError.
void insert_unit_row(Db& db, std::int64_t id_produk, const NormalizedUnit& unit);

}  // namespace orven::db
