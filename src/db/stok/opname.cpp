// The stock count: the counted quantities replace the stored stock of the
// counted products in one posting under one "OPN-" reference.

#include <fmt/format.h>

#include <unordered_set>

#include "db/audit_log.h"
#include "db/fifo.h"
#include "db/mutasi.h"
#include "db/stok.h"
#include "db/text_rules.h"
#include "db/transaksi.h"
#include "db/user.h"

namespace orven::db {
namespace {

constexpr std::string_view kSumberOpname = "opname";
constexpr std::size_t kStokOpnameCatatanMaxChars = 200;

constexpr std::string_view kStokOpnameSelectProduct =
    "SELECT kode_produk, nama_produk, stok_dasar FROM data_produk WHERE id_produk = ?1";
constexpr std::string_view kStokOpnameSetStock =
    "UPDATE data_produk SET stok_dasar = ?1, updated_at = datetime('now','localtime') WHERE id_produk = ?2";

}  // namespace

Json to_json(const OpnameResult& result) {
  Json rows = Json::array();
  for (const OpnameRow& r : result.rows) {
    rows.push_back(Json{{"id_produk", r.id_produk},
                        {"kode_produk", r.kode_produk},
                        {"nama_produk", r.nama_produk},
                        {"stok_sistem", r.stok_sistem},
                        {"stok_fisik", r.stok_fisik},
                        {"selisih", r.selisih}});
  }
  return Json{{"no_referensi", result.no_referensi},
              {"tanggal", result.tanggal},
              {"catatan", json_or_null(result.catatan)},
              {"rows", std::move(rows)},
              {"tidak_berubah", result.tidak_berubah}};
}

Result<OpnameResult> post_stock_count(Db& db, std::int64_t actor_id, const std::vector<OpnameItem>& items,
                                      const std::optional<std::string>& catatan) {
  ORVEN_CHECK(require_admin(db, actor_id));
  if (items.empty()) return fail("Tidak ada produk yang dihitung");
  if (items.size() > kOpnameMaxItems) return fail("Terlalu banyak produk dalam satu opname (maksimal 5.000)");
  OpnameResult result;
  ORVEN_TRY(result.catatan, optional_text(catatan, "Catatan", kStokOpnameCatatanMaxChars));

  return db_errors_as_failure([&]() -> Result<OpnameResult> {
    // The write lock comes before the reference is read, so a second count
    // waits and then numbers after this one.
    Transaction txn(db, Transaction::Mode::Immediate);
    ORVEN_TRY(result.no_referensi, next_day_number(db, kOpnameNumbers));
    std::unordered_set<std::int64_t> seen;
    for (const OpnameItem& item : items) {
      if (!seen.insert(item.id_produk).second) return fail("Produk yang sama muncul lebih dari sekali");
      if (item.stok_fisik < 0 || item.stok_fisik > kStokFisikMax) {
        return fail(fmt::format("Stok fisik produk #{} tidak valid", item.id_produk));
      }
      OpnameRow row;
      row.id_produk = item.id_produk;
      row.stok_fisik = item.stok_fisik;
      {
        auto q = db.query(kStokOpnameSelectProduct);
        q.bind_all(item.id_produk);
        if (!q.step()) return fail(fmt::format("Produk #{} tidak ditemukan", item.id_produk));
        row.kode_produk = q.text(0);
        row.nama_produk = q.text(1);
        row.stok_sistem = q.int64(2);
      }
      if (row.stok_fisik == row.stok_sistem) {
        ++result.tidak_berubah;
        continue;
      }
      // A difference past 64 bits (a stored stock far below zero) is refused,
      // as the stock adjustment refuses it, rather than booked clamped.
      // The count is never negative, so a difference that fits is never INT64_MIN.
      if (__builtin_sub_overflow(row.stok_fisik, row.stok_sistem, &row.selisih)) return fail("Jumlah terlalu besar");
      db.query(kStokOpnameSetStock).bind_all(row.stok_fisik, row.id_produk).run();
      std::int64_t qty = row.selisih > 0 ? row.selisih : -row.selisih;
      insert_movement(db, row.selisih > 0 ? MovementKind::Masuk : MovementKind::Keluar,
                      {row.id_produk, smallest_unit(db, row.id_produk), qty, kSumberOpname, result.no_referensi});
      ORVEN_CHECK(sync_product_batches(db, row.id_produk, kSumberPenyesuaian));
      result.rows.push_back(std::move(row));
    }
    write_audit_log(db, actor_id, "stok.opname", "data_produk", 0,
                    Json{{"ref", result.no_referensi},
                         {"dihitung", items.size()},
                         {"berubah", result.rows.size()},
                         {"catatan", json_or_null(result.catatan)}});
    txn.commit();
    result.tanggal = local_now_text();
    return std::move(result);
  });
}

}  // namespace orven::db
