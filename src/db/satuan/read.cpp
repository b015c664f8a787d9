// The searched list of the unit screen.

#include "base/log.h"
#include "db/master_data/paged_list.h"
#include "db/satuan.h"

namespace orven::db {
namespace {

// Lists the units for the unit screen with one of two statements: a search that is blank after
// trimming takes the one without a condition, another search the LIKE one. Both select the same
// columns in the same order, because one loop reads either by position.
constexpr std::string_view kSelectSatuanAll =
    "SELECT id_satuan, nama_satuan, urutan, created_at FROM data_satuan ORDER BY urutan ASC, nama_satuan ASC";
constexpr std::string_view kSelectSatuanSearch =
    "SELECT id_satuan, nama_satuan, urutan, created_at FROM data_satuan WHERE nama_satuan LIKE ?1 "
    "ORDER BY urutan ASC, nama_satuan ASC";

}  // namespace

std::vector<SatuanRow> get_satuan_all(Db& db, std::string_view search) {
  std::string_view trimmed = trim_white_space(search);
  auto q = db.query(trimmed.empty() ? kSelectSatuanAll : kSelectSatuanSearch);
  // Bound only for the search statement; the other has no placeholder.
  if (!trimmed.empty()) q.bind_all(like_pattern(trimmed));
  std::vector<SatuanRow> out;
  while (q.step()) out.push_back({q.int64(0), q.text(1), urutan_or_zero(q, 2), q.opt_text(3)});
  log::debug(kMasterLog, "📏 Satuan: {} rows", out.size());
  return out;
}

}  // namespace orven::db
