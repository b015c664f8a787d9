// One page of the member list.

#include "base/log.h"
#include "db/master_data.h"
#include "db/master_data/paged_list.h"
#include "db/member.h"

namespace orven::db {
namespace {

// Gives the shared pager the member table's fixed SQL and turns each row into a MemberRow. The
// filtered count and the page query repeat the same three-column condition; they must change
// together, or the filtered total no longer matches the rows.
constexpr MasterSortColumn kMemberSort[] = {
    {"telepon", "telepon"}, {"created_at", "created_at"}, {"kode_member", "kode_member"}};
constexpr MasterPagedTable kMemberTable = {
    "SELECT id_member, kode_member, nama, alamat, telepon, created_at FROM member",
    "SELECT COUNT(*) FROM member",
    "SELECT COUNT(*) FROM member WHERE nama LIKE ?1 OR kode_member LIKE ?1 OR telepon LIKE ?1",
    " WHERE nama LIKE ?1 OR kode_member LIKE ?1 OR telepon LIKE ?1",
    kMemberSort,
    "nama",
};

}  // namespace

Page<MemberRow> get_member_paginated(Db& db, const PageRequest& request) {
  auto page = read_master_page<MemberRow>(db, kMemberTable, request, [](const Query& q) {
    // Read by position: the indexes follow the column order of the SELECT in kMemberTable.
    return MemberRow{q.int64(0), q.opt_text(1), q.opt_text(2), q.opt_text(3), q.opt_text(4), q.opt_text(5)};
  });
  log::debug(kMasterLog, "👥 Member page={} -> {} rows (filtered={} total={})", request.page, page.data.size(),
             page.filtered, page.total);
  return page;
}

}  // namespace orven::db
