#pragma once
// The product units that the label screen prints: found by a search text or
// taken whole for given products. Read-only.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/command.h"
#include "base/json.h"
#include "base/result.h"
#include "db/store/connection.h"
#include "db/store/database.h"

namespace orven::db {

// Ids beyond this many are ignored; a search answers at most kLabelRowsLimit rows.
inline constexpr std::size_t kLabelMaxIds = 200;
inline constexpr int kLabelRowsLimit = 300;

// One unit of a product with what a label shows of it; NULL columns arrive
// as the empty text, konversi 1 and zeros.
struct LabelRow {
  std::int64_t id_produk = 0;
  std::int64_t id_satuan = 0;
  std::string nama;
  std::string kode_induk;
  std::string kode_satuan;
  std::string merk;
  std::string satuan;
  std::int64_t konversi = 1;
  std::int64_t harga_jual = 0;
  double diskon = 0;
  std::int64_t stok_dasar = 0;
  std::string kategori;
};

Json to_json(const LabelRow& row);

// What to read: the kept ids (first kLabelMaxIds, in order, duplicates
// kept) or, when there are none, the trimmed search text. Empty when there
// is nothing to look up (no ids and fewer than two characters).
struct LabelRowsRequest {
  std::vector<std::int64_t> ids;
  std::string search;
};
std::optional<LabelRowsRequest> label_rows_request(std::string_view search, std::span<const std::int64_t> ids);

// The statement for the request, one "?" per id or four for the search
// pattern; values are never written into it.
std::string label_rows_sql(const LabelRowsRequest& request);

// Every unit of the given products (inactive ones too), or the units of
// active products whose name, code, brand or unit barcode contains the text;
// by name without regard to case, then conversion; at most kLabelRowsLimit.
// Throws DbError.
std::vector<LabelRow> read_label_rows(Db& db, const LabelRowsRequest& request);

// The rows as the page receives them; the database is opened only when
// there is something to look up.
Result<Json> query_label_rows(const CommandContext& ctx, std::string_view search, std::span<const std::int64_t> ids);

// db_label_rows.
std::span<const CommandRow> label_commands();

}  // namespace orven::db
