#pragma once
// Reading the FIFO tables back in tests.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/store/database.h"

namespace orven::test {

struct LayerState {
  std::int64_t jumlah_awal, jumlah_sisa, nilai_awal, nilai_sisa;
  bool operator==(const LayerState&) const = default;
};

// The product's layers in id order.
std::vector<LayerState> layers_of(db::Db& db, std::int64_t id_produk);

struct SliceState {
  std::optional<std::int64_t> id_batch;
  std::int64_t jumlah, jumlah_kembali, hpp_subtotal;
  bool estimasi;
  bool operator==(const SliceState&) const = default;
};

// The slices of a sale in id order.
std::vector<SliceState> slices_of(db::Db& db, const std::string& id_penjualan);

// The product's layer ids in id order.
std::vector<std::int64_t> layer_ids_of(db::Db& db, std::int64_t id_produk);

std::optional<std::int64_t> line_cost(db::Db& db, std::int64_t id_penjualan_detail);

}  // namespace orven::test
