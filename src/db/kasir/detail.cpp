// The lines of one sale: named for the history's line view, bare as stored,
// and the full sale that the cashier reopens for an edit and a reprint prints.

#include <fmt/format.h>

#include "base/log.h"
#include "db/kasir.h"

namespace orven::db {
namespace {

// The LEFT JOINs keep a sold line after its product or unit is deleted: it shows 'Produk Dihapus'
// or '-' instead of vanishing from the sale. Prices and amounts come from the sale's own line, so
// later price changes do not alter them.
constexpr std::string_view kDetailById =
    "SELECT pd.id_penjualan_detail, pd.id_produk, COALESCE(p.nama_produk, 'Produk Dihapus'), "
    "COALESCE(p.kode_produk, '-'), COALESCE(s.nama_satuan, '-'), pd.harga_jual, pd.jumlah, pd.diskon, pd.subtotal "
    "FROM penjualan_detail pd LEFT JOIN data_produk p ON p.id_produk = pd.id_produk "
    "LEFT JOIN data_satuan s ON s.id_satuan = pd.id_satuan WHERE pd.id_penjualan = ?1 "
    "ORDER BY pd.id_penjualan_detail ASC";

// Has no ORDER BY, so callers must not rely on the order of the lines.
constexpr std::string_view kDetailsBare =
    "SELECT id_produk, id_satuan, harga_jual, jumlah, subtotal FROM penjualan_detail WHERE id_penjualan = ?1";

// A sale without a member reads as id 0 with empty names, and read_full turns that 0 back into an
// unset id. The id is cast to text because it is read as one.
constexpr std::string_view kFullHeader =
    "SELECT CAST(p.id_penjualan AS TEXT), COALESCE(p.id_member, 0), COALESCE(m.nama, ''), "
    "COALESCE(m.kode_member, '') FROM penjualan p LEFT JOIN member m ON m.id_member = p.id_member "
    "WHERE p.id_penjualan = ?1 LIMIT 1";

// The selling price is the one stored with the sale, but harga_beli comes from the product's
// current unit record, or 0 when that is gone. A line with no unit is reported as unit 1, yet the
// joins use the stored null, so its unit name is '-' and its buying price 0. The casts match the
// real() reads.
constexpr std::string_view kFullItems =
    "SELECT pd.id_penjualan_detail, pd.id_produk, COALESCE(pd.id_satuan, 1), COALESCE(p.kode_produk, '-'), "
    "COALESCE(p.nama_produk, 'Produk Dihapus'), COALESCE(s.nama_satuan, '-'), CAST(pd.harga_jual AS REAL), "
    "CAST(COALESCE(ps.harga_beli, 0) AS REAL), pd.jumlah, CAST(pd.subtotal AS REAL), pd.is_bonus <> 0 "
    "FROM penjualan_detail pd LEFT JOIN data_produk p ON p.id_produk = pd.id_produk "
    "LEFT JOIN data_satuan s ON s.id_satuan = pd.id_satuan "
    "LEFT JOIN data_produk_satuan ps ON ps.id_produk = pd.id_produk AND ps.id_satuan = pd.id_satuan "
    "WHERE pd.id_penjualan = ?1 ORDER BY pd.id_penjualan_detail ASC";

// Holds the status and the sale-wide amounts; null points or discount read as 0.
constexpr std::string_view kFullPoints =
    "SELECT status, COALESCE(potongan_point, 0), COALESCE(point_digunakan, 0), COALESCE(diskon, 0) FROM penjualan "
    "WHERE id_penjualan = ?1";

// None when no sale has the id. Throws DbError.
std::optional<PenjualanDetailFull> read_full(Db& db, std::string_view id_penjualan) {
  PenjualanDetailFull out;
  {
    auto q = db.query(kFullHeader);
    q.bind_all(id_penjualan);
    // The header decides whether the sale exists. The items cannot, since a sale with no lines
    // would look the same as an unknown id.
    if (!q.step()) return std::nullopt;
    out.kode_transaksi = q.text(0);
    std::int64_t id_member = q.int64(1);
    // 0 stands for no member: an id of 12 is kept, while 0 leaves the field unset and goes out as
    // null.
    if (id_member > 0) out.id_member = id_member;
    out.nama_member = q.text(2);
    out.kode_member = q.text(3);
  }
  {
    auto q = db.query(kFullItems);
    q.bind_all(id_penjualan);
    while (q.step()) {
      // The reads follow the column order of kFullItems, where the quantity at 8 stands between
      // the real values at 7 and 9. A change to one list needs the same change in the other.
      out.items.push_back(PenjualanDetailFullItem{q.int64(0), q.int64(1), q.int64(2), q.text(3), q.text(4), q.text(5),
                                                  q.real(6), q.real(7), q.int32(8), q.real(9), q.int64(10) != 0});
    }
  }
  log::debug(kKasirLog, "✏️  Load edit penjualan #{} → {} items, member={}", id_penjualan, out.items.size(),
             out.nama_member);
  {
    // A third, separate statement, so the sale can change or vanish after the header was read.
    auto q = db.query(kFullPoints);
    q.bind_all(id_penjualan);
    // The sale went away between the reads.
    if (!q.step()) throw DbError("Query returned no rows", SQLITE_ERROR);
    out.status = q.text(0);
    out.potongan_point = q.int64(1);
    out.point_digunakan = q.int64(2);
    out.diskon = q.int64(3);
  }
  return out;
}

}  // namespace

Json to_json(const PenjualanDetailRow& r) {
  return Json{{"id_penjualan_detail", r.id_penjualan_detail},
              {"id_produk", r.id_produk},
              {"nama_produk", r.nama_produk},
              {"kode_produk", r.kode_produk},
              {"nama_satuan", r.nama_satuan},
              {"harga_jual", r.harga_jual},
              {"jumlah", r.jumlah},
              {"diskon", r.diskon},
              {"subtotal", r.subtotal}};
}

Json to_json(const PenjualanDetailBare& r) {
  return Json{{"id_produk", r.id_produk},
              {"id_satuan", r.id_satuan},
              {"harga_jual", r.harga_jual},
              {"jumlah", r.jumlah},
              {"subtotal", r.subtotal}};
}

// Builds the items first and nests them in the sale's object, so one answer carries all that the
// edit screen and the reprint need. Member names stay empty texts when there is no member; only
// the id becomes null.
Json to_json(const PenjualanDetailFull& r) {
  Json items = Json::array();
  for (const PenjualanDetailFullItem& i : r.items) {
    items.push_back(Json{{"id_detail", i.id_detail},
                         {"id_produk", i.id_produk},
                         {"id_satuan", i.id_satuan},
                         {"kode_produk", i.kode_produk},
                         {"nama_produk", i.nama_produk},
                         {"nama_satuan", i.nama_satuan},
                         {"harga_jual", i.harga_jual},
                         {"harga_beli", i.harga_beli},
                         {"jumlah", i.jumlah},
                         {"subtotal", i.subtotal},
                         {"is_bonus", i.is_bonus}});
  }
  return Json{{"kode_transaksi", r.kode_transaksi},
              {"id_member", json_or_null(r.id_member)},
              {"nama_member", r.nama_member},
              {"kode_member", r.kode_member},
              {"status", r.status},
              {"potongan_point", r.potongan_point},
              {"point_digunakan", r.point_digunakan},
              {"diskon", r.diskon},
              {"items", items}};
}

// An unknown sale and a sale without lines both give an empty vector.
std::vector<PenjualanDetailRow> get_penjualan_detail_by_id(Db& db, std::string_view id_penjualan) {
  std::vector<PenjualanDetailRow> rows;
  auto q = db.query(kDetailById);
  q.bind_all(id_penjualan);
  while (q.step()) {
    // Money is read here as whole numbers, while the full sale reads its line prices as reals.
    rows.push_back(PenjualanDetailRow{q.int64(0), q.int64(1), q.text(2), q.text(3), q.text(4), q.int64(5), q.int32(6),
                                      q.int64(7), q.int64(8)});
  }
  log::debug(kKasirLog, "📋 Detail penjualan #{}: {} items", id_penjualan, rows.size());
  return rows;
}

std::vector<PenjualanDetailBare> get_penjualan_details(Db& db, std::string_view id_penjualan) {
  std::vector<PenjualanDetailBare> rows;
  auto q = db.query(kDetailsBare);
  q.bind_all(id_penjualan);
  while (q.step()) rows.push_back(PenjualanDetailBare{q.int64(0), q.int64(1), q.int64(2), q.int32(3), q.int64(4)});
  return rows;
}

Result<PenjualanDetailFull> get_penjualan_detail_full(Db& db, std::string_view id_penjualan) {
  // read_full reports trouble by throwing DbError; the wrapper turns that into a failed Result, so
  // callers handle one kind of error.
  return db_errors_as_failure([&]() -> Result<PenjualanDetailFull> {
    std::optional<PenjualanDetailFull> full = read_full(db, id_penjualan);
    // A missing sale becomes a failure that names the id: for 15 the text is "Transaksi #15 tidak
    // ditemukan".
    if (!full) return fail(fmt::format("Transaksi #{} tidak ditemukan", id_penjualan));
    // The move is explicit because the value sits inside the optional; without it the whole item
    // list would be copied.
    return std::move(*full);
  });
}

}  // namespace orven::db
