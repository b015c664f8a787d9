// The stock card: one product's movements over a date range with the opening,
// running and closing balances, built from the movement rows alone.

#include <string>

#include "db/codec/unicode_text.h"
#include "db/laporan.h"
#include "db/stok.h"
#include "db/store/money.h"
#include "db/user.h"

namespace orven::db {
namespace {

constexpr std::string_view kStokKartuSelectProduct =
    "SELECT nama_produk, kode_produk, stok_dasar FROM data_produk WHERE id_produk = ?1";
// The base unit is the one with the smallest konversi, the lower row id winning a tie.
constexpr std::string_view kStokKartuBaseUnitName =
    "SELECT s.nama_satuan FROM data_produk_satuan ps JOIN data_satuan s ON s.id_satuan = ps.id_satuan "
    "WHERE ps.id_produk = ?1 ORDER BY ps.konversi ASC, ps.id ASC LIMIT 1";
// Both sums reach their table through the product index.
// The two sums are answered apart and subtracted saturating.
const std::string kOpeningBalance = fmt::format(
    "SELECT (SELECT {0} FROM stok_masuk WHERE id_produk = ?1 AND substr(tanggal,1,10) < ?2), "
    "(SELECT {0} FROM stok_keluar WHERE id_produk = ?1 AND substr(tanggal,1,10) < ?2)",
    saturated_sum_sql("qty"));
// A stock-in comes before a stock-out of the same time, then each table's id order.
constexpr std::string_view kMovements =
    "SELECT tanggal, sumber, no_referensi, masuk, keluar FROM ("
    "SELECT tanggal, COALESCE(sumber,'') AS sumber, no_referensi, qty AS masuk, 0 AS keluar, 0 AS k, id "
    "FROM stok_masuk WHERE id_produk = ?1 AND substr(tanggal,1,10) BETWEEN ?2 AND ?3 "
    "UNION ALL "
    "SELECT tanggal, COALESCE(sumber,''), no_referensi, 0, qty, 1, id "
    "FROM stok_keluar WHERE id_produk = ?1 AND substr(tanggal,1,10) BETWEEN ?2 AND ?3) "
    "ORDER BY tanggal ASC, k ASC, id ASC";

}  // namespace

Json to_json(const KartuStok& card) {
  Json rows = Json::array();
  for (const KartuStokRow& r : card.rows) {
    // A missing reference goes out as null, while a missing source was already turned into "" by
    // the query.
    rows.push_back(Json{{"tanggal", r.tanggal},
                        {"sumber", r.sumber},
                        {"no_referensi", json_or_null(r.no_referensi)},
                        {"masuk", r.masuk},
                        {"keluar", r.keluar},
                        {"saldo", r.saldo}});
  }
  return Json{{"nama_produk", card.nama_produk},
              {"kode_produk", card.kode_produk},
              {"nama_satuan_dasar", card.nama_satuan_dasar},
              {"saldo_awal", card.saldo_awal},
              {"rows", std::move(rows)},
              {"saldo_akhir", card.saldo_akhir},
              {"stok_sekarang", card.stok_sekarang}};
}

Result<KartuStok> load_stock_card(Db& db, std::int64_t actor_id, std::int64_t id_produk, std::string_view date_start,
                                  std::string_view date_end) {
  // Comes before the date checks, so a caller who is not an Admin gets that refusal whatever dates
  // were sent.
  ORVEN_CHECK(require_admin(db, actor_id));
  // Only zero-padded dates: they compare as text with the stored timestamps.
  std::string start(trim_white_space(date_start));
  std::string end(trim_white_space(date_end));
  if (!parse_report_date(start)) return fail("Tanggal awal tidak valid");
  if (!parse_report_date(end)) return fail("Tanggal akhir tidak valid");
  // Text order equals date order here because both dates passed the check above. Equal dates are
  // allowed and give a card for one day.
  if (start > end) return fail("Tanggal awal melebihi tanggal akhir");

  return db_errors_as_failure([&]() -> Result<KartuStok> {
    KartuStok card;
    {
      auto q = db.query(kStokKartuSelectProduct);
      q.bind_all(id_produk);
      if (!q.step()) return fail("Produk tidak ditemukan");
      card.nama_produk = q.text(0);
      card.kode_produk = q.text(1);
      // Taken from the product row, not from the movements, so it can differ from saldo_akhir, for
      // example when stock moved after the end date.
      card.stok_sekarang = q.int64(2);
    }
    card.nama_satuan_dasar = db.query(kStokKartuBaseUnitName).bind_all(id_produk).first_text().value_or("-");
    {
      auto opening = db.query(kOpeningBalance);
      opening.bind_all(id_produk, start);
      // The result needs no check: a SELECT of two subqueries without a FROM yields exactly one
      // row.
      opening.step();
      // The opening balance covers the days before start, and the movements below begin on start
      // itself, so a movement on that day is counted once.
      card.saldo_awal = saturating_sub(opening.int64(0), opening.int64(1));
    }
    std::int64_t saldo = card.saldo_awal;
    auto q = db.query(kMovements);
    q.bind_all(id_produk, start, end);
    while (q.step()) {
      KartuStokRow row{q.text(0), q.text(1), q.opt_text(2), q.int64(3), q.int64(4), 0};
      // One of the two amounts is 0 in the rows kMovements builds. From an opening balance of 20,
      // a stock-in of 5 gives 25 and a following stock-out of 8 gives 17. The result depends on
      // the query's order, so sorting the rows differently would change each saldo shown.
      saldo = saturating_sub(saturating_add(saldo, row.masuk), row.keluar);
      row.saldo = saldo;
      card.rows.push_back(std::move(row));
    }
    // With no movements in the range, the closing balance equals the opening one.
    card.saldo_akhir = saldo;
    return card;
  });
}

}  // namespace orven::db
