// Finding a member at the counter: by a search, or by the exact member code.

#include "db/codec/unicode_text.h"
#include "db/kasir.h"
#include "db/point.h"

namespace orven::db {
namespace {

constexpr std::string_view kSearchMember =
    "SELECT id_member, kode_member, nama, telepon, alamat, COALESCE(total_point, 0), "
    "COALESCE(total_point_earned, 0), COALESCE(total_point_used, 0) FROM member "
    "WHERE nama LIKE ?1 OR kode_member LIKE ?1 OR telepon LIKE ?1 ORDER BY nama ASC LIMIT ?2";
constexpr std::string_view kMemberByCode =
    "SELECT id_member, kode_member, nama, telepon, alamat, COALESCE(total_point, 0), "
    "COALESCE(total_point_earned, 0), COALESCE(total_point_used, 0) FROM member WHERE kode_member = ?1 LIMIT 1";

// A member as the counter shows it: its balance is the ledger's, what the
// exchange and the redemption check against (the kept total_point drifts
// from it once a voided sale's points were already spent, or points expire).
MemberKasirRow read_member(Db& db, const Query& q) {
  MemberKasirRow r{q.int64(0),    q.opt_text(1), q.opt_text(2), q.opt_text(3),
                   q.opt_text(4), q.int64(5),    q.int64(6),    q.int64(7)};
  r.total_point = active_point_balance(db, r.id_member);
  return r;
}

}  // namespace

Json to_json(const MemberKasirRow& r) {
  return Json{{"id_member", r.id_member},
              {"kode_member", json_or_null(r.kode_member)},
              {"nama", json_or_null(r.nama)},
              {"telepon", json_or_null(r.telepon)},
              {"alamat", json_or_null(r.alamat)},
              {"total_point", r.total_point},
              {"total_point_earned", r.total_point_earned},
              {"total_point_used", r.total_point_used}};
}

std::vector<MemberKasirRow> search_member(Db& db, std::string_view search) {
  std::string pattern = "%" + std::string(trim_white_space(search)) + "%";
  std::vector<MemberKasirRow> out;
  auto q = db.query(kSearchMember);
  q.bind_all(pattern, kMemberSearchLimit);
  while (q.step()) out.push_back(read_member(db, q));
  return out;
}

std::optional<MemberKasirRow> get_member_by_code(Db& db, std::string_view kode) {
  auto q = db.query(kMemberByCode);
  q.bind_all(kode);
  if (!q.step()) return std::nullopt;
  return read_member(db, q);
}

}  // namespace orven::db
