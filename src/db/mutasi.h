#pragma once
// Stock movement rows: one stok_masuk row for every rise of a product's stock
// and one stok_keluar row for every fall, written by the posting that changes it.

#include <cstdint>
#include <optional>
#include <string_view>

#include "db/database.h"

namespace orven::db {

enum class MovementKind { Masuk, Keluar };

struct Movement {
  std::int64_t id_produk = 0;
  std::optional<std::int64_t> id_satuan;  // the document line's unit; informational
  std::int64_t qty = 0;                   // positive, in base units; the kind gives the direction
  std::string_view sumber;
  std::string_view no_referensi;
};

// Inserts one movement row stamped with local now and answers its id. Throws DbError.
std::int64_t insert_movement(Db& db, MovementKind kind, const Movement& movement);

}  // namespace orven::db
