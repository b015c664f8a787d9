// What a sale can still give back: one candidate per product and unit of its
// regular lines, priced at the average net price a return refunds.

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "db/codec/unicode_text.h"
#include "db/retur.h"
#include "db/store/money.h"
#include "db/user.h"

namespace orven::db {
namespace {

// Builds the list in three stages: the sale's header row, which also turns away a missing or
// voided sale, then the grouped sale lines, then a pass that takes earlier returns off each group.
// The vector of subtotals runs parallel to out.baris by index and carries the figure that the last
// stage prices with. The entry point checks the actor and trims the id before anything of the sale
// is read.
constexpr std::string_view kReturKandidatSelectHeader =
    "SELECT pj.created_at, pj.total_harga, pj.status, m.nama FROM penjualan pj "
    "LEFT JOIN member m ON m.id_member = pj.id_member WHERE pj.id_penjualan = ?1";
// Two lines of one product and unit, 3 for 30000 and 1 for 8000, become one row with quantity 4,
// subtotal 38000 and price 9500. Rows follow the first line of each group. A missing unit shows as
// '-', while the inner join drops lines whose product is gone from data_produk.
const std::string kSelectGroups = fmt::format(
    "SELECT pd.id_produk, pd.id_satuan, dp.kode_produk, dp.nama_produk, COALESCE(s.nama_satuan, '-'), "
    "{0} / {1}, {1}, {0} FROM penjualan_detail pd "
    "JOIN data_produk dp ON dp.id_produk = pd.id_produk LEFT JOIN data_satuan s ON s.id_satuan = pd.id_satuan "
    "WHERE pd.id_penjualan = ?1 AND pd.is_bonus = 0 GROUP BY pd.id_produk, pd.id_satuan "
    "ORDER BY MIN(pd.id_penjualan_detail)",
    saturated_sum_sql("pd.subtotal"), saturated_sum_sql("pd.jumlah"));

Result<ReturKandidat> read_candidates(Db& db, const std::string& id_penjualan) {
  ReturKandidat out;
  out.id_penjualan = id_penjualan;
  std::vector<std::int64_t> subtotals;  // each candidate's lines' stored subtotal
  {
    auto q = db.query(kReturKandidatSelectHeader);
    q.bind_all(id_penjualan);
    if (!q.step()) return fail(fmt::format("Transaksi {} tidak ditemukan", id_penjualan));
    out.created_at = q.text(0);
    out.total_harga = q.int64(1);
    // The header query does not filter on status, so a voided sale gets this message and not the
    // one for an unknown id.
    if (q.text(2) == "void") return fail("Transaksi ini sudah di-void, tidak dapat diretur");
    out.nama_member = q.opt_text(3);
  }
  {
    auto q = db.query(kSelectGroups);
    q.bind_all(id_penjualan);
    while (q.step()) {
      // Pushed in the same step as the row below, so that subtotals[i] belongs to out.baris[i].
      subtotals.push_back(q.int64(7));
      // A sum of zero quantities divides by zero, which SQLite answers as NULL.
      out.baris.push_back(ReturKandidatItem{q.int64(0), q.int64(1), q.text(2), q.text(3), q.text(4),
                                            q.opt_int64(5).value_or(0), q.int64(6)});
    }
  }
  for (std::size_t i = 0; i < out.baris.size(); ++i) {
    ReturKandidatItem& item = out.baris[i];
    ReturnedPart returned = sum_returned(db, id_penjualan, item.id_produk, item.id_satuan);
    item.sudah_diretur = returned.jumlah;
    // With 5 sold and 2 returned, 3 are left; a returned quantity above the sold one gives 0, not
    // a negative rest.
    item.sisa = item.terjual > item.sudah_diretur ? item.terjual - item.sudah_diretur : 0;
    // Asks for the whole rest, so pieces_refund answers the subtotal less earlier refunds. With 3
    // sold for 10000 at 3333 and one already refunded, the other two give 6667, not 6666.
    item.sisa_refund =
        item.sisa == 0 ? 0 : pieces_refund(item.sisa, returned, item.terjual, item.harga_jual, subtotals[i]);
  }
  out.sudah_direfund = sum_active_refunds(db, id_penjualan);
  return out;
}

}  // namespace

Result<ReturKandidat> list_return_candidates(Db& db, std::int64_t actor_id, std::string_view id_penjualan) {
  ORVEN_CHECK(require_admin(db, actor_id));
  std::string id(trim_white_space(id_penjualan));
  return db_errors_as_failure([&] { return read_candidates(db, id); });
}

Json to_json(const ReturKandidat& r) {
  Json baris = Json::array();
  for (const ReturKandidatItem& i : r.baris) {
    baris.push_back(Json{{"id_produk", i.id_produk},
                         {"id_satuan", i.id_satuan},
                         {"kode_produk", i.kode_produk},
                         {"nama_produk", i.nama_produk},
                         {"nama_satuan", i.nama_satuan},
                         {"harga_jual", i.harga_jual},
                         {"terjual", i.terjual},
                         {"sudah_diretur", i.sudah_diretur},
                         {"sisa", i.sisa},
                         {"sisa_refund", i.sisa_refund}});
  }
  return Json{{"id_penjualan", r.id_penjualan},
              {"created_at", r.created_at},
              {"total_harga", r.total_harga},
              {"sudah_direfund", r.sudah_direfund},
              {"nama_member", json_or_null(r.nama_member)},
              {"baris", baris}};
}

}  // namespace orven::db
