// The several-gram walk over the search lists (see product_search_walk.h).

#include "db/derived/product_search_walk.h"

#include <limits>
#include <utility>

namespace orven::db {
namespace {

// One index seek on the list's key (gram, habis, nama, id_produk) and the
// entries after it on the same leaf, mostly: lists that agree are then walked
// side by side without seeking again.
constexpr std::string_view kGramWalkSeek =
    "SELECT nama, id_produk, typeof(nama) = 'text' FROM cari_produk_gram "
    "WHERE gram = ?1 AND habis = ?2 AND (nama, id_produk) >= (?3, ?4) ORDER BY nama, id_produk LIMIT ?5";
constexpr std::int64_t kGramWalkEntriesPerSeek = 16;

bool same_listed_product(const ListedProduct& a, const ListedProduct& b) {
  return a.id_produk == b.id_produk && a.nama == b.nama;
}

// The list's order: the name's bytes (SQLite's binary collation), then the id.
bool listed_before(const ListedProduct& a, const ListedProduct& b) {
  int by_name = a.nama.compare(b.nama);
  return by_name < 0 || (by_name == 0 && a.id_produk < b.id_produk);
}

}  // namespace

ProductGramWalk::ProductGramWalk(Db& db, std::vector<std::string> grams, std::int64_t habis)
    : db_(db), grams_(std::move(grams)), habis_(habis), read_(grams_.size()) {
  target_.id_produk = std::numeric_limits<std::int64_t>::min();
  finished_ = grams_.empty();
}

std::optional<ListedProduct> ProductGramWalk::seek(std::size_t list) {
  ReadAhead& read = read_[list];
  while (read.next < read.entries.size() && listed_before(read.entries[read.next], target_)) ++read.next;
  if (read.next < read.entries.size()) return read.entries[read.next];
  if (read.at_end) return std::nullopt;
  read.entries.clear();
  read.next = 0;
  auto q = db_.query(kGramWalkSeek);
  q.bind_all(grams_[list], habis_, target_.nama, target_.id_produk, kGramWalkEntriesPerSeek);
  while (q.step()) {
    if (q.int64(2) == 0) {
      failed_ = true;
      return std::nullopt;
    }
    read.entries.push_back(ListedProduct{q.text(0), q.int64(1)});
  }
  read.at_end = static_cast<std::int64_t>(read.entries.size()) < kGramWalkEntriesPerSeek;
  if (read.entries.empty()) return std::nullopt;
  return read.entries.front();
}

std::optional<ListedProduct> ProductGramWalk::next() {
  if (finished_) return std::nullopt;
  // The target moves only forward: to a list's next entry or past a product
  // found in all of them. It is found once as many lists in a row agree.
  std::size_t agreeing = 0;
  std::size_t i = 0;
  while (agreeing < grams_.size()) {
    std::optional<ListedProduct> found = seek(i);
    if (!found) {
      finished_ = true;
      return std::nullopt;
    }
    if (agreeing > 0 && same_listed_product(*found, target_)) {
      ++agreeing;
    } else {
      target_ = std::move(*found);
      agreeing = 1;
    }
    i = (i + 1) % grams_.size();
  }
  ListedProduct hit = target_;
  if (target_.id_produk == std::numeric_limits<std::int64_t>::max()) {
    finished_ = true;
  } else {
    ++target_.id_produk;  // the least key after this product's
  }
  return hit;
}

}  // namespace orven::db
