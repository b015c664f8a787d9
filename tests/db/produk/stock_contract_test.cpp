// Seeded random sequences of product commands (creation with opening stock in
// random units, adjustments, stock counts, edits, deletions, the FIFO resync
// and rebuild), after every step checking the stock contract: no product out
// of line with its layers, movements that sum to the stock, and layers equal
// to a small reference model; and the stock pages' readings of it: the
// consistency check empty, every card over the whole history closing at the
// stored stock, the movement log's totals summing to the stock on hand. A
// failure names its seed and step.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <random>

#include "db/fifo.h"
#include "db/produk.h"
#include "db/produk/produk_fixture.h"
#include "db/stok.h"

namespace orven::db {
namespace {

// One open FIFO layer: jumlah is the quantity left in base units, nilai the buying value left in
// it. The defaulted equality lets check() compare a whole queue of layers with the rows read from
// stok_batch_fifo.
struct ModelLayer {
  std::int64_t jumlah, nilai;
  bool operator==(const ModelLayer&) const = default;
};

struct ModelUnit {
  std::int64_t id_satuan, konversi, harga_beli;
};

// What the database should hold for one product. The steps change stock and layers separately, so
// each change of stock needs a matching receive() or take() to keep the layer quantities summing
// to stock. An edit changes units alone.
struct ModelProduct {
  std::vector<ModelUnit> units;  // the first is the base unit (konversi 1)
  std::int64_t stock = 0;
  std::deque<ModelLayer> layers;
  // Reads the base unit's current price, so a price edit affects later receipts but leaves the
  // value of layers already queued. The unit list must not be empty.
  std::int64_t price() const { return units.front().harga_beli; }
  // Oldest first; whoever empties a layer takes all of its value.
  void take(std::int64_t qty) {
    // With layers of 10 and 5, taking 12 pops the first, leaves qty at 2 and cuts the second to 3.
    // If the layers run out, the rest of qty is dropped without an error.
    while (qty > 0 && !layers.empty()) {
      ModelLayer& front = layers.front();
      if (qty >= front.jumlah) {
        qty -= front.jumlah;
        layers.pop_front();
      } else {
        // The value has to be reduced before the quantity: the share is worked out against what
        // the layer held before this issue.
        front.nilai -= prorata_share(front.nilai, qty, front.jumlah);
        front.jumlah -= qty;
        qty = 0;
      }
    }
  }
  // Values the receipt at the base price even when the goods came in as packs: 2 boxes of 12 at a
  // base price of 100 make one layer of 24 worth 2400. A quantity of 0 adds no layer.
  void receive(std::int64_t qty) {
    if (qty > 0) layers.push_back({qty, qty * price()});
  }
};

// Runs each random command against the database and, when it is accepted, applies the same change
// to products_, the model keyed by the database's product ids. check() then compares the two
// sides.
class StockContract : public test::ProdukTest, public ::testing::WithParamInterface<std::uint64_t> {
 protected:
  // Gives 0 to n - 1. n must be above 0, since the remainder by zero is undefined; any_product()
  // therefore needs at least one product in the model.
  std::int64_t pick(std::int64_t n) { return static_cast<std::int64_t>(rng_() % static_cast<std::uint64_t>(n)); }
  std::int64_t between(std::int64_t lo, std::int64_t hi) { return lo + pick(hi - lo + 1); }

  Result<Json> run(std::string_view name, const Json& args) { return fixture_.run(name, args); }

  std::int64_t any_product() {
    auto it = products_.begin();
    std::advance(it, pick(static_cast<std::int64_t>(products_.size())));
    return it->first;
  }

  // ids runs parallel to units. A unit without an entry there is sent with a null id, as a new
  // row; creation passes an empty list, so all its rows are new.
  Json input_json(const std::string& kode, const std::vector<ModelUnit>& units, const std::vector<Json>& ids) {
    Json satuan = Json::array();
    for (std::size_t i = 0; i < units.size(); ++i) {
      satuan.push_back({{"id", i < ids.size() ? ids[i] : Json()},
                        {"id_satuan", units[i].id_satuan},
                        {"harga_beli", units[i].harga_beli},
                        {"harga_jual", units[i].harga_beli + 500},
                        {"konversi", units[i].konversi}});
    }
    return {{"kode_produk", kode}, {"nama_produk", "Produk " + kode}, {"id_kategori", 1}, {"satuan", satuan}};
  }

  void create_step() {
    ModelProduct p;
    std::vector<std::int64_t> ids{1, 2, 3};
    // Shuffling the three unit ids and taking the first n gives distinct units and lets any of
    // them be the base. Only the first gets konversi 1; two packs may draw the same size.
    std::shuffle(ids.begin(), ids.end(), rng_);
    std::int64_t n = between(1, 3);
    const std::int64_t packs[] = {2, 6, 12, 24};
    for (std::int64_t i = 0; i < n; ++i) {
      p.units.push_back({ids[static_cast<std::size_t>(i)], i == 0 ? 1 : packs[pick(4)], between(0, 50) * 100});
    }
    std::string kode = "P-" + std::to_string(++serial_);
    Json data = input_json(kode, p.units, {});
    const ModelUnit& opening = p.units[static_cast<std::size_t>(pick(n))];
    std::int64_t s = pick(3) == 0 ? 0 : between(1, 20);
    data["stok_awal"] = s;
    data["stok_awal_id_satuan"] = opening.id_satuan;
    auto id = run("db_create_produk", {{"actorId", test::kAdmin}, {"data", data}});
    ASSERT_TRUE(id) << id.error();
    // The opening quantity is counted in the drawn unit while the model keeps base units: 5 of a
    // pack of 12 become 60. One product in three opens with 0 and so has no layer.
    p.stock = s * opening.konversi;
    p.receive(p.stock);
    products_[id->get<std::int64_t>()] = p;
  }

  void adjust_step() {
    std::int64_t id = any_product();
    ModelProduct& p = products_[id];
    const ModelUnit& unit = p.units[static_cast<std::size_t>(pick(static_cast<std::int64_t>(p.units.size())))];
    const char* modes[] = {"tambah", "kurang", "set"};
    std::string mode = modes[pick(3)];
    std::int64_t qty = between(0, 15);
    std::int64_t base = qty * unit.konversi;
    // The signed change in base units. With a stock of 30, a unit of 12 and qty 2, "tambah" gives
    // +24, "kurang" -24 and "set" -6, because "set" names the target and not the difference.
    std::int64_t change = mode == "tambah" ? base : mode == "kurang" ? -base : base - p.stock;
    // Predicts the refusal from the model alone. A change of 0 also covers "set" to the stock
    // already held, and only "kurang" can push the stock below zero, as the target of "set" is at
    // least 0.
    bool refused = (mode != "set" && qty == 0) || change == 0 || p.stock + change < 0;
    auto r = run("db_adjust_stok", {{"actorId", test::kAdmin},
                                    {"data",
                                     {{"id_produk", id},
                                      {"mode", mode},
                                      {"id_satuan", unit.id_satuan},
                                      {"qty", qty},
                                      {"alasan", "Langkah acak"}}}});
    // Fails in both directions: a refusal the model did not expect, and an acceptance it did not
    // expect. After an expected refusal the model stays as it was, so check() also shows that the
    // database did not move.
    ASSERT_EQ(!r, refused) << mode << " " << qty << " " << (r ? "" : r.error());
    if (refused) return;
    EXPECT_EQ(*r, p.stock + change);
    p.stock += change;
    if (change > 0)
      p.receive(change);
    else
      p.take(-change);
  }

  // One count of a few products, some counted at their stock.
  void count_step() {
    // Keyed by product, so drawing the same one twice leaves one entry with the later figure. The
    // list sent may then be shorter than n, which is why the totals below use counted.size().
    std::map<std::int64_t, std::int64_t> counted;
    for (std::int64_t n = between(1, 3); n > 0; --n) {
      std::int64_t id = any_product();
      counted[id] = pick(3) == 0 ? products_[id].stock : between(0, 30);
    }
    Json items = Json::array();
    for (auto [id, fisik] : counted) items.push_back({{"id_produk", id}, {"stok_fisik", fisik}});
    auto r = run("db_stok_opname", {{"actorId", test::kAdmin}, {"items", items}, {"catatan", nullptr}});
    ASSERT_TRUE(r) << r.error();
    std::size_t changed = 0;
    for (auto [id, fisik] : counted) {
      ModelProduct& p = products_[id];
      std::int64_t change = fisik - p.stock;
      if (change == 0) continue;
      ++changed;
      p.stock = fisik;
      if (change > 0)
        p.receive(change);
      else
        p.take(-change);
    }
    // Only products whose count differs from their stock come back as rows; the others are just
    // counted. Three products with one counted at its stock give 2 rows and a tidak_berubah of 1.
    EXPECT_EQ((*r)["rows"].size(), changed);
    EXPECT_EQ((*r)["tidak_berubah"], counted.size() - changed);
  }

  void edit_step() {
    std::int64_t id = any_product();
    ModelProduct& p = products_[id];
    auto detail = run("db_get_produk_detail", {{"id", id}});
    ASSERT_TRUE(detail);
    std::vector<Json> row_ids;
    std::map<std::int64_t, Json> id_by_unit;
    // Row ids are looked up by unit, so the order in which the detail lists its rows does not
    // matter.
    for (const Json& s : (*detail)["satuan"]) id_by_unit[s["id_satuan"].get<std::int64_t>()] = s["id"];
    for (auto& unit : p.units) unit.harga_beli = pick(2) ? unit.harga_beli : between(0, 60) * 100;
    // Dropping from the back keeps the base unit at the front. It must come before row_ids is
    // filled, or the ids would no longer match the units sent. Stock and layers are left alone
    // here, so check() proves that an edit does not revalue them.
    if (p.units.size() > 1 && pick(3) == 0) p.units.pop_back();
    for (const auto& unit : p.units) row_ids.push_back(id_by_unit[unit.id_satuan]);
    Json data = input_json((*detail)["kode_produk"], p.units, row_ids);
    auto r = run("db_update_produk", {{"actorId", test::kAdmin}, {"id", id}, {"data", data}});
    ASSERT_TRUE(r) << r.error();
  }

  void delete_step() {
    std::int64_t id = any_product();
    ASSERT_TRUE(run("db_delete_produk", {{"actorId", test::kAdmin}, {"id", id}}));
    products_.erase(id);
  }

  // The rebuild replays every movement valued at today's buying price, receipts
  // of the same second before issues.
  void rebuild_step() {
    ASSERT_TRUE(run("db_fifo_bangun_ulang", {{"actorId", test::kAdmin}}));
    for (auto& [id, p] : products_) {
      p.layers.clear();
      // The movements come from the database, not from the model; check() has already held their
      // sum to the model's stock. The kind column puts receipts (0) ahead of issues (1) that share
      // a tanggal. p.stock stays, as a rebuild only replaces layers.
      auto q = db_.query(
          "SELECT qty, kind FROM (SELECT qty, tanggal, 0 AS kind, id FROM stok_masuk WHERE id_produk = ?1 "
          "UNION ALL SELECT qty, tanggal, 1, id FROM stok_keluar WHERE id_produk = ?1) ORDER BY tanggal, kind, id");
      q.bind_all(id);
      while (q.step()) {
        if (q.int64(1) == 0)
          p.receive(q.int64(0));
        else
          p.take(q.int64(0));
      }
    }
  }

  void check() {
    EXPECT_TRUE(check_fifo_consistency(db_).empty());
    auto balance = db_.query(
        "SELECT p.id_produk, p.stok_dasar, "
        "(SELECT COALESCE(SUM(qty), 0) FROM stok_masuk m WHERE m.id_produk = p.id_produk) - "
        "(SELECT COALESCE(SUM(qty), 0) FROM stok_keluar k WHERE k.id_produk = p.id_produk) FROM data_produk p");
    std::size_t seen = 0;
    while (balance.step()) {
      ++seen;
      std::int64_t id = balance.int64(0);
      EXPECT_EQ(balance.int64(1), balance.int64(2)) << "movements of product " << id;
      // Has to come before products_[id], which would insert an empty product for an unknown id
      // and so make the final count of products agree by mistake.
      ASSERT_TRUE(products_.contains(id)) << id;
      EXPECT_EQ(balance.int64(1), products_[id].stock) << "stock of product " << id;
      std::deque<ModelLayer> open;
      // Layers used up are filtered out because the model pops them. The order must be oldest
      // first, as the queues are compared position by position.
      auto layers = db_.query(
          "SELECT jumlah_sisa, nilai_sisa FROM stok_batch_fifo WHERE id_produk = ?1 AND jumlah_sisa > 0 "
          "ORDER BY tanggal_masuk, id");
      layers.bind_all(id);
      while (layers.step()) open.push_back({layers.int64(0), layers.int64(1)});
      EXPECT_EQ(open, products_[id].layers) << "layers of product " << id;
    }
    EXPECT_EQ(seen, products_.size());
    check_stock_pages();
    // The loop above goes through data_produk, so it cannot see layers left behind by a deleted
    // product. This count does.
    EXPECT_EQ(count("SELECT COUNT(*) FROM stok_batch_fifo WHERE id_produk NOT IN (SELECT id_produk FROM data_produk)"),
              0);
  }

  void check_stock_pages() {
    EXPECT_TRUE(check_stock_consistency(db_).empty());
    std::int64_t on_hand = 0;
    for (const auto& [id, p] : products_) {
      on_hand += p.stock;
      auto card = load_stock_card(db_, test::kAdmin, id, "2000-01-01", "9999-12-31");
      ASSERT_TRUE(card) << card.error();
      EXPECT_EQ(card->saldo_awal, 0) << "card of product " << id;
      EXPECT_EQ(card->saldo_akhir, card->stok_sekarang) << "card of product " << id;
    }
    // The page holds a single row, so the totals match only if they cover the whole log and not
    // just the page. on_hand adds up only products still in the model, so deleted ones must leave
    // no net quantity in the log.
    auto log = run("db_mutasi_stok", {{"actorId", test::kAdmin},
                                      {"dateStart", "0000-01-01"},
                                      {"dateEnd", "9999-12-31"},
                                      {"search", nullptr},
                                      {"arah", nullptr},
                                      {"sumber", nullptr},
                                      {"page", 1},
                                      {"limit", 1}});
    ASSERT_TRUE(log) << log.error();
    EXPECT_EQ((*log)["total_masuk"].get<std::int64_t>() - (*log)["total_keluar"].get<std::int64_t>(), on_hand);
  }

  std::mt19937_64 rng_{GetParam()};
  std::map<std::int64_t, ModelProduct> products_;
  // How often each kind of step ran, read once at the end of the test.
  std::map<std::string, int> done_;
};

TEST_P(StockContract, HoldsAfterEveryProductPosting) {
  for (int step = 0; step < 80; ++step) {
    SCOPED_TRACE("seed " + std::to_string(GetParam()) + " step " + std::to_string(step));
    // An empty model forces a creation, since every other branch that picks a product needs one to
    // exist. Otherwise the bounds below give the odds: 20 in 100 create, 30 adjust, 12 count, and
    // so on.
    std::int64_t op = products_.empty() ? 0 : pick(100);
    if (op < 20) {
      create_step();
      ++done_["create"];
    } else if (op < 50) {
      adjust_step();
      ++done_["adjust"];
    } else if (op < 62) {
      count_step();
      ++done_["count"];
    } else if (op < 75) {
      edit_step();
      ++done_["edit"];
    } else if (op < 83) {
      delete_step();
      ++done_["delete"];
    } else if (op < 92) {
      // The model is not touched: on layers that already agree with the stock, a resync has to
      // change nothing.
      ASSERT_TRUE(run("db_fifo_selaraskan", {{"actorId", test::kAdmin}}));
      ++done_["resync"];
    } else {
      rebuild_step();
      ++done_["rebuild"];
    }
    // A failed ASSERT inside a step returns only from that step's function, so the test has to
    // stop here itself before comparing a half-applied change. The second test, after check(),
    // also stops on EXPECT failures, keeping the first bad step as the one reported.
    if (HasFatalFailure()) return;
    check();
    if (HasFailure()) return;
  }
  // Each seed must reach all seven kinds within its 80 steps. Changing the odds, the number of
  // steps or the order of random draws can fail this without any fault in the stock code.
  for (const char* kind : {"create", "adjust", "count", "edit", "delete", "resync", "rebuild"})
    EXPECT_GT(done_[kind], 0) << kind;
}

INSTANTIATE_TEST_SUITE_P(Seeds, StockContract, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u));

}  // namespace
}  // namespace orven::db
