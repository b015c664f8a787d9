// The walk over the search lists' word index (see product_search_walk.h).

#include "db/derived/product_search_walk.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace orven::db {
namespace {

// The index answers a query in its numbers' order and from a number on; each
// number names one listed product.
constexpr std::string_view kGramWalkRead =
    "SELECT c.nama, c.id_produk, typeof(c.nama) = 'text', t.rowid FROM cari_produk_teks t "
    "CROSS JOIN cari_produk c ON c.kunci = t.rowid "
    "WHERE cari_produk_teks MATCH ?1 AND t.rowid > ?2 AND t.rowid <= ?3 ORDER BY t.rowid LIMIT ?4";
// The first read holds a page and a little; each next one is twice as long,
// so a query whose first products fail the search's LIKE costs few reads.
constexpr std::int64_t kGramWalkFirstRead = 64;
constexpr std::int64_t kGramWalkLargestRead = 4096;
// The in-stock flag sits above the numbers: each part is one range of keys.
constexpr std::int64_t kGramWalkPart = std::int64_t{1} << 62;

}  // namespace

ProductGramWalk::ProductGramWalk(Db& db, std::optional<std::string> match, std::int64_t habis)
    : db_(db), match_(std::move(match)), habis_(habis), after_(habis * kGramWalkPart - 1),
      read_size_(kGramWalkFirstRead) {
  finished_ = !match_ || habis_ < 0 || habis_ > 1;
}

std::optional<ListedProduct> ProductGramWalk::next() {
  if (finished_) return std::nullopt;
  if (next_ == read_.size()) {
    read_.clear();
    next_ = 0;
    if (!at_end_) {
      std::int64_t last = habis_ == 0 ? kGramWalkPart - 1 : std::numeric_limits<std::int64_t>::max();
      auto q = db_.query(kGramWalkRead);
      q.bind_all(*match_, after_, last, read_size_);
      while (q.step()) {
        if (q.int64(2) == 0) {
          failed_ = finished_ = true;
          return std::nullopt;
        }
        read_.push_back(ListedProduct{q.text(0), q.int64(1)});
        after_ = q.int64(3);
      }
      at_end_ = static_cast<std::int64_t>(read_.size()) < read_size_;
      read_size_ = std::min(read_size_ * 2, kGramWalkLargestRead);
    }
    if (read_.empty()) {
      finished_ = true;
      return std::nullopt;
    }
  }
  return std::move(read_[next_++]);
}

}  // namespace orven::db
