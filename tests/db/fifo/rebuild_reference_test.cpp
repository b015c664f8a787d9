// The rebuild against a plain in-memory replay of the same history (every
// movement read, sorted and matched to its document line in memory), on seeded
// random histories full of the awkward cases: shared references, several lines
// per key, voided and cancelled documents, receipts without lines, bare dates,
// equal times, quantities below 1, rows without a unit and unknown products.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <random>
#include <set>
#include <tuple>

#include "db/fifo.h"
#include "test_support/test_db.h"

namespace orven::db {
namespace {

using LineKey = std::tuple<std::string, std::int64_t, std::int64_t>;

// Expected outcome of one replay, in the shape the checks compare directly: layers in ascending
// product id and, within a product, in queue order.
struct Replayed {
  std::vector<std::string> layers;  // "id_produk|jumlah|nilai", as the rebuild writes them
  // Keyed by id_penjualan_detail. A line that no replayed sale movement reached has no entry, and
  // its hpp_fifo is then expected to stay NULL.
  std::map<std::int64_t, std::int64_t> line_costs;
};

// Collects the first column as a set, so a reference shared by several documents appears once and
// says nothing about how many of them matched.
std::set<std::string> read_refs(Db& db, const std::string& sql) {
  std::set<std::string> refs;
  auto q = db.query_uncached(sql);
  while (q.step()) refs.insert(q.text(0));
  return refs;
}

// The query must return reference, product, unit and then two values, in that order. Rows with the
// same key queue up in the order they are read, so the caller's ORDER BY decides which line is
// used first.
std::map<LineKey, std::deque<std::pair<std::int64_t, std::int64_t>>> read_lines(Db& db, const std::string& sql) {
  std::map<LineKey, std::deque<std::pair<std::int64_t, std::int64_t>>> lines;
  auto q = db.query_uncached(sql);
  while (q.step()) lines[{q.text(0), q.int64(1), q.int64(2)}].emplace_back(q.int64(3), q.int64(4));
  return lines;
}

Replayed replay_in_memory(Db& db) {
  auto void_sales = read_refs(db, "SELECT id_penjualan FROM penjualan WHERE status = 'void'");
  // Works by invoice number, not by purchase: one void purchase is enough to put the number in the
  // set, even if a finished purchase carries the same number.
  auto void_purchases = read_refs(db, "SELECT no_faktur FROM pembelian WHERE status = 'void'");
  auto cancelled_returns = read_refs(db, "SELECT no_retur FROM retur_penjualan WHERE status = 'batal'");
  // Each entry is the buying price and the quantity in the line's own unit, which are multiplied
  // later to value the receipt.
  auto purchase_lines = read_lines(db,
                                   "SELECT p.no_faktur, d.id_produk, d.id_satuan, d.harga_beli, d.jumlah FROM "
                                   "pembelian_detail d JOIN pembelian p USING (id_pembelian) WHERE p.status = "
                                   "'selesai' ORDER BY d.id_pembelian_detail");
  auto return_lines = read_lines(db,
                                 "SELECT r.no_retur, d.id_produk, d.id_satuan, d.harga_beli_copy, d.jumlah FROM "
                                 "retur_penjualan_detail d JOIN retur_penjualan r USING (id_retur) WHERE r.status = "
                                 "'selesai' ORDER BY d.id");
  // The line id is the value that matters here; the 0 only fills the second place of the pair. No
  // status filter is needed, because movements of void sales are skipped before they can take a
  // line.
  auto sale_lines = read_lines(db,
                               "SELECT id_penjualan, id_produk, id_satuan, id_penjualan_detail, 0 FROM "
                               "penjualan_detail ORDER BY id_penjualan_detail");

  struct Event {
    std::string sort_key;
    int kind;
    std::int64_t id, id_produk, id_satuan, qty;
    std::string sumber, ref;
  };
  std::vector<Event> events;
  // 0 is stock in and 1 is stock out. The number picks the table and also breaks ties in the sort,
  // so at equal times receipts go first.
  for (int kind : {0, 1}) {
    auto q = db.query_uncached(std::string("SELECT id, id_produk, COALESCE(id_satuan, 1), qty, COALESCE(sumber, ''), "
                                           "COALESCE(no_referensi, ''), tanggal FROM ") +
                               (kind == 0 ? "stok_masuk" : "stok_keluar"));
    while (q.step()) {
      std::string tanggal = q.text(6);
      // A bare date has exactly 10 characters and is moved to midnight: "2024-01-02" becomes
      // "2024-01-02 00:00:00". Longer values stay as they are, so "2024-01-01 08:15" sorts just
      // before "2024-01-01 08:15:00".
      events.push_back({tanggal.size() > 10 ? tanggal : tanggal + " 00:00:00", kind, q.int64(0), q.int64(1), q.int64(2),
                        q.int64(3), q.text(4), q.text(5)});
    }
  }
  // The times compare as text, which works because they run from year down to second. The kind
  // must come before the id, as ids are counted per table and cannot order a receipt against a
  // stock-out.
  std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
    return std::tie(a.sort_key, a.kind, a.id) < std::tie(b.sort_key, b.kind, b.id);
  });

  // Drops a movement of a voided or cancelled document together with the movement that reversed
  // it. Dropping only one of the two would leave the queue short or long by that quantity. The
  // source has to match as well as the reference.
  auto skipped = [&](const Event& e) {
    auto in = [&](const std::set<std::string>& refs) { return refs.contains(e.ref); };
    if (e.kind == 0) {
      return (e.sumber == "pembelian" && in(void_purchases)) || (e.sumber == "void_penjualan" && in(void_sales)) ||
             (e.sumber == "retur_penjualan" && in(cancelled_returns));
    }
    return (e.sumber == "penjualan" && in(void_sales)) || (e.sumber == "batal_retur" && in(cancelled_returns)) ||
           (e.sumber == "void_pembelian" && in(void_purchases));
  };
  // Hands out each line at most once. A second movement with the same key gets the next line, and
  // nullopt once they are used up or if the key was never there.
  auto pop = [](auto& lines, const LineKey& key) -> std::optional<std::pair<std::int64_t, std::int64_t>> {
    auto it = lines.find(key);
    if (it == lines.end() || it->second.empty()) return std::nullopt;
    auto front = it->second.front();
    it->second.pop_front();
    return front;
  };

  // An ordered map, because the layers are later written out product by product and compared in
  // that order.
  std::map<std::int64_t, ReplayQueue> queues;
  Replayed out;
  for (const Event& e : events) {
    // This has to come before any pop: a skipped movement or one with a quantity of 0 or less must
    // not use up a line that a later movement should get.
    if (e.qty < 1 || skipped(e)) continue;
    ReplayQueue& queue = queues[e.id_produk];
    UnitPrice price = smallest_unit_price(db, e.id_produk);
    LineKey key{e.ref, e.id_produk, e.id_satuan};
    if (e.kind == 0) {
      std::optional<std::pair<std::int64_t, std::int64_t>> line;
      if (e.sumber == "pembelian") line = pop(purchase_lines, key);
      if (e.sumber == "retur_penjualan") line = pop(return_lines, key);
      // A matched line gives the whole value, whatever the movement's quantity: a line of 3 at
      // 1,500 makes the receipt worth 4,500 even when the movement says 10. Without a line, the
      // value comes from the product's own buying price.
      queue.push(e.qty, line ? line->first * line->second : price.value_of(e.qty));
    } else {
      // Every stock-out consumes from the queue, but only those with source penjualan have a sale
      // line to put the cost on.
      auto taken = queue.take(e.qty, price);
      if (e.sumber != "penjualan") continue;
      if (auto line = pop(sale_lines, key)) out.line_costs[line->first] = taken.nilai;
    }
  }
  for (const auto& [id_produk, queue] : queues) {
    for (const auto& layer : queue.layers()) {
      out.layers.push_back(std::to_string(id_produk) + "|" + std::to_string(layer.jumlah) + "|" +
                           std::to_string(layer.nilai));
    }
  }
  return out;
}

// Writes one random history whose choices all come from a single seeded generator, so a failing
// seed can be run again. Documents and movements are drawn independently, which is why many
// movements find no line for their key and many lines are never used.
class RandomHistory {
 public:
  RandomHistory(Db& db, std::uint64_t seed) : db_(db), rng_(seed) {}

  // The order matters: returns pick from the sales already written, and movements pick from the
  // references of all three kinds of document.
  void write() {
    for (std::int64_t p = 1; p <= 4; ++p) product(p);
    for (int i = 0; i < 6; ++i) purchase();
    for (int i = 0; i < 6; ++i) sale();
    for (int i = 0; i < 4; ++i) ret(i);
    for (int i = 0; i < 70; ++i) movement();
  }

 private:
  // Returns 0 to n - 1; n must be at least 1.
  std::int64_t pick(std::int64_t n) { return static_cast<std::int64_t>(rng_() % static_cast<std::uint64_t>(n)); }
  // The list must not be empty, since its size goes to pick().
  template <class T>
  T one_of(const std::vector<T>& values) {
    return values[static_cast<std::size_t>(pick(static_cast<std::int64_t>(values.size())))];
  }
  std::int64_t product_id() { return one_of<std::int64_t>({1, 2, 3, 4, 9}); }  // 9 is in no table
  std::int64_t unit() { return 1 + pick(2); }

  void product(std::int64_t p) {
    db_.query("INSERT INTO data_produk (id_produk, kode_produk, nama_produk, stok_dasar) VALUES (?1, ?2, ?2, 0)")
        .bind_all(p, "P" + std::to_string(p))
        .run();
    if (p == 4) return;  // no unit row: valued at 0
    db_.query("INSERT OR IGNORE INTO data_satuan (id_satuan, nama_satuan) VALUES (1, 'PCS'), (2, 'BOX')").run();
    // The box row goes in before the piece row, so the smallest unit is not simply the first one
    // written. A box costs 11,000 to 12,999 and a piece 900 to 1,199, so a box price is rarely
    // exactly 12 piece prices.
    db_.query("INSERT INTO data_produk_satuan (id_produk, id_satuan, harga_beli, konversi) VALUES (?1, ?2, ?3, ?4)")
        .bind_all(p, 2, 11'000 + pick(2'000), 12)
        .run();
    db_.query("INSERT INTO data_produk_satuan (id_produk, id_satuan, harga_beli, konversi) VALUES (?1, 1, ?2, 1)")
        .bind_all(p, 900 + pick(300))
        .run();
  }
  void purchase() {
    // References repeat, so two purchases (one of them perhaps void) can share one.
    std::string faktur = one_of<std::string>({"F1", "F2", "F3", "F4"});
    // Added again on each repeat, so a number used by several purchases is also drawn more often
    // by the movements.
    purchase_refs_.push_back(faktur);
    db_.query(
           "INSERT INTO pembelian (id_supplier, total_item, total_harga, no_faktur, status) VALUES (1, 0, 0, ?1, ?2)")
        .bind_all(faktur, pick(4) == 0 ? "void" : "selesai")
        .run();
    // Read before the lines go in, because each of their inserts changes the last insert id.
    std::int64_t id = db_.last_insert_id();
    for (std::int64_t n = 1 + pick(3); n > 0; --n) {
      db_.query(
             "INSERT INTO pembelian_detail (id_pembelian, id_produk, konversi_copy, harga_copy, id_satuan, "
             "harga_beli, jumlah, subtotal) VALUES (?1, ?2, 1, 0, ?3, ?4, ?5, 0)")
          .bind_all(id, product_id(), unit(), 500 + pick(2'000), 1 + pick(5))
          .run();
    }
  }
  void sale() {
    std::string id = "S" + std::to_string(sale_refs_.size() + 1);
    sale_refs_.push_back(id);
    db_.query("INSERT INTO penjualan (id_penjualan, total_item, total_harga, status) VALUES (?1, 0, 0, ?2)")
        .bind_all(id, pick(4) == 0 ? "void" : "selesai")
        .run();
    // The count is drawn once, giving 1 to 4 lines. With five products and two units, some sales
    // hold several lines with the same key.
    for (std::int64_t n = 1 + pick(4); n > 0; --n) {
      db_.query(
             "INSERT INTO penjualan_detail (id_penjualan, id_produk, id_satuan, harga_jual, jumlah, subtotal) "
             "VALUES (?1, ?2, ?3, 0, 1, 0)")
          .bind_all(id, product_id(), unit())
          .run();
    }
  }
  // The return may point at a void sale; only its own status decides whether its movements count.
  void ret(int i) {
    std::string no = "R" + std::to_string(i + 1);
    return_refs_.push_back(no);
    db_.query("INSERT INTO retur_penjualan (no_retur, id_penjualan, id_user, status) VALUES (?1, ?2, 1, ?3)")
        .bind_all(no, one_of(sale_refs_), pick(3) == 0 ? "batal" : "selesai")
        .run();
    std::int64_t id = db_.last_insert_id();
    for (std::int64_t n = 1 + pick(2); n > 0; --n) {
      db_.query(
             "INSERT INTO retur_penjualan_detail (id_retur, id_produk, id_satuan, jumlah, harga_jual, subtotal, "
             "harga_beli_copy) VALUES (?1, ?2, ?3, ?4, 0, 0, ?5)")
          .bind_all(id, product_id(), unit(), 1 + pick(3), 500 + pick(1'500))
          .run();
    }
  }
  void movement() {
    // Names listed more than once are drawn more often: a third of receipts are purchases and half
    // of the stock-outs are sales.
    static const std::vector<std::string> kMasuk = {"pembelian", "pembelian",      "retur_penjualan",
                                                    "stok_awal", "void_penjualan", "opname"};
    static const std::vector<std::string> kKeluar = {"penjualan", "penjualan",      "penjualan",
                                                     "opname",    "void_pembelian", "batal_retur"};
    // Only six times for 70 movements, so equal times are certain and the tie-breaking by kind and
    // id is exercised.
    static const std::vector<std::string> kTimes = {"2024-01-01",       "2024-01-01 00:00:00", "2024-01-01 08:15:00",
                                                    "2024-01-01 08:15", "2024-01-02",          "2024-01-02 09:00:00"};
    bool masuk = pick(2) == 0;
    std::string sumber = one_of(masuk ? kMasuk : kKeluar);
    std::string ref;
    if (sumber == "pembelian" || sumber == "void_pembelian") ref = one_of(purchase_refs_);
    if (sumber == "penjualan" || sumber == "void_penjualan") ref = one_of(sale_refs_);
    if (sumber == "retur_penjualan" || sumber == "batal_retur") ref = one_of(return_refs_);
    if (pick(10) == 0) ref = "X";  // matches no document
    std::optional<std::int64_t> id_satuan;
    if (pick(6) != 0) id_satuan = unit();  // a missing unit reads as 1
    // About one quantity in twelve is 0 or -1, which the replay must ignore; the others run from 1
    // to 15.
    db_.query_uncached(std::string("INSERT INTO ") + (masuk ? "stok_masuk" : "stok_keluar") +
                       " (id_produk, id_satuan, qty, sumber, no_referensi, tanggal) VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
        .bind_all(product_id(), id_satuan, pick(12) == 0 ? -pick(2) : 1 + pick(15), sumber, ref, one_of(kTimes))
        .run();
  }

  Db& db_;
  std::mt19937_64 rng_;
  std::vector<std::string> purchase_refs_, sale_refs_, return_refs_;
};

// One history, written and rebuilt inside a transaction that is rolled back.
void check_against_replay(Db& db, std::uint64_t seed) {
  // Undoing each history lets the next seed write the same product and sale ids into the same
  // database.
  Transaction txn(db);
  RandomHistory(db, seed).write();
  Replayed expected = replay_in_memory(db);
  // Stock equal to what the replay leaves, so the closing reconcile changes nothing.
  db.exec("UPDATE data_produk SET stok_dasar = 0");
  // A layer such as "1|5|7500" is cut at the first bar; stoll then stops at the second one, giving
  // product 1 and quantity 5. For product 9 the update matches no row.
  for (const std::string& layer : expected.layers) {
    auto bar = layer.find('|');
    db.query("UPDATE data_produk SET stok_dasar = stok_dasar + ?2 WHERE id_produk = ?1")
        .bind_all(std::int64_t{std::stoll(layer.substr(0, bar))}, std::int64_t{std::stoll(layer.substr(bar + 1))})
        .run();
  }

  auto counts = rebuild_fifo(db);
  ASSERT_TRUE(counts) << counts.error();
  // Compared in row order, so the order in which the rebuild writes its layers is checked as well
  // as their contents.
  EXPECT_EQ(test::dump_rows(db, "SELECT id_produk, jumlah_awal, nilai_awal FROM stok_batch_fifo ORDER BY id"),
            expected.layers);
  std::vector<std::string> costs;
  for (const auto& [line, cost] : expected.line_costs) {
    costs.push_back(std::to_string(line) + "|" + std::to_string(cost));
  }
  // Selects every costed line, so a cost on a line the replay never reached fails the test just as
  // a missing cost does.
  EXPECT_EQ(test::dump_rows(db,
                            "SELECT id_penjualan_detail, hpp_fifo FROM penjualan_detail WHERE hpp_fifo IS NOT "
                            "NULL ORDER BY 1"),
            costs);
  EXPECT_EQ(counts->batch, static_cast<std::int64_t>(expected.layers.size()));
  EXPECT_EQ(counts->baris_penjualan, static_cast<std::int64_t>(expected.line_costs.size()));
  EXPECT_EQ(counts->produk_disesuaikan, 0);
}

TEST(FifoRebuildReference, LayersAndLineCostsEqualTheInMemoryReplayOnRandomHistories) {
  test::TestDb t;
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    check_against_replay(t.db(), seed);
    // An ASSERT in the helper only leaves the helper, so the loop has to stop itself at the first
    // failing seed.
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace orven::db
