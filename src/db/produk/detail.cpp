// The product as the form, the list's detail panel and the adjustment dialog
// read it back, with each unit flagged when documents refer to it.

#include "db/produk.h"
#include "db/produk/produk_internal.h"

namespace orven::db {
namespace {

// Reads one product in two queries, first its own row with the category name, then its units, and
// afterwards marks the units in use. The to_json functions turn the result into the objects handed
// out, writing absent optional values as null. The left join keeps a product without a category.
constexpr std::string_view kProdukDetailSelectProduct =
    "SELECT p.kode_produk, p.nama_produk, p.id_kategori, k.nama_kategori, p.merk, p.foto,\n"
    "COALESCE(p.is_active, 1), COALESCE(p.stok_dasar, 0)\n"
    "FROM data_produk p\n"
    "LEFT JOIN kategori k ON k.id_kategori = p.id_kategori\n"
    "WHERE p.id_produk = ?1";
// Smallest conversion first, with the row id settling ties. A unit whose data_satuan row is gone
// still appears, with an empty name.
constexpr std::string_view kProdukDetailSelectUnits =
    "SELECT ps.id, ps.id_satuan, COALESCE(s.nama_satuan, ''), ps.kode_produk,\n"
    "COALESCE(ps.harga_beli, 0), COALESCE(ps.harga_jual, 0),\n"
    "COALESCE(ps.konversi, 1), COALESCE(ps.diskon, 0.0)\n"
    "FROM data_produk_satuan ps\n"
    "LEFT JOIN data_satuan s ON s.id_satuan = ps.id_satuan\n"
    "WHERE ps.id_produk = ?1\n"
    "ORDER BY ps.konversi ASC, ps.id ASC";

Json to_json(const ProdukSatuanDetail& u) {
  return Json{{"id", u.id},
              {"id_satuan", u.id_satuan},
              {"nama_satuan", u.nama_satuan},
              {"kode_produk", json_or_null(u.kode_produk)},
              {"harga_beli", u.harga_beli},
              {"harga_jual", u.harga_jual},
              {"konversi", u.konversi},
              {"diskon", u.diskon},
              {"dipakai", u.dipakai}};
}

}  // namespace

Json to_json(const ProdukDetail& d) {
  // Starts as an array so that a product without units gives [] and not null.
  Json satuan = Json::array();
  for (const ProdukSatuanDetail& u : d.satuan) satuan.push_back(to_json(u));
  return Json{{"id_produk", d.id_produk},
              {"kode_produk", d.kode_produk},
              {"nama_produk", d.nama_produk},
              {"id_kategori", json_or_null(d.id_kategori)},
              {"nama_kategori", json_or_null(d.nama_kategori)},
              {"merk", json_or_null(d.merk)},
              {"foto", json_or_null(d.foto)},
              {"is_active", d.is_active},
              {"stok_dasar", d.stok_dasar},
              {"satuan", std::move(satuan)}};
}

// The key is written even without an id, as null, so readers can count on finding it.
void serialize_id_satuan_field(Json& row, std::optional<std::int64_t> id_satuan) {
  row["id_satuan"] = json_or_null(id_satuan);
}

Result<ProdukDetail> load_product_detail(Db& db, std::int64_t id_produk) {
  return db_errors_as_failure([&]() -> Result<ProdukDetail> {
    ProdukDetail d;
    d.id_produk = id_produk;
    {
      auto q = db.query(kProdukDetailSelectProduct);
      q.bind_all(id_produk);
      if (!q.step()) return fail(kProdukNotFound);
      d.kode_produk = q.text(0);
      d.nama_produk = q.text(1);
      d.id_kategori = q.opt_int64(2);
      d.nama_kategori = q.opt_text(3);
      d.merk = q.opt_text(4);
      d.foto = q.opt_text(5);
      // The query turns a NULL is_active into 1, so such a product reads as active.
      d.is_active = q.int64(6) != 0;
      d.stok_dasar = q.int64(7);
    }
    {
      auto q = db.query(kProdukDetailSelectUnits);
      q.bind_all(id_produk);
      while (q.step()) {
        // Values are matched by position, so the column order of kProdukDetailSelectUnits and the
        // field order of ProdukSatuanDetail must change together. The closing false holds the
        // place of dipakai until the loop below sets it.
        d.satuan.push_back(
            {q.int64(0), q.int64(1), q.text(2), q.opt_text(3), q.int64(4), q.int64(5), q.int64(6), q.real(7), false});
      }
    }
    // Usage is counted per product and unit pair once the unit rows are all read; a single
    // reference of any counted kind is enough to set the flag.
    for (ProdukSatuanDetail& u : d.satuan) u.dipakai = count_unit_usage(db, id_produk, u.id_satuan).sum() > 0;
    return d;
  });
}

}  // namespace orven::db
