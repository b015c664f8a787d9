// The counter's search for texts with grams: the products all their lists
// hold, walked in the lists' order a batch at a time, each batch's
// answer taken from the search's own statement over the products walked so
// far until no product further on can change it.

#include <fmt/format.h>

#include <array>
#include <string>

#include "db/derived/product_search_walk.h"
#include "db/kasir/product_row.h"

namespace orven::db::kasir_detail {
namespace {

// The first batch holds a page and a little; each next one is twice as long,
// so a text whose lists hold many products that fail its LIKE still costs
// few rounds.
constexpr std::size_t kWalkedSearchFirstBatch = 64;
constexpr std::size_t kWalkedSearchLargestBatch = 16384;

// Where the walk of one part of the list (in stock, not in stock) stands.
struct WalkedPart {
  bool finished = false;
  std::optional<std::string> last_nama;  // of the last product walked
};

// Whether a product further on in `part` can order before a row of this
// name: not once the part is walked to its end, nor before a name its walk has
// already passed.
bool walked_past(const WalkedPart& part, const std::string& nama) {
  return part.finished || (part.last_nama && nama < *part.last_nama);
}

// Whether the rows answered over the products walked so far are the whole
// answer: the page is full and no product further on can come before its
// last row, or every product has been walked.
bool answer_settled(const std::vector<ProdukKasirRow>& rows, std::size_t limit, const std::array<WalkedPart, 2>& parts,
                    SearchOrder order) {
  if (parts[0].finished && parts[1].finished) return true;
  if (rows.size() < limit) return false;
  // In list order, the parts are walked one after the other and every product
  // further on orders after every product walked.
  if (order == SearchOrder::ListOrder) return true;
  for (const ProdukKasirRow& r : rows) {
    bool covered = r.stok_dasar >= r.konversi;
    // Only products of the in-stock part have units the stock covers.
    bool settled = covered ? walked_past(parts[0], r.nama_produk)
                           : walked_past(parts[0], r.nama_produk) && walked_past(parts[1], r.nama_produk);
    if (!settled) return false;
  }
  return true;
}

}  // namespace

std::optional<std::vector<ProdukKasirRow>> search_walked_lists(Db& db, const ProductSearchPlan& plan,
                                                               const std::string& pattern, std::int64_t limit,
                                                               const SearchStatements& statements) {
  std::array<ProductGramWalk, 2> walks = {ProductGramWalk(db, plan.match, 0), ProductGramWalk(db, plan.match, 1)};
  std::array<WalkedPart, 2> parts;
  std::string ids;
  std::size_t batch = kWalkedSearchFirstBatch;
  for (;;) {
    for (std::size_t taken = 0; taken < batch;) {
      std::size_t p = parts[0].finished ? 1 : 0;
      if (parts[p].finished) break;
      std::optional<ListedProduct> listed = walks[p].next();
      if (!listed) {
        if (walks[p].failed()) return std::nullopt;
        parts[p].finished = true;
        continue;
      }
      ids += ids.empty() ? "[" : ",";
      ids += std::to_string(listed->id_produk);
      parts[p].last_nama = std::move(listed->nama);
      ++taken;
    }
    auto q = db.query(statements.by_listed_ids);
    q.bind(1, pattern).bind(2, limit).bind(3, ids.empty() ? std::string("[]") : ids + "]");
    std::vector<ProdukKasirRow> rows;
    while (q.step()) rows.push_back(read_product_row(q));
    if (answer_settled(rows, static_cast<std::size_t>(limit), parts, statements.order)) return rows;
    batch = std::min(batch * 2, kWalkedSearchLargestBatch);
  }
}

}  // namespace orven::db::kasir_detail
