// The category reads: the pick list and the searched list of the category screen.

#include "base/log.h"
#include "db/kategori.h"
#include "db/master_data/paged_list.h"

namespace orven::db {
namespace {

constexpr std::string_view kSelectKategoriList =
    "SELECT id_kategori, nama_kategori FROM kategori ORDER BY nama_kategori ASC";
constexpr std::string_view kSelectKategoriAll =
    "SELECT id_kategori, nama_kategori, slug, urutan, created_at FROM kategori "
    "ORDER BY urutan ASC, nama_kategori ASC";
constexpr std::string_view kSelectKategoriSearch =
    "SELECT id_kategori, nama_kategori, slug, urutan, created_at FROM kategori WHERE nama_kategori LIKE ?1 "
    "ORDER BY urutan ASC, nama_kategori ASC";

}  // namespace

std::vector<KategoriPick> get_kategori_list(Db& db) {
  std::vector<KategoriPick> out;
  auto q = db.query(kSelectKategoriList);
  while (q.step()) out.push_back({q.int64(0), q.text(1)});
  return out;
}

std::vector<KategoriRow> get_kategori_all(Db& db, std::string_view search) {
  std::string_view trimmed = trim_white_space(search);
  auto q = db.query(trimmed.empty() ? kSelectKategoriAll : kSelectKategoriSearch);
  if (!trimmed.empty()) q.bind_all(like_pattern(trimmed));
  std::vector<KategoriRow> out;
  while (q.step()) out.push_back({q.int64(0), q.text(1), q.opt_text(2), urutan_or_zero(q, 3), q.opt_text(4)});
  // The search text stays out of the log: it is what the user typed.
  log::debug(kMasterLog, "📂 Kategori: {} rows", out.size());
  return out;
}

}  // namespace orven::db
