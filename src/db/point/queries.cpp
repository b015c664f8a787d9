// The read-only questions about one member's points.

#include <fmt/format.h>

#include <algorithm>

#include "db/point/point_internal.h"
#include "db/store/money.h"
#include "db/store/page_offset.h"

namespace orven::db {
namespace {

// Answers what a screen asks about one member's points and turns the answers into JSON. Balances
// are replayed from the ledger on each call, through active_point_balance or exact_balance_at,
// while the earned and used sums and the history page are read straight from point_log. The two
// functions that depend on the settings load them first and hand a failure on to the caller.
// Nothing here writes a row or opens a transaction.
constexpr std::string_view kSelectMemberName = "SELECT COALESCE(nama, '') FROM member WHERE id_member = ?1";
// Adds up each credit row, expired or not, so earned less used need not equal the active balance.
const std::string kSumKredit =
    fmt::format("SELECT {} FROM point_log WHERE id_member = ?1 AND tipe = 'kredit'", saturated_sum_sql("jumlah_point"));
// Takes in each debit row whatever its kind: redemptions, points of a sale taken back and the
// clean-up's write-offs.
const std::string kSumDebit =
    fmt::format("SELECT {} FROM point_log WHERE id_member = ?1 AND tipe = 'debit'", saturated_sum_sql("jumlah_point"));
constexpr std::string_view kCountLog = "SELECT COUNT(*) FROM point_log WHERE id_member = ?1";
// Sorted by id, the key the replay runs on, but newest first, so the top row of page 1 is the last
// one booked.
constexpr std::string_view kSelectPage =
    "SELECT id, tipe, jumlah_point, saldo_sebelum, saldo_sesudah, keterangan, jenis_redeem, expired_at, created_at "
    "FROM point_log WHERE id_member = ?1 ORDER BY id DESC LIMIT ?2 OFFSET ?3";

constexpr std::string_view kPointQueriesMemberNotFound = "Member tidak ditemukan: ";

// A NULL name comes back as an empty string, so the no-rows branch means the member does not
// exist. A DbError gets the same prefix and becomes a failure instead of leaving the function.
Result<std::string> member_name(Db& db, std::int64_t id_member) {
  try {
    auto q = db.query(kSelectMemberName);
    q.bind_all(id_member);
    if (!q.step()) return fail(std::string(kPointQueriesMemberNotFound) + "Query returned no rows");
    return q.text(0);
  } catch (const DbError& e) {
    return fail(std::string(kPointQueriesMemberNotFound) + e.what());
  }
}

// Expects SQL with the member id as its one parameter and an aggregate as its one column. An
// aggregate without GROUP BY yields a row even when nothing matches, so a member without ledger
// rows needs no special case.
std::int64_t sum_of(Db& db, std::string_view sql, std::int64_t id_member) {
  auto q = db.query(sql);
  q.bind_all(id_member);
  return q.single_int64();
}

}  // namespace

Json to_json(const PointInfoMember& r) {
  return Json{{"id_member", r.id_member},
              {"nama", r.nama},
              {"saldo_point", r.saldo_point},
              {"nilai_diskon", r.nilai_diskon},
              {"bisa_redeem_diskon", r.bisa_redeem_diskon},
              {"bisa_redeem_hadiah", r.bisa_redeem_hadiah},
              {"min_redeem_diskon", r.min_redeem_diskon},
              {"min_redeem_hadiah", r.min_redeem_hadiah},
              {"nilai_per_point", r.nilai_per_point},
              {"nominal_per_point", r.nominal_per_point},
              {"allow_diskon", r.allow_diskon},
              {"allow_hadiah", r.allow_hadiah}};
}

Json to_json(const PreviewPointDiskon& r) {
  return Json{{"point_digunakan", r.point_digunakan},
              {"potongan_rupiah", r.potongan_rupiah},
              {"saldo_sebelum", r.saldo_sebelum},
              {"saldo_sesudah", r.saldo_sesudah}};
}

Json to_json(const PointStatMember& r) {
  return Json{{"saldo_aktif", r.saldo_aktif}, {"total_earned", r.total_earned}, {"total_used", r.total_used}};
}

// created_at needs no null handling here because get_point_riwayat has already replaced a missing
// one with an empty string.
Json to_json(const PointLogRow& r) {
  return Json{{"id", r.id},
              {"tipe", r.tipe},
              {"jumlah_point", r.jumlah_point},
              {"saldo_sebelum", r.saldo_sebelum},
              {"saldo_sesudah", r.saldo_sesudah},
              {"keterangan", json_or_null(r.keterangan)},
              {"jenis_redeem", json_or_null(r.jenis_redeem)},
              {"expired_at", json_or_null(r.expired_at)},
              {"created_at", r.created_at}};
}

// Starting from Json::array() makes a page without rows come out as an empty list and not as null.
Json to_json(const RiwayatPointPage& r) {
  Json data = Json::array();
  for (const PointLogRow& row : r.data) data.push_back(to_json(row));
  return Json{{"data", std::move(data)},
              {"total", r.total},
              {"page", r.page},
              {"per_page", r.per_page},
              {"saldo_aktif", r.saldo_aktif}};
}

Result<PointInfoMember> get_point_info_member(Db& db, std::int64_t id_member) {
  ORVEN_TRY(PointSettingRow s, load_point_setting(db));
  ORVEN_TRY(std::string nama, member_name(db, id_member));
  std::int64_t saldo = active_point_balance(db, id_member);
  // Only the value 1 switches a flag on here.
  bool active = s.is_active == 1;
  // The bisa_ flags combine the master switch, the permission and the minimum, while the allow_
  // flags repeat the permission alone. With a balance of 50, a minimum of 100 and all switches at
  // 1, allow_diskon is true and bisa_redeem_diskon false.
  return PointInfoMember{id_member,
                         std::move(nama),
                         saldo,
                         saturating_mul(saldo, s.nilai_per_point),
                         active && s.allow_diskon == 1 && saldo >= s.min_redeem_diskon,
                         active && s.allow_hadiah == 1 && saldo >= s.min_redeem_hadiah,
                         s.min_redeem_diskon,
                         s.min_redeem_hadiah,
                         s.nilai_per_point,
                         s.nominal_per_point,
                         s.allow_diskon == 1,
                         s.allow_hadiah == 1};
}

// Books nothing and takes only nilai_per_point from the settings; whether a redemption is open to
// the member is answered by get_point_info_member.
Result<PreviewPointDiskon> preview_point_diskon(Db& db, std::int64_t id_member, std::int64_t jumlah_point) {
  ORVEN_TRY(PointSettingRow s, load_point_setting(db));
  // Reckoned from the exact balance, as the redemption books it: a balance
  // past 64 bits stays saturated after the points, never "the limit less the points".
  WideInt exact = point_detail::exact_balance_at(point_detail::replay_member_ledger(db, id_member), local_today_text());
  std::int64_t saldo = saturate(exact);
  // A request above the balance is cut down to it, where redeem_point_diskon refuses it: 500 asked
  // with 300 held previews 300. Zero and negative requests preview as 0.
  std::int64_t used = std::min(jumlah_point, saldo);
  if (used < 1) used = 0;
  // With 300 held, 120 used and 100 rupiah a point this gives 120, 12000, 300 and 180. As used is
  // never above the balance, the subtraction cannot go below 0.
  return PreviewPointDiskon{used, saturating_mul(used, s.nilai_per_point), saldo, saturate(exact - used)};
}

// The sums span the whole ledger, the balance only what is live today: 100 earned, 30 redeemed and
// the rest expired but not yet written off gives 100, 30 and 0.
PointStatMember get_point_stat_member(Db& db, std::int64_t id_member) {
  PointStatMember out;
  out.total_earned = sum_of(db, kSumKredit, id_member);
  out.total_used = sum_of(db, kSumDebit, id_member);
  out.saldo_aktif = active_point_balance(db, id_member);
  return out;
}

RiwayatPointPage get_point_riwayat(Db& db, std::int64_t id_member, std::int64_t page) {
  RiwayatPointPage out;
  out.page = page;
  // Counts the member's whole ledger, not the page, so the caller can work out how many pages
  // there are.
  out.total = sum_of(db, kCountLog, id_member);
  auto q = db.query(kSelectPage);
  // The floor of 1 makes page 0 or a negative page read the first page's rows.
  q.bind_all(id_member, kRiwayatPerPage, page_offset(std::max<std::int64_t>(page, 1), kRiwayatPerPage));
  while (q.step()) {
    out.data.push_back(PointLogRow{q.int64(0), q.text(1), q.int64(2), q.int64(3), q.int64(4), q.opt_text(5),
                                   q.opt_text(6), q.opt_text(7), q.opt_text(8).value_or("")});
  }
  // Only the balance is guarded: a DbError from the count or the page read above still reaches the
  // caller.
  try {
    out.saldo_aktif = active_point_balance(db, id_member);
  } catch (const DbError&) {
    out.saldo_aktif = 0;  // the history still shows when the balance cannot be read
  }
  return out;
}

}  // namespace orven::db
