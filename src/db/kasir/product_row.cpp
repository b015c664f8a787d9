// The counter's lookup row: its reading, its stock per unit and its JSON form.

#include "db/kasir/product_row.h"

#include "db/produk.h"

namespace orven::db {

// Whole units the base stock fills, with the remainder dropped: 25 at konversi 12 gives 2. A
// konversi of zero or less answers 0 instead of dividing by it, and a negative stock rounds toward
// zero, so -5 at 12 gives 0.
std::int64_t stok_satuan(std::int64_t stok_dasar, std::int64_t konversi) {
  return konversi <= 0 ? 0 : stok_dasar / konversi;
}

Json to_json(const ProdukKasirRow& r) {
  Json row{{"id_produk", r.id_produk},   {"kode_produk", r.kode_produk}, {"nama_produk", r.nama_produk},
           {"stok_dasar", r.stok_dasar}, {"id_kategori", r.id_kategori}, {"merk", json_or_null(r.merk)}};
  serialize_id_satuan_field(row, r.id_satuan);
  row["kode_produk_satuan"] = json_or_null(r.kode_produk_satuan);
  row["nama_satuan"] = json_or_null(r.nama_satuan);
  row["harga_jual"] = r.harga_jual;
  row["harga_beli"] = r.harga_beli;
  row["konversi"] = r.konversi;
  row["stok_satuan"] = r.stok_satuan;
  return row;
}

namespace kasir_detail {

ProdukKasirRow read_product_row(const Query& q) {
  ProdukKasirRow r;
  r.id_produk = q.int64(0);
  r.kode_produk = q.text(1);
  r.nama_produk = q.text(2);
  r.stok_dasar = q.int64(3);
  r.id_kategori = q.int64(4);
  r.merk = q.opt_text(5);
  // A null unit id leaves the field at its default rather than being read as an integer.
  if (!q.is_null(6)) r.id_satuan = q.int64(6);
  r.kode_produk_satuan = q.opt_text(7);
  r.harga_jual = q.int64(8);
  r.harga_beli = q.int64(9);
  r.konversi = q.int64(10);
  r.nama_satuan = q.opt_text(11);
  // Derived here, not selected, so stok_dasar and konversi must be read first.
  r.stok_satuan = stok_satuan(r.stok_dasar, r.konversi);
  return r;
}

std::vector<ProdukKasirRow> run_search(Db& db, std::string_view search, std::int64_t limit,
                                       const SearchStatements& statements) {
  ProductSearchPlan plan = plan_product_search(db, search);
  // An empty search becomes "%%", which matches every text that is not null.
  std::string pattern = "%" + std::string(search) + "%";
  if (plan.source == ProductSearchPlan::Source::Grams || plan.source == ProductSearchPlan::Source::AllGrams) {
    // An empty vector is still an answer and is returned; only nullopt goes on to the statements
    // below.
    if (auto rows = search_walked_lists(db, plan, pattern, limit, statements)) return std::move(*rows);
    plan.source = ProductSearchPlan::Source::Records;  // a name the walk cannot order: the records answer alike
  }
  // Every plan but WholeList runs by_records, including a grams plan reset just above.
  std::string_view sql = statements.by_records;
  if (plan.source == ProductSearchPlan::Source::WholeList) sql = statements.by_whole_list;
  auto q = db.query(sql);
  q.bind(1, pattern).bind(2, limit);
  std::vector<ProdukKasirRow> rows;
  while (q.step()) rows.push_back(read_product_row(q));
  return rows;
}

}  // namespace kasir_detail
}  // namespace orven::db
