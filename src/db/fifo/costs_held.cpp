// Whether the costs the rebuild prices again from the history are the ones
// their own records hold: each sale line's cost what its slices took, from
// its own product, on a stock-out of those pieces the rebuild pairs with it;
// each return put back into layers on a stock-in of its pieces at its sale's
// buying price; each purchase layer's line priced at its price times its
// quantity. The writers keep all of it, and the rebuild prices from those
// records, so a cost they no longer hold is one the rebuild would change.

#include <algorithm>
#include <array>
#include <span>
#include <string_view>
#include <tuple>

#include "db/fifo.h"
#include "db/fifo/costs_held.h"
#include "db/fifo/fifo_sql.h"
#include "db/store/money.h"

namespace orven::db {
namespace {

// The three sides of the sales. The writers add a sale's lines, slices and
// stock-outs together (an edit takes them all away and adds them again), so
// in the order they are stored each sale's rows of each side come together
// and the sales come in the same order on every side: three passes over the
// tables in place pair them. A file whose rows are stored otherwise is paired
// by each side's index on its document instead, which reads the same rows a
// seek at a time.
constexpr std::string_view kSaleLines =
    "SELECT CAST(id_penjualan AS TEXT), id_penjualan_detail, id_produk, id_satuan, hpp_fifo FROM penjualan_detail {}";
constexpr std::string_view kSaleSlices =
    "SELECT CAST(COALESCE(id_penjualan, '') AS TEXT), id_penjualan_detail, id_produk, jumlah, hpp_subtotal "
    "FROM stok_batch_keluar {}";
// The stock-outs of a piece or more; those of a voided sale take no part in
// the replay (kVoidSales, whose few names are held apart rather than sought
// for every stock-out).
const std::string kSaleStockOuts = fmt::format(
    "SELECT CAST(COALESCE(no_referensi, '') AS TEXT), id, id_produk, COALESCE(id_satuan, 1), qty, {} "
    "FROM stok_keluar {{}} WHERE sumber = 'penjualan' AND qty >= 1 {{}}",
    fifo_sql::kMovementReplayTime);

// A return line put back into layers (a row of its return takes back a slice
// of its product) has its stock-in of its pieces, paired as the rebuild pairs
// them, and the buying price its sale's regular lines of its product and
// unit carry, as the return's writer copies it. Returns are few: one
// statement over them, numbered as the rebuild numbers them.
const std::string kReturnsOffTheirRecords = fmt::format(
    R"sql(
WITH moved AS (
  SELECT COALESCE(no_referensi, '') AS ref, id_produk, COALESCE(id_satuan, 1) AS unit, qty,
         ROW_NUMBER() OVER (PARTITION BY COALESCE(no_referensi, ''), id_produk, COALESCE(id_satuan, 1)
                            ORDER BY {replay_time}, id) AS nth
  FROM stok_masuk
  WHERE sumber = 'retur_penjualan' AND qty >= 1 AND COALESCE(no_referensi, '') NOT IN ({cancelled})
),
returned AS (
  SELECT d.id_retur, COALESCE(r.no_retur, '') AS ref, r.id_penjualan, d.id_produk, d.id_satuan AS unit,
         d.harga_beli_copy, {pieces} AS pieces,
         ROW_NUMBER() OVER (PARTITION BY COALESCE(r.no_retur, ''), d.id_produk, d.id_satuan ORDER BY d.id) AS nth
  FROM retur_penjualan_detail d JOIN retur_penjualan r ON r.id_retur = d.id_retur
  WHERE r.status = 'selesai'
),
sides AS (
  SELECT l.ref, l.id_produk, l.unit, l.nth, l.pieces, NULL AS qty,
         l.harga_beli_copy IS NOT (SELECT COALESCE(MAX(p.harga_beli_copy), 0) FROM penjualan_detail p
                                   WHERE p.id_penjualan = l.id_penjualan AND p.id_produk = l.id_produk
                                     AND p.id_satuan = l.unit AND p.is_bonus = 0) AS off
  FROM returned l
  WHERE EXISTS (SELECT 1 FROM stok_batch_retur b JOIN stok_batch_keluar k ON k.id = b.id_keluar
                WHERE b.id_retur = l.id_retur AND k.id_produk = l.id_produk)
  UNION ALL
  SELECT ref, id_produk, unit, nth, NULL, qty, 0 FROM moved
)
SELECT id_produk FROM sides GROUP BY ref, id_produk, unit, nth
HAVING COUNT(pieces) = 1 AND (MAX(off) OR MAX(pieces) IS NOT MAX(qty))
)sql",
    fmt::arg("replay_time", fifo_sql::kMovementReplayTime), fmt::arg("cancelled", fifo_sql::kCancelledReturns),
    fmt::arg("pieces",
             saturated_product_sql("CASE WHEN d.konversi_copy >= 2 THEN d.konversi_copy ELSE 1 END", "d.jumlah")));

// A purchase layer's line is priced at its buying price times its quantity,
// as the purchase's writer prices a line it takes (a line stored apart from
// its price is the online edition's, whose import rebuilds).
const std::string kPurchasesOffTheirRecords = fmt::format(
    "SELECT b.id_produk FROM stok_batch_fifo b JOIN pembelian_detail p "
    "ON p.id_pembelian_detail = b.id_pembelian_detail WHERE p.subtotal IS NOT {}",
    saturated_product_sql("p.harga_beli", "p.jumlah"));

// A whole number as stored, or none for NULL or a value of another kind.
// Read through the column's value, which takes the connection's lock once
// where each typed read takes it again: the pass reads millions of them.
std::optional<std::int64_t> whole(const Query& q, int col) {
  sqlite3_value* v = q.value(col);
  if (sqlite3_value_type(v) != SQLITE_INTEGER) return std::nullopt;
  return sqlite3_value_int64(v);
}

// A text column as stored, valid until the next step.
std::string_view text_at(const Query& q, int col) {
  sqlite3_value* v = q.value(col);
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
  return text == nullptr ? std::string_view() : std::string_view(text, sqlite3_value_bytes(v));
}

struct SaleLine {
  std::optional<std::int64_t> id, produk, satuan, hpp;
};
struct SaleSlice {
  std::optional<std::int64_t> line, produk, jumlah, nilai;
};
struct SaleStockOut {
  std::optional<std::int64_t> id, produk, satuan, qty;
  std::string at;
};

void read_row(const Query& q, SaleLine& l) { l = {whole(q, 1), whole(q, 2), whole(q, 3), whole(q, 4)}; }
void read_row(const Query& q, SaleSlice& s) { s = {whole(q, 1), whole(q, 2), whole(q, 3), whole(q, 4)}; }
void read_row(const Query& q, SaleStockOut& o) {
  o.id = whole(q, 1);
  o.produk = whole(q, 2);
  o.satuan = whole(q, 3);
  o.qty = whole(q, 4);
  o.at.assign(text_at(q, 5));  // into the text it held before: a sale at a time allocates nothing
}

// One side of the sales, read a document at a time into rows it keeps for
// the next document.
template <class Row>
class DocumentRows {
 public:
  DocumentRows(Db& db, const std::string& sql) : q_(db.query(sql)) { more_ = q_.step(); }
  // The document of the next row, valid until the next take.
  std::optional<std::string_view> next_document() const {
    if (!more_) return std::nullopt;
    return text_at(q_, 0);
  }
  // The rows of `doc` that come next (none when another document does).
  std::span<Row> take(std::string_view doc) {
    std::size_t n = 0;
    while (more_ && text_at(q_, 0) == doc) {
      if (n == rows_.size()) rows_.emplace_back();
      read_row(q_, rows_[n++]);
      more_ = q_.step();
    }
    return std::span<Row>(rows_.data(), n);
  }

 private:
  Query q_;
  bool more_ = false;
  std::vector<Row> rows_;
};

void list(std::set<std::int64_t>& off, const std::optional<std::int64_t>& produk) {
  if (produk) off.insert(*produk);
}

// What a line's slices took.
struct Taken {
  std::int64_t jumlah = 0, nilai = 0;
  bool any = false, whole_figures = true, of_its_product = true;
};

// One sale's lines (in line order) held to their slices and to the
// stock-outs the rebuild pairs with them. The sale's rows are sorted in place.
class SaleCheck {
 public:
  void run(std::span<SaleLine> lines, std::span<SaleSlice> slices, std::span<SaleStockOut> outs,
           std::set<std::int64_t>& off) {
    take_slices(lines, slices, off);
    pair_stock_outs(lines, outs);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const Taken& t = taken_[i];
      if (!t.any) continue;  // costed from no slice: nothing to hold it to
      bool held =
          t.whole_figures && t.of_its_product && lines[i].hpp == t.nilai && paired_[i] && *paired_[i] == t.jumlah;
      if (!held) list(off, lines[i].produk);
    }
  }

 private:
  // Each line's slices (a slice of a line its sale does not hold is listed).
  void take_slices(std::span<SaleLine> lines, std::span<SaleSlice> slices, std::set<std::int64_t>& off) {
    taken_.assign(lines.size(), Taken{});
    std::sort(slices.begin(), slices.end(), [](const SaleSlice& a, const SaleSlice& b) { return a.line < b.line; });
    std::size_t i = 0;
    for (const SaleSlice& s : slices) {
      while (i < lines.size() && lines[i].id < s.line) ++i;
      if (i == lines.size() || lines[i].id != s.line) {
        list(off, s.produk);
        continue;
      }
      Taken& t = taken_[i];
      t.any = true;
      t.whole_figures = t.whole_figures && s.jumlah && s.nilai;
      t.jumlah = saturating_add(t.jumlah, s.jumlah.value_or(0));
      t.nilai = saturating_add(t.nilai, s.nilai.value_or(0));
      if (s.produk != lines[i].produk) {
        t.of_its_product = false;
        list(off, s.produk);
      }
    }
  }

  // The n-th stock-out of a product and unit, in replay order (its time, then
  // its id), goes with the n-th line of them, in line order.
  void pair_stock_outs(std::span<const SaleLine> lines, std::span<SaleStockOut> outs) {
    paired_.assign(lines.size(), std::nullopt);
    by_key_.resize(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) by_key_[i] = i;
    std::stable_sort(by_key_.begin(), by_key_.end(), [&](std::size_t a, std::size_t b) {
      return std::tie(lines[a].produk, lines[a].satuan) < std::tie(lines[b].produk, lines[b].satuan);
    });
    std::sort(outs.begin(), outs.end(), [](const SaleStockOut& a, const SaleStockOut& b) {
      return std::tie(a.produk, a.satuan, a.at, a.id) < std::tie(b.produk, b.satuan, b.at, b.id);
    });
    std::size_t o = 0;
    for (std::size_t k = 0; k < by_key_.size();) {
      const SaleLine& first = lines[by_key_[k]];
      auto key = std::tie(first.produk, first.satuan);
      while (o < outs.size() && std::tie(outs[o].produk, outs[o].satuan) < key) ++o;
      for (; k < by_key_.size() && std::tie(lines[by_key_[k]].produk, lines[by_key_[k]].satuan) == key; ++k) {
        if (o < outs.size() && std::tie(outs[o].produk, outs[o].satuan) == key) paired_[by_key_[k]] = outs[o++].qty;
      }
    }
  }

  std::vector<Taken> taken_;
  std::vector<std::optional<std::int64_t>> paired_;  // the quantity of each line's stock-out
  std::vector<std::size_t> by_key_;
};

// The sales whose stock-outs take no part in the replay, few beside the
// rest: sorted, and sought once a sale.
class VoidSales {
 public:
  explicit VoidSales(Db& db) {
    auto q = db.query(fifo_sql::kVoidSales);
    while (q.step()) names_.emplace_back(text_at(q, 0));
    std::sort(names_.begin(), names_.end());
  }
  bool contains(const std::string& doc) const { return std::binary_search(names_.begin(), names_.end(), doc); }

 private:
  std::vector<std::string> names_;
};

// The three sides of the sales, each read in the order given, and the check
// of a sale on the rows each side has of it next.
class SaleSides {
 public:
  SaleSides(Db& db, SalesPairing pairing)
      : lines_(db, fmt::format(fmt::runtime(kSaleLines),
                               stored(pairing) ? "NOT INDEXED" : "ORDER BY id_penjualan, id_penjualan_detail")),
        slices_(db, fmt::format(fmt::runtime(kSaleSlices), stored(pairing) ? "NOT INDEXED" : "ORDER BY id_penjualan")),
        outs_(db, fmt::format(fmt::runtime(kSaleStockOuts), stored(pairing) ? "NOT INDEXED" : "",
                              stored(pairing) ? "" : "ORDER BY no_referensi")),
        voided_(db) {}

  // The document of the next row of each side.
  std::array<std::optional<std::string_view>, 3> next_documents() const {
    return {lines_.next_document(), slices_.next_document(), outs_.next_document()};
  }
  void check(const std::string& doc, std::set<std::int64_t>& off) {
    std::span<SaleLine> lines = lines_.take(doc);
    std::span<SaleSlice> slices = slices_.take(doc);
    std::span<SaleStockOut> outs = outs_.take(doc);
    sale_.run(lines, slices, voided_.contains(doc) ? std::span<SaleStockOut>() : outs, off);
  }

 private:
  static bool stored(SalesPairing pairing) { return pairing == SalesPairing::InStoredOrder; }

  DocumentRows<SaleLine> lines_;
  DocumentRows<SaleSlice> slices_;
  DocumentRows<SaleStockOut> outs_;
  VoidSales voided_;
  SaleCheck sale_;
};

// The sales paired in the order their rows are stored, each sale as its
// lines come; false when a sale's rows of a side do not come together or the
// sides do not come in the same order, and what it listed is then no answer.
bool check_sales_in_stored_order(Db& db, std::set<std::int64_t>& off) {
  SaleSides sides(db, SalesPairing::InStoredOrder);
  std::vector<std::size_t> seen;  // each sale's lines come together once
  std::hash<std::string_view> hash;
  std::string doc;
  while (std::optional<std::string_view> next = sides.next_documents()[0]) {
    doc.assign(*next);
    seen.push_back(hash(doc));
    sides.check(doc, off);
  }
  auto [lines, slices, outs] = sides.next_documents();
  if (slices || outs) return false;
  std::sort(seen.begin(), seen.end());
  return std::adjacent_find(seen.begin(), seen.end()) == seen.end();
}

// The sales paired through each side's index on its document, each sale as
// the first of the sides comes to it.
void check_sales_by_document(Db& db, std::set<std::int64_t>& off) {
  SaleSides sides(db, SalesPairing::ByDocument);
  std::string doc;
  while (true) {
    std::optional<std::string_view> first;
    for (std::optional<std::string_view> d : sides.next_documents()) {
      if (d && (!first || *d < *first)) first = d;
    }
    if (!first) break;
    doc.assign(*first);
    sides.check(doc, off);
  }
}

void list_each(Db& db, const std::string& sql, std::set<std::int64_t>& off) {
  auto q = db.query(sql);
  while (q.step()) list(off, whole(q, 0));
}

}  // namespace

std::set<std::int64_t> products_with_sale_costs_off_their_records(Db& db, SalesPairing pairing) {
  std::set<std::int64_t> off;
  if (pairing == SalesPairing::InStoredOrder && check_sales_in_stored_order(db, off)) return off;
  off.clear();
  check_sales_by_document(db, off);
  return off;
}

std::set<std::int64_t> products_with_costs_off_their_records(Db& db) {
  std::set<std::int64_t> off = products_with_sale_costs_off_their_records(db, SalesPairing::InStoredOrder);
  list_each(db, kReturnsOffTheirRecords, off);
  list_each(db, kPurchasesOffTheirRecords, off);
  return off;
}

}  // namespace orven::db
