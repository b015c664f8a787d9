/*
 * Looks up product units for labels, either by product ids or by a search text, and answers them
 * as a JSON array. A request is first narrowed to one of the two forms, then turned into a
 * statement with placeholders, bound, read row by row and converted. Whether the request's ids are
 * empty decides the form both when the SQL is built and when values are bound, so the two places
 * must stay in step.
 */
#include "db/label.h"

#include <algorithm>

#include "db/codec/unicode_text.h"
#include "db/store/task.h"

namespace orven::db {
namespace {

// Text columns are cast so that a number stored in one still reads as text.
constexpr std::string_view kLabelRowsSelect =
    "SELECT p.id_produk, ps.id_satuan, CAST(p.nama_produk AS TEXT), CAST(p.kode_produk AS TEXT), "
    "CAST(ps.kode_produk AS TEXT), CAST(p.merk AS TEXT), CAST(s.nama_satuan AS TEXT), ps.konversi, ps.harga_jual, "
    "ps.diskon, p.stok_dasar, CAST(k.nama_kategori AS TEXT)\n"
    "FROM data_produk_satuan ps\n"
    "JOIN data_produk p ON p.id_produk = ps.id_produk\n"
    "JOIN data_satuan s ON s.id_satuan = ps.id_satuan\n"
    "LEFT JOIN kategori k ON k.id_kategori = p.id_kategori\n"
    "WHERE 1=1";
// The parentheses keep the is_active test over all four alternatives, since AND binds tighter than
// OR. A NULL merk does not hide a row that matches on another column.
constexpr std::string_view kLabelSearchCondition =
    " AND p.is_active = 1 AND (p.nama_produk LIKE ? ESCAPE '!' OR p.kode_produk LIKE ? ESCAPE '!'\n"
    "OR ps.kode_produk LIKE ? ESCAPE '!' OR p.merk LIKE ? ESCAPE '!')";
constexpr std::string_view kLabelRowsOrder = " ORDER BY p.nama_produk COLLATE NOCASE ASC, ps.konversi ASC LIMIT 300";
// Ties the number written in the SQL to the header's constant, so changing only one of them fails
// to compile.
static_assert(kLabelRowsLimit == 300);

// "!" first, so the escapes added for "%" and "_" are not doubled.
std::string label_like_pattern(std::string_view text) {
  std::string out = "%";
  for (char c : text) {
    // Typed wildcards must match themselves: "50%" becomes "%50!%%", which finds texts containing
    // "50%".
    if (c == '!' || c == '%' || c == '_') out += '!';
    out += c;
  }
  out += '%';
  return out;
}

}  // namespace

std::string label_rows_sql(const LabelRowsRequest& request) {
  std::string sql(kLabelRowsSelect);
  // Either condition can start with " AND " because the select ends in "WHERE 1=1". Three ids give
  // "IN (?,?,?)".
  if (request.ids.empty()) {
    sql += kLabelSearchCondition;
  } else {
    sql += " AND p.id_produk IN (";
    for (std::size_t i = 0; i < request.ids.size(); ++i) sql += i == 0 ? "?" : ",?";
    sql += ")";
  }
  sql += kLabelRowsOrder;
  return sql;
}

namespace {

// Columns are read by position into LabelRow's field order, so the select list, these indexes and
// the struct must change together. Column 3 is the product's own code, column 4 the unit's.
LabelRow read_label_row(const Query& q) {
  return LabelRow{q.int64(0),
                  q.int64(1),
                  q.opt_text(2).value_or(""),
                  q.opt_text(3).value_or(""),
                  q.opt_text(4).value_or(""),
                  q.opt_text(5).value_or(""),
                  q.opt_text(6).value_or(""),
                  q.opt_int64(7).value_or(1),
                  q.opt_int64(8).value_or(0),
                  q.opt_real(9).value_or(0.0),
                  q.opt_int64(10).value_or(0),
                  q.opt_text(11).value_or("")};
}

Result<Json> db_label_rows(const Args& args, const CommandContext& ctx) {
  std::string search = args.opt_text("search").value_or("");
  std::vector<std::int64_t> ids;
  if (args["ids"].present()) {
    for (const Field& f : args["ids"].list()) ids.push_back(f.i64());
  }
  return query_label_rows(ctx, search, ids);
}

// Only the label screen, an administrator's screen, asks.
constexpr CommandRow kLabelCommands[] = {
    reading({"db_label_rows", db_label_rows, Access::Admin}),
};

}  // namespace

Json to_json(const LabelRow& row) {
  return Json{{"id_produk", row.id_produk},   {"id_satuan", row.id_satuan},     {"nama", row.nama},
              {"kode_induk", row.kode_induk}, {"kode_satuan", row.kode_satuan}, {"merk", row.merk},
              {"satuan", row.satuan},         {"konversi", row.konversi},       {"harga_jual", row.harga_jual},
              {"diskon", row.diskon},         {"stok_dasar", row.stok_dasar},   {"kategori", row.kategori}};
}

std::optional<LabelRowsRequest> label_rows_request(std::string_view search, std::span<const std::int64_t> ids) {
  LabelRowsRequest request;
  // Taking the smaller size first keeps the end iterator inside the span; 250 ids keep the first
  // 200.
  request.ids.assign(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), kLabelMaxIds)));
  if (request.ids.empty()) {
    std::string_view trimmed = trim_white_space(search);
    // Counted after trimming, so " a " is one character and gives no request.
    if (char_count(trimmed) < 2) return std::nullopt;
    request.search = std::string(trimmed);
  }
  return request;
}

std::vector<LabelRow> read_label_rows(Db& db, const LabelRowsRequest& request) {
  auto q = db.query(label_rows_sql(request));
  // Placeholders are numbered from 1. A search binds one pattern to all four, ids bind one value
  // each.
  if (request.ids.empty()) {
    std::string pattern = label_like_pattern(request.search);
    for (int i = 1; i <= 4; ++i) q.bind(i, pattern);
  } else {
    for (std::size_t i = 0; i < request.ids.size(); ++i) q.bind(static_cast<int>(i + 1), request.ids[i]);
  }
  std::vector<LabelRow> rows;
  while (q.step()) rows.push_back(read_label_row(q));
  return rows;
}

Result<Json> query_label_rows(const CommandContext& ctx, std::string_view search, std::span<const std::int64_t> ids) {
  std::optional<LabelRowsRequest> request = label_rows_request(search, ids);
  // Too short a search is no failure: it answers an empty array, just like a search without
  // matches.
  if (!request) return Json::array();
  return run_task(ctx, kBareTextTask, [&](Db& db) {
    Json out = Json::array();
    for (const LabelRow& row : read_label_rows(db, *request)) out.push_back(to_json(row));
    return out;
  });
}

std::span<const CommandRow> label_commands() { return kLabelCommands; }

}  // namespace orven::db
