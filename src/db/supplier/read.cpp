// One page of the supplier list.

#include "base/log.h"
#include "db/master_data.h"
#include "db/master_data/paged_list.h"
#include "db/supplier.h"

namespace orven::db {
namespace {

// Each pair is a sort key and its column; any other key sorts by nama, the table's last entry.
constexpr MasterSortColumn kSupplierSort[] = {{"created_at", "created_at"}, {"telepon", "telepon"}};
// The filtered count and the page's WHERE hold the same condition and must change together, or the
// count disagrees with the rows.
constexpr MasterPagedTable kSupplierTable = {
    "SELECT id_supplier, nama, alamat, telepon, created_at FROM supplier",
    "SELECT COUNT(*) FROM supplier",
    "SELECT COUNT(*) FROM supplier WHERE nama LIKE ?1 OR telepon LIKE ?1 OR alamat LIKE ?1",
    " WHERE nama LIKE ?1 OR telepon LIKE ?1 OR alamat LIKE ?1",
    kSupplierSort,
    "nama",
};

}  // namespace

Page<SupplierRow> get_supplier_paginated(Db& db, const PageRequest& request) {
  auto page = read_master_page<SupplierRow>(db, kSupplierTable, request, [](const Query& q) {
    // Indexes follow the SELECT's column order: 0 is id_supplier, 4 is created_at.
    return SupplierRow{q.int64(0), q.opt_text(1), q.opt_text(2), q.opt_text(3), q.opt_text(4)};
  });
  log::debug(kMasterLog, "🏭 Supplier page={} -> {} rows (filtered={} total={})", request.page, page.data.size(),
             page.filtered, page.total);
  return page;
}

}  // namespace orven::db
