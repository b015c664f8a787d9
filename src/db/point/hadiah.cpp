// The reward catalogue and the exchange of points for one reward.

#include <fmt/format.h>

#include <algorithm>

#include "db/codec/unicode_text.h"
#include "db/point/point_internal.h"
#include "db/store/money.h"
#include "db/stored_rules.h"
#include "db/text_rules.h"

namespace orven::db {
namespace {

constexpr std::string_view kSelectActive =
    "SELECT id, nama_hadiah, deskripsi, foto, harga_point, stok, is_active FROM point_hadiah "
    "WHERE is_active = 1 ORDER BY harga_point ASC";
constexpr std::string_view kPointHadiahUpdate =
    "UPDATE point_hadiah SET nama_hadiah = ?1, deskripsi = ?2, foto = ?3, harga_point = ?4, stok = ?5, "
    "is_active = ?6, updated_at = ?8 WHERE id = ?7";
constexpr std::string_view kPointHadiahInsert =
    "INSERT INTO point_hadiah (nama_hadiah, deskripsi, foto, harga_point, stok, is_active, created_at, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7)";
constexpr std::string_view kPointHadiahDelete = "DELETE FROM point_hadiah WHERE id = ?1";
constexpr std::string_view kSelectForExchange =
    "SELECT nama_hadiah, harga_point, stok FROM point_hadiah WHERE id = ?1 AND is_active = 1";
// Only while a counted stock is above 0, so the last unit goes once.
constexpr std::string_view kTakeOneUnit =
    "UPDATE point_hadiah SET stok = stok - 1, updated_at = ?2 WHERE id = ?1 AND stok > 0";

constexpr std::string_view kHadiahGone = "Hadiah tidak ditemukan (mungkin sudah dihapus)";
constexpr std::string_view kHadiahInactive = "Hadiah tidak ditemukan atau tidak aktif";
constexpr std::int64_t kUnlimited = -1;
// A reward's figures, as save_point_hadiah checks them and every stored reward
// holds. Its stock is -1 for no limit and any value below 1 for none left, so
// it alone of the figures may be below zero, as far as the page holds.
constexpr StoredBound kHadiahHargaPoint{"point_hadiah", "harga_point", 1, kMaxRupiah};
constexpr StoredBound kHadiahStok{"point_hadiah", "stok", -kMaxRupiah, kMaxRupiah};

bool has_stock(std::int64_t stok) { return stok == kUnlimited || stok > 0; }

TukarHadiahResult out_of_stock(const std::string& nama) {
  return TukarHadiahResult{false, fmt::format("Stok hadiah '{}' habis", nama), 0};
}

struct HadiahForExchange {
  std::string nama;
  std::int64_t harga = 0;
  std::int64_t stok = 0;
};

Result<HadiahForExchange> read_for_exchange(Db& db, std::int64_t id_hadiah) {
  try {
    auto q = db.query(kSelectForExchange);
    q.bind_all(id_hadiah);
    if (!q.step()) return fail(std::string(kHadiahInactive));
    return HadiahForExchange{q.text(0), q.int64(1), q.int64(2)};
  } catch (const DbError&) {
    return fail(std::string(kHadiahInactive));
  }
}

}  // namespace

Json to_json(const PointHadiahRow& r) {
  return Json{{"id", r.id},
              {"nama_hadiah", r.nama_hadiah},
              {"deskripsi", json_or_null(r.deskripsi)},
              {"foto", json_or_null(r.foto)},
              {"harga_point", r.harga_point},
              {"stok", r.stok},
              {"is_active", r.is_active},
              {"bisa_tukar", r.bisa_tukar},
              {"kekurangan_point", r.kekurangan_point}};
}

Json to_json(const TukarHadiahResult& r) {
  return Json{{"sukses", r.sukses}, {"message", r.message}, {"saldo_sesudah", r.saldo_sesudah}};
}

std::vector<PointHadiahRow> get_point_hadiah_list(Db& db, std::optional<std::int64_t> id_member) {
  std::int64_t saldo = 0;
  if (id_member) {
    try {
      saldo = active_point_balance(db, *id_member);
    } catch (const DbError&) {
      saldo = 0;  // the catalogue still shows, judged against no points
    }
  }
  std::vector<PointHadiahRow> out;
  auto q = db.query(kSelectActive);
  while (q.step()) {
    PointHadiahRow r{q.int64(0), q.text(1), q.opt_text(2), q.opt_text(3), q.int64(4), q.int64(5), q.int64(6)};
    r.kekurangan_point = std::max<std::int64_t>(0, saturating_add(r.harga_point, -saldo));
    r.bisa_tukar = saldo >= r.harga_point && has_stock(r.stok);
    out.push_back(std::move(r));
  }
  return out;
}

Result<std::int64_t> save_point_hadiah(Db& db, const PointHadiahInput& in) {
  // Stored as sent, untrimmed; only what no name may hold is refused.
  ORVEN_CHECK(check_name_chars(in.nama_hadiah, "Nama hadiah"));
  if (in.deskripsi) ORVEN_CHECK(check_free_text(*in.deskripsi, "Deskripsi"));
  if (kHadiahHargaPoint.below(in.harga_point)) return fail(std::string(kHargaPointMinimal));
  if (kHadiahHargaPoint.above(in.harga_point)) return fail(std::string(kHargaPointTidakValid));
  if (!kHadiahStok.holds(in.stok)) return fail(std::string(kStokHadiahTidakValid));
  std::string now = local_now_text();
  if (in.id) {
    int changed =
        db.query(kPointHadiahUpdate)
            .bind_all(in.nama_hadiah, in.deskripsi, in.foto, in.harga_point, in.stok, in.is_active, *in.id, now)
            .run();
    if (changed == 0) return fail(std::string(kHadiahGone));
    return *in.id;
  }
  db.query(kPointHadiahInsert)
      .bind_all(in.nama_hadiah, in.deskripsi, in.foto, in.harga_point, in.stok, in.is_active, now)
      .run();
  return db.last_insert_id();
}

void delete_point_hadiah(Db& db, std::int64_t id) { db.query(kPointHadiahDelete).bind_all(id).run(); }

Result<TukarHadiahResult> tukar_point_hadiah(Db& db, std::int64_t id_member, std::int64_t id_hadiah) {
  // The reward, its stock and the balance are read under the write lock, so a
  // concurrent exchange cannot take the same unit or the same points.
  Transaction txn(db, Transaction::Mode::Immediate);
  ORVEN_TRY(HadiahForExchange hadiah, read_for_exchange(db, id_hadiah));
  if (kHadiahHargaPoint.below(hadiah.harga)) return fail(std::string(kHargaPointMinimal));
  if (!has_stock(hadiah.stok)) return out_of_stock(hadiah.nama);

  std::int64_t saldo = active_point_balance(db, id_member);
  if (saldo < hadiah.harga) {
    return TukarHadiahResult{
        false, fmt::format("Point tidak cukup. Saldo: {} pt, dibutuhkan: {} pt", saldo, hadiah.harga), saldo};
  }
  // The balances before and after are the ledger's replay, reckoned from the
  // true balance: one past 64 bits stays saturated after the price.
  PointLogBalances b =
      write_point_log(db, PointLogEntry{id_member, std::nullopt, kTipeDebit, hadiah.harga,
                                        "Tukar hadiah: " + hadiah.nama, kRedeemHadiah, id_hadiah, std::nullopt});
  if (hadiah.stok != kUnlimited && db.query(kTakeOneUnit).bind_all(id_hadiah, local_now_text()).run() != 1) {
    return out_of_stock(hadiah.nama);  // the guard rolls the debit back
  }
  update_member_point_totals(db, id_member, -hadiah.harga, 0, hadiah.harga);
  txn.commit();
  return TukarHadiahResult{true, fmt::format("Berhasil menukar {} pt dengan '{}'", hadiah.harga, hadiah.nama),
                           b.saldo_sesudah};
}

void add_hadiah_stored_rules(StoredRules& rules) {
  rules.bounds.push_back(kHadiahHargaPoint);
  rules.bounds.push_back(kHadiahStok);
  rules.texts.push_back({"point_hadiah", "nama_hadiah", check_name_chars});
  rules.texts.push_back({"point_hadiah", "deskripsi", check_free_text});
  // A ledger row names its member, whom no writer deletes while it does, and
  // the sale it came from, if any; an exchanged reward may be deleted since;
  // the online edition's server numbers its rows its own way.
  rules.links.push_back({"point_log", "id_member", StoredLinkKind::Exists, "member", "id_member"});
  rules.links.push_back({"point_log", "id_penjualan", StoredLinkKind::Exists, "penjualan", "id_penjualan", "",
                         "c.id_penjualan IS NULL OR c.id_penjualan = ''"});
  rules.links.push_back({"point_log", "id_hadiah", StoredLinkKind::Outlived});
  rules.links.push_back({"point_log", "server_id", StoredLinkKind::Outside});
  rules.declare("point_hadiah", StoredForm::Key, {"id"});
  rules.declare("point_hadiah", StoredForm::Free, {"foto"});
  rules.declare("point_hadiah", StoredForm::Flag, {"is_active"});
  rules.declare("point_hadiah", StoredForm::Time, {"created_at", "updated_at"});
  // A ledger row earns or spends, on a discount or a reward when spent by a
  // member; it expires on a date.
  rules.declare("point_log", StoredForm::Key, {"id"});
  rules.declare("point_log", StoredForm::Set, {"tipe"}, {kTipeKredit, kTipeDebit});
  rules.declare("point_log", StoredForm::Set, {"jenis_redeem"}, {"diskon", "hadiah"});
  rules.declare("point_log", StoredForm::Figure, {"jumlah_point", "saldo_sebelum", "saldo_sesudah"});
  rules.declare("point_log", StoredForm::Free, {"keterangan"});
  rules.declare("point_log", StoredForm::Date, {"expired_at"});
  rules.declare("point_log", StoredForm::Time, {"created_at", "updated_at"});
  rules.declare("point_log", StoredForm::Flag, {"is_synced"});
}

}  // namespace orven::db
