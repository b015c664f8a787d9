// Seeded random sequences of purchases, sales, voids, returns, cancellations,
// adjustments and rebuilds, driven through the writer order, with the engine's
// invariants checked after every step. A failure names its seed and step, and the
// same seed replays the same sequence.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "db/fifo.h"
#include "db/stock_level.h"
#include "test_support/fifo_state.h"
#include "test_support/stock_postings.h"
#include "test_support/test_db.h"

namespace orven::db {
namespace {

// konversi is the number of base units in one of this unit, and harga_beli is the price of the
// whole unit, not of one piece.
struct Unit {
  std::int64_t id_satuan, konversi, harga_beli;
};

struct ProductModel {
  std::int64_t id;
  std::vector<Unit> units;
};

// What the test remembers of a posted sale. returned runs parallel to lines, and live_returns
// counts the returns not cancelled; a sale is voided only while that is 0.
struct SaleModel {
  std::string id;
  std::vector<test::SaleLine> lines;
  std::vector<std::int64_t> returned;  // per line, in the line's unit
  bool live = true;
  int live_returns = 0;
};

struct PurchaseModel {
  std::int64_t id;
  std::vector<test::PurchaseLine> lines;
  bool live = true;
};

// Names its sale and line by index, because sales_ grows during the run and a pointer into it
// could dangle. sales_ is only ever appended to, so the indexes stay right.
struct ReturnModel {
  std::int64_t id;
  std::size_t sale;
  std::size_t line;
  std::int64_t jumlah;
  bool live = true;
};

struct OpenLayer {
  std::int64_t id, jumlah_sisa, nilai_sisa;
  bool operator==(const OpenLayer&) const = default;
};

// One seeded run against a database of its own. Beside the database it keeps a record of sales,
// purchases and returns, from which each step picks something it can void, return or cancel. The
// operations compare the layers before and after themselves, and check_invariants looks at the
// whole state once the step has committed.
class EngineRun {
 public:
  explicit EngineRun(std::uint64_t seed) : rng_(seed) {}

  // Stops at the first failing step, since later ones would build on a broken state. The rebuild
  // check comes last because it replaces the layers the steps have made.
  void run(int steps) {
    make_products();
    for (step_ = 0; step_ < steps; ++step_) {
      SCOPED_TRACE("step " + std::to_string(step_));
      one_step();
      check_invariants();
      if (::testing::Test::HasFatalFailure() || ::testing::Test::HasNonfatalFailure()) return;
    }
    // The generator must reach every kind of posting, or the run proves little.
    for (const char* kind : {"purchase", "sale", "estimated", "sale_then_void", "void_sale", "void_purchase",
                             "placed_return", "cancel_return", "adjust", "rebuild"}) {
      // Each seed must reach every kind within its steps, and a kind never counted reads as 0.
      // Changing the weights in one_step, the number of steps or the order of the draws can make a
      // seed fail here without any fault in the engine.
      EXPECT_GT(done_[kind], 0) << kind;
    }
    SCOPED_TRACE("final rebuild");
    check_rebuild_is_repeatable();
  }

 private:
  Db& db() { return t_.db(); }
  // Gives 0 to n - 1, so n must be above 0; callers with a list that may be empty return before
  // they draw. The plain remainder does not depend on how a standard library implements its
  // distributions.
  std::int64_t pick(std::int64_t n) { return static_cast<std::int64_t>(rng_() % static_cast<std::uint64_t>(n)); }
  // Both ends are included: between(1, 3) is 1 + pick(3), so 1, 2 or 3.
  std::int64_t between(std::int64_t lo, std::int64_t hi) { return lo + pick(hi - lo + 1); }
  bool chance(int percent) { return pick(100) < percent; }
  std::int64_t stock(std::int64_t id) { return read_base_stock(db(), id).value_or(0); }

  // Makes two to five products in four shapes: pieces only, pieces with a pack of 6, pieces with a
  // pack of 12, and a box of 12 alone. Prices per piece run from 100 to 4,099.
  void make_products() {
    int count = static_cast<int>(between(2, 5));
    for (int i = 0; i < count; ++i) {
      ProductModel p;
      std::int64_t base = between(1, 40) * 100 + between(0, 99);
      int shape = static_cast<int>(pick(4));
      // The box price is up to 11 above twelve times the base, so it often does not divide evenly
      // by 12 and the cost of a part of a box has to be rounded.
      if (shape == 3) {
        // Older data: the smallest unit is a box of 12, there is no unit of 1.
        p.units.push_back({2, 12, base * 12 + between(0, 11)});
      } else {
        p.units.push_back({1, 1, base});
      }
      if (shape == 1 || shape == 2) {
        std::int64_t k = shape == 1 ? 6 : 12;
        // The pack costs up to 50 less than its pieces bought singly. With the lowest base of 100
        // and a pack of 6 that is still 550, so the price stays positive.
        p.units.push_back({2, k, base * k - between(0, 50)});
      }
      std::vector<test::UnitPrices> units_in;
      for (const auto& u : p.units) units_in.push_back({u.id_satuan, u.konversi, u.harga_beli, 0});
      p.id = test::add_product(db(), "P" + std::to_string(i), "Produk " + std::to_string(i), 0, units_in);
      // Products are added with stock 0. About half then get 1 to 30 base units of opening stock,
      // so purchases and sales meet both empty and filled products.
      if (chance(50)) {
        Transaction txn(db(), Transaction::Mode::Immediate);
        test::open_stock(db(), p.id, between(1, 30));
        txn.commit();
      }
      products_.push_back(p);
    }
  }

  const Unit& any_unit(const ProductModel& p) { return p.units[pick(static_cast<std::int64_t>(p.units.size()))]; }

  // Runs one operation in one immediate transaction, as a command would. Out of 100 draws 22 are
  // purchases, 28 sales, 7 sales voided at once, 7 voids of sales, 6 voids of purchases, 12
  // returns, 6 cancelled returns, 9 adjustments and 3 rebuilds. An operation that finds nothing to
  // work on does nothing and is not counted.
  void one_step() {
    int op = static_cast<int>(pick(100));
    Transaction txn(db(), Transaction::Mode::Immediate);
    if (op < 22) {
      purchase();
    } else if (op < 50) {
      sale(chance(10));
    } else if (op < 57) {
      sale_then_void();
    } else if (op < 64) {
      void_some_sale();
    } else if (op < 70) {
      void_some_purchase();
    } else if (op < 82) {
      return_some_line();
    } else if (op < 88) {
      cancel_some_return();
    } else if (op < 97) {
      adjust();
    } else {
      // A rebuild leaves no slices behind, so later voids and returns also meet sales whose link
      // to the layers is gone.
      auto r = rebuild_fifo(db());
      ASSERT_TRUE(r) << r.error();
      ++done_["rebuild"];
    }
    txn.commit();
  }

  // ---- operations --------------------------------------------------------------

  void purchase() {
    std::vector<test::PurchaseLine> lines;
    int n = static_cast<int>(between(1, 3));
    for (int i = 0; i < n; ++i) {
      const auto& p = products_[pick(static_cast<std::int64_t>(products_.size()))];
      const auto& u = any_unit(p);
      // The price moves by -50 to +200 for each base unit around the list price, so layers of one
      // product differ in cost. It stays positive: the cheapest case, a pack of 6 at 550, can fall
      // to 250.
      lines.push_back({p.id, u.id_satuan, between(1, 8), u.konversi, u.harga_beli + between(-50, 200) * u.konversi});
    }
    // Read before the posting and keyed by product, because several lines may buy the same one.
    std::map<std::int64_t, std::int64_t> stock_before;
    std::map<std::int64_t, std::vector<test::LayerState>> layers_before;
    for (const auto& l : lines) {
      stock_before[l.id_produk] = stock(l.id_produk);
      layers_before[l.id_produk] = test::layers_of(db(), l.id_produk);
    }
    ++done_["purchase"];
    std::string no_faktur = "F-" + std::to_string(step_);
    std::int64_t id = test::post_purchase(db(), no_faktur, lines);
    purchases_.push_back({id, lines, true});

    // With every product's stock at or above zero, each line becomes a layer of its full quantity and value.
    for (const auto& [id_produk, before] : stock_before) {
      // Below zero the rule does not hold, as part of the purchase covers the shortfall. With
      // stock -3 and 5 bought, the stock is 2 and the open layers may hold only 2.
      if (before < 0) continue;
      auto after = test::layers_of(db(), id_produk);
      auto old = layers_before[id_produk];
      ASSERT_GE(after.size(), old.size());
      std::vector<test::LayerState> kept, added;
      // Relies on layers_of returning older layers first: the first old.size() entries must be the
      // same as before, and the rest are new.
      for (std::size_t i = 0; i < after.size(); ++i) (i < old.size() ? kept : added).push_back(after[i]);
      EXPECT_EQ(kept, old) << "a purchase changed older layers";
      std::vector<test::LayerState> expected;
      for (const auto& l : lines) {
        if (l.id_produk != id_produk) continue;
        // Two packs of 6 at 700 each must give a layer of 12 pieces worth 1,400, with nothing
        // taken from it yet.
        std::int64_t q = l.jumlah * l.konversi, v = l.jumlah * l.harga_beli;
        expected.push_back({q, q, v, v});
      }
      EXPECT_EQ(added, expected);
    }
  }

  // Lists the layers that still hold something, by entry date and then id. That is the order in
  // which a sale must use them up, and sale() relies on it.
  std::vector<OpenLayer> open_layers(std::int64_t id_produk) {
    std::vector<OpenLayer> out;
    auto q = db().query(
        "SELECT id, jumlah_sisa, nilai_sisa FROM stok_batch_fifo WHERE id_produk = ?1 AND jumlah_sisa > 0 "
        "ORDER BY tanggal_masuk, id");
    q.bind_all(id_produk);
    while (q.step()) out.push_back({q.int64(0), q.int64(1), q.int64(2)});
    return out;
  }

  // Sums the remaining value over all layers of a product. Used-up layers add nothing, since
  // check_invariants demands that an empty layer has no value.
  std::int64_t layer_value(std::int64_t id_produk) {
    return db()
        .query("SELECT COALESCE(SUM(nilai_sisa), 0) FROM stok_batch_fifo WHERE id_produk = ?1")
        .bind_all(id_produk)
        .first_int64()
        .value();
  }

  // Lines within the stock unless beyond_stock, so the estimated rest is exercised now and then.
  std::vector<test::SaleLine> sale_lines(bool beyond_stock) {
    std::vector<test::SaleLine> lines;
    std::map<std::int64_t, std::int64_t> left;
    int n = static_cast<int>(between(1, 3));
    for (int i = 0; i < n; ++i) {
      const auto& p = products_[pick(static_cast<std::int64_t>(products_.size()))];
      const auto& u = any_unit(p);
      // Keeps what earlier lines of this sale leave over, so that two lines of one product
      // together stay within its stock.
      if (!left.contains(p.id)) left[p.id] = stock(p.id);
      // Counts whole units only, and a negative stock counts as none. Stock 20 in packs of 6 gives
      // 3 packs; beyond the stock it becomes 4 to 6 packs, at least 24 pieces, so some part is
      // sure to be uncovered.
      std::int64_t within = std::max<std::int64_t>(left[p.id], 0) / u.konversi;
      std::int64_t jumlah = beyond_stock ? within + between(1, 3)
                            : within < 1 ? 0
                                         : between(1, std::min<std::int64_t>(within, 6));
      // A product without one whole unit left gives no line, so the result can be empty and the
      // callers must expect that.
      if (jumlah < 1) continue;
      left[p.id] -= jumlah * u.konversi;
      lines.push_back({p.id, u.id_satuan, jumlah, u.konversi, u.harga_beli, chance(10)});
    }
    return lines;
  }

  // Posts a sale and checks it against the layers as they stood before. A slice with a layer
  // counts towards the value taken from that layer's product; a slice without one must be marked
  // as estimated and takes nothing from the layers.
  void sale(bool beyond_stock) {
    auto lines = sale_lines(beyond_stock);
    if (lines.empty()) return;
    std::set<std::int64_t> touched;
    for (const auto& l : lines) touched.insert(l.id_produk);
    std::map<std::int64_t, std::vector<OpenLayer>> before;
    std::map<std::int64_t, std::int64_t> value_before;
    for (auto id : touched) {
      before[id] = open_layers(id);
      value_before[id] = layer_value(id);
    }
    std::string id = "INV-" + std::to_string(step_);
    auto line_ids = test::post_sale(db(), id, lines);
    sales_.push_back({id, lines, std::vector<std::int64_t>(lines.size(), 0)});

    ++done_["sale"];
    auto slices = test::slices_of(db(), id);
    std::map<std::int64_t, std::int64_t> taken_value;
    for (const auto& s : slices) {
      EXPECT_EQ(s.estimasi, !s.id_batch.has_value());
      if (!s.id_batch) {
        ++done_["estimated"];
        continue;
      }
      // The slices are summed per product, so the product is looked up through the layer each
      // slice points to.
      auto product =
          db().query("SELECT id_produk FROM stok_batch_fifo WHERE id = ?1").bind_all(*s.id_batch).first_int64();
      taken_value[product.value()] += s.hpp_subtotal;
    }
    for (auto p : touched) {
      // Value conservation: the layers lost exactly what the slices took.
      EXPECT_EQ(value_before[p] - layer_value(p), taken_value[p]) << "product " << p;
      // FIFO order: the sale lowered a prefix of the open layers.
      std::map<std::int64_t, std::int64_t> after_sisa;
      {
        auto q = db().query("SELECT id, jumlah_sisa FROM stok_batch_fifo WHERE id_produk = ?1");
        q.bind_all(p);
        while (q.step()) after_sisa[q.int64(0)] = q.int64(1);
      }
      // Layers used up completely come first, then at most one that is partly used, and after it
      // nothing may change. With layers of 5, 8 and 4 and a sale of 9, the result is 0, 4 and 4.
      bool untouched_seen = false;
      for (const auto& layer : before[p]) {
        std::int64_t now = after_sisa.at(layer.id);
        if (untouched_seen) {
          EXPECT_EQ(now, layer.jumlah_sisa) << "layer " << layer.id << " taken out of FIFO order";
        } else if (now != 0) {
          untouched_seen = true;
        }
      }
    }
  }

  // Posts a sale and voids it with nothing in between, so the whole layer table must come out
  // identical, values included. A rounding difference that the void did not give back would show
  // here.
  void sale_then_void() {
    auto lines = sale_lines(false);
    if (lines.empty()) return;
    auto all_layers = test::dump_rows(db(), "SELECT id, jumlah_sisa, nilai_sisa FROM stok_batch_fifo ORDER BY id");
    std::string id = "INV-" + std::to_string(step_);
    test::post_sale(db(), id, lines);
    test::void_sale(db(), id);
    // A consumption followed by its undo restores every layer exactly.
    EXPECT_EQ(test::dump_rows(db(), "SELECT id, jumlah_sisa, nilai_sisa FROM stok_batch_fifo ORDER BY id"), all_layers);
    // Recorded as no longer live, so no later step tries to void it again or return its lines.
    sales_.push_back({id, lines, std::vector<std::int64_t>(lines.size(), 0), false});
    ++done_["sale_then_void"];
  }

  // Draws one item among those that meet the condition, or gives null if there are none. The
  // pointer leads into the vector itself, so the caller can change the item, but only until the
  // vector grows.
  template <class T, class Pred>
  T* pick_where(std::vector<T>& items, Pred pred) {
    std::vector<T*> candidates;
    for (auto& item : items) {
      if (pred(item)) candidates.push_back(&item);
    }
    if (candidates.empty()) return nullptr;
    return candidates[pick(static_cast<std::int64_t>(candidates.size()))];
  }

  void void_some_sale() {
    // A sale with a return still in force is passed over; it becomes eligible again once those
    // returns are cancelled.
    auto* s = pick_where(sales_, [](const SaleModel& s) { return s.live && s.live_returns == 0; });
    if (!s) return;
    test::void_sale(db(), s->id);
    s->live = false;
    ++done_["void_sale"];
  }

  // A void or cancellation that would drive a stock below zero is refused by its posting.
  bool keeps_stock(const std::map<std::int64_t, std::int64_t>& lowered) {
    for (const auto& [id, q] : lowered) {
      if (stock(id) < q) return false;
    }
    return true;
  }

  void void_some_purchase() {
    auto* p = pick_where(purchases_, [&](const PurchaseModel& p) {
      std::map<std::int64_t, std::int64_t> lowered;
      // Adds up the lines per product before asking. Two lines of 6 pieces each fit a stock of 10
      // one by one, but not together.
      for (const auto& l : p.lines) lowered[l.id_produk] += l.jumlah * l.konversi;
      return p.live && keeps_stock(lowered);
    });
    if (!p) return;
    test::void_purchase(db(), p->id);
    p->live = false;
    ++done_["void_purchase"];
  }

  // Returns part or all of what is left of a random line. Bonus lines, void sales and lines
  // already returned in full are not candidates.
  void return_some_line() {
    std::vector<std::pair<std::size_t, std::size_t>> candidates;
    for (std::size_t s = 0; s < sales_.size(); ++s) {
      if (!sales_[s].live) continue;
      for (std::size_t l = 0; l < sales_[s].lines.size(); ++l) {
        const auto& line = sales_[s].lines[l];
        if (!line.is_bonus && sales_[s].returned[l] < line.jumlah) candidates.emplace_back(s, l);
      }
    }
    if (candidates.empty()) return;
    auto [s, l] = candidates[pick(static_cast<std::int64_t>(candidates.size()))];
    auto& sale = sales_[s];
    const auto& line = sale.lines[l];
    // The quantity is in the unit of the line and q in base units: 2 packs of 6 make q = 12.
    std::int64_t jumlah = between(1, line.jumlah - sale.returned[l]);
    std::int64_t q = jumlah * line.konversi;
    std::int64_t stock_before = stock(line.id_produk);
    std::int64_t value_before = layer_value(line.id_produk);
    std::int64_t placed_before = placed_total();
    std::int64_t id =
        test::post_return(db(), "RTR-" + std::to_string(step_), sale.id,
                          {{line.id_produk, line.id_satuan, jumlah, line.konversi, line.harga_beli_copy}});
    sale.returned[l] += jumlah;
    ++sale.live_returns;
    returns_.push_back({id, s, l, jumlah});

    auto placed = db().query(
        "SELECT COALESCE(SUM(jumlah), 0), COALESCE(SUM(nilai), 0) FROM stok_batch_retur WHERE id_retur = ?1");
    placed.bind_all(id);
    ASSERT_TRUE(placed.step());
    // p is the quantity put back into layers that the sale had drawn from, and v its value. The
    // rest, q - p, has no slice to go back to.
    std::int64_t p = placed.int64(0), v = placed.int64(1);
    EXPECT_LE(p, q);
    if (p > 0) ++done_["placed_return"];
    // Compares with the total over all returns, so rows of earlier returns must have stayed as
    // they were.
    EXPECT_EQ(placed_total() - placed_before, p);
    std::int64_t cost = db().query("SELECT hpp_fifo FROM retur_penjualan_detail WHERE id_retur = ?1")
                            .bind_all(id)
                            .first_int64()
                            .value();
    // The cost of a return is the value placed back plus a cost for the rest, based on the buying
    // price copied into the line at the sale.
    EXPECT_EQ(cost, v + unplaced_return_cost(q, p, jumlah, line.harga_beli_copy));
    // With a stock below zero, part of the returned goods only covers the shortfall, so the value
    // of the layers need not grow by the full amount.
    if (stock_before >= 0) {
      // What was placed plus the automatic layer for the rest, nothing else.
      EXPECT_EQ(layer_value(line.id_produk) - value_before, v + value_at_buying_price(db(), line.id_produk, q - p));
    }
  }

  std::int64_t placed_total() {
    return db().query("SELECT COALESCE(SUM(jumlah), 0) FROM stok_batch_retur").first_int64().value();
  }

  // Cancels a return whose goods are still in stock. The quantity goes back into the record of the
  // sale, so the line can be returned again and the sale can be voided once no return is left.
  void cancel_some_return() {
    auto* r = pick_where(returns_, [&](const ReturnModel& r) {
      const auto& line = sales_[r.sale].lines[r.line];
      return r.live && keeps_stock({{line.id_produk, r.jumlah * line.konversi}});
    });
    if (!r) return;
    test::cancel_return(db(), r->id);
    r->live = false;
    ++done_["cancel_return"];
    sales_[r->sale].returned[r->line] -= r->jumlah;
    --sales_[r->sale].live_returns;
  }

  void adjust() {
    const auto& p = products_[pick(static_cast<std::int64_t>(products_.size()))];
    std::int64_t before = stock(p.id);
    // Lowers the stock to zero at most: with 8 in stock the range is -8 to 15, with -2 it is 0 to
    // 15.
    std::int64_t delta = between(-std::max<std::int64_t>(before, 0), 15);
    if (delta == 0) return;
    std::int64_t value_before = layer_value(p.id);
    test::adjust_stock(db(), p.id, delta, "acak");
    ++done_["adjust"];
    // An increase is valued at the buying price. Starting below zero, part of it would only cover
    // the shortfall, so the check is skipped.
    if (delta > 0 && before >= 0) {
      EXPECT_EQ(layer_value(p.id) - value_before, value_at_buying_price(db(), p.id, delta));
    }
  }

  // ---- checks --------------------------------------------------------------------

  void check_invariants() {
    for (const auto& p : products_) {
      // Goods sold beyond the stock have no layer, so a stock of -3 goes with 0 open pieces and
      // not with a negative layer.
      EXPECT_EQ(open_layer_quantity(db(), p.id), std::max<std::int64_t>(0, stock(p.id))) << "product " << p.id;
    }
    // Runs a query that selects offending rows and expects none; on a failure the ids it found are
    // printed.
    auto none = [&](const std::string& what, const std::string& sql) {
      EXPECT_EQ(test::dump_rows(db(), sql), std::vector<std::string>{}) << what;
    };
    none("negative layer", "SELECT id FROM stok_batch_fifo WHERE jumlah_sisa < 0 OR nilai_sisa < 0");
    none("empty layer that still has value",
         "SELECT id FROM stok_batch_fifo WHERE jumlah_sisa = 0 AND nilai_sisa <> 0");
    none("layer without a quantity", "SELECT id FROM stok_batch_fifo WHERE jumlah_awal < 1");
    none("slice returned beyond what it took",
         "SELECT id FROM stok_batch_keluar WHERE jumlah_kembali < 0 OR jumlah_kembali > jumlah");
    none("slice whose returned quantity disagrees with its return rows",
         "SELECT k.id FROM stok_batch_keluar k WHERE k.jumlah_kembali <> "
         "(SELECT COALESCE(SUM(r.jumlah), 0) FROM stok_batch_retur r WHERE r.id_keluar = k.id)");
    none("slice pointing to a missing layer",
         "SELECT id FROM stok_batch_keluar WHERE id_batch IS NOT NULL AND id_batch NOT IN (SELECT id FROM "
         "stok_batch_fifo)");
    none("return row pointing to a missing layer",
         "SELECT id FROM stok_batch_retur WHERE id_batch IS NOT NULL AND id_batch NOT IN (SELECT id FROM "
         "stok_batch_fifo)");
    none("return row pointing to a missing slice",
         "SELECT id FROM stok_batch_retur WHERE id_keluar NOT IN (SELECT id FROM stok_batch_keluar)");
    none("estimated slice with a layer",
         "SELECT id FROM stok_batch_keluar WHERE estimasi = 1 AND id_batch IS NOT NULL");
    // IS NOT also counts a missing line cost as a difference, where <> would let it pass. Lines
    // without slices drop out of the join, as happens after a rebuild.
    none("line cost differing from its slices",
         "SELECT d.id_penjualan_detail FROM penjualan_detail d JOIN stok_batch_keluar k "
         "ON k.id_penjualan_detail = d.id_penjualan_detail GROUP BY d.id_penjualan_detail "
         "HAVING d.hpp_fifo IS NOT SUM(k.hpp_subtotal)");
    EXPECT_TRUE(check_fifo_consistency(db()).empty());
  }

  // Rebuilds twice and expects the same layers, line costs and counts both times. The first result
  // is not compared with the layers kept step by step, only with the rebuild that follows it.
  void check_rebuild_is_repeatable() {
    // The id sets the order but is not selected, so rows may be numbered anew as long as their
    // sequence and content agree.
    const std::string layers_sql =
        "SELECT id_produk, id_satuan, tanggal_masuk, jumlah_awal, jumlah_sisa, nilai_awal, nilai_sisa, sumber, "
        "keterangan FROM stok_batch_fifo ORDER BY id";
    const std::string costs_sql = "SELECT id_penjualan_detail, hpp_fifo FROM penjualan_detail ORDER BY 1";
    auto stock_before = test::dump_rows(db(), "SELECT id_produk, stok_dasar FROM data_produk ORDER BY 1");
    auto first = rebuild_fifo(db());
    ASSERT_TRUE(first) << first.error();
    auto layers = test::dump_rows(db(), layers_sql);
    auto costs = test::dump_rows(db(), costs_sql);
    check_invariants();
    auto second = rebuild_fifo(db());
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(test::dump_rows(db(), layers_sql), layers);
    EXPECT_EQ(test::dump_rows(db(), costs_sql), costs);
    EXPECT_EQ(second->batch, first->batch);
    EXPECT_EQ(second->baris_penjualan, first->baris_penjualan);
    // A rebuild works out layers and costs only, so the stock itself must be the same as before
    // the first one.
    EXPECT_EQ(test::dump_rows(db(), "SELECT id_produk, stok_dasar FROM data_produk ORDER BY 1"), stock_before);
    EXPECT_EQ(test::dump_rows(db(), "SELECT COUNT(*) FROM stok_batch_keluar"), std::vector<std::string>{"0"});
  }

  test::TestDb t_;
  std::mt19937_64 rng_;
  int step_ = 0;
  std::vector<ProductModel> products_;
  std::vector<SaleModel> sales_;
  std::vector<PurchaseModel> purchases_;
  std::vector<ReturnModel> returns_;
  std::map<std::string, int> done_;
};

class FifoEngineRandom : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(FifoEngineRandom, InvariantsHoldAfterEveryStep) {
  SCOPED_TRACE("seed " + std::to_string(GetParam()));
  // Each seed gets a new EngineRun with its own database, so seeds do not affect each other and a
  // failing one can be run alone.
  EngineRun(GetParam()).run(200);
}

// The end of the range is left out, so the seeds are 1 to 12.
INSTANTIATE_TEST_SUITE_P(Seeds, FifoEngineRandom, ::testing::Range<std::uint64_t>(1, 13));

}  // namespace
}  // namespace orven::db
