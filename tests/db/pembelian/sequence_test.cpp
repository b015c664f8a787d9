// A seeded run of purchases, edits, voids, sales and payments on a few
// products, checking after every step that stock, movements, layers and the
// purchase records agree, and that every refused step changed nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "db/pembelian.h"
#include "db/pembelian/purchase_fixture.h"
#include "db/transaksi.h"
#include "test_support/stock_postings.h"

namespace orven::db {
namespace {

// A product in one of its units. Random lines draw from a list of these, so a product listed with
// two units comes up twice as often.
struct Unit {
  std::int64_t id_produk;
  std::int64_t id_satuan;
};

class PurchaseSequence : public test::PurchaseTest {
 protected:
  PurchaseSequence() {
    // Conversions 1, 6 and 12, one product in two units, and opening stock on one.
    std::int64_t a = test::add_product(db_, "P-A", "Apel", 0, {{1, 1, 1'000}});
    std::int64_t b = test::add_product(db_, "P-B", "Bir", 0, {{4, 6, 54'000}});
    std::int64_t c = test::add_product(db_, "P-C", "Cokelat", 0, {{1, 1, 2'000}, {2, 12, 24'000}});
    test::open_stock(db_, c, 7);
    products_ = {a, b, c};
    units_ = {{a, 1}, {b, 4}, {c, 1}, {c, 2}};
    // The baseline is read last, after the opening stock is posted, so those 7 pieces are part of
    // it however they were recorded.
    for (std::int64_t p : products_) initial_[p] = balance(p);
  }

  // Stock minus what came in plus what went out: constant for each product.
  std::int64_t balance(std::int64_t p) {
    // SUM over no rows is NULL; COALESCE makes it 0 so that a product without movements still
    // gives a number. Receiving 3 units of conversion 6 raises stock and incoming sum by 18 each,
    // which leaves the result as it was.
    return db_
        .query(
            "SELECT d.stok_dasar - (SELECT COALESCE(SUM(qty), 0) FROM stok_masuk WHERE id_produk = ?1) + "
            "(SELECT COALESCE(SUM(qty), 0) FROM stok_keluar WHERE id_produk = ?1) FROM data_produk d "
            "WHERE d.id_produk = ?1")
        .bind_all(p)
        .single_int64();
  }

  // A multiset ignores row order but keeps duplicates: two lines of a purchase may hold the same
  // product and quantity, and each needs its own movement. The parameter is bound as text.
  std::multiset<std::pair<std::int64_t, std::int64_t>> pairs(const std::string& sql, const std::string& param) {
    std::multiset<std::pair<std::int64_t, std::int64_t>> out;
    auto q = db_.query(sql);
    q.bind_all(param);
    while (q.step()) out.insert({q.int64(0), q.int64(1)});
    return out;
  }

  void check_invariants(const std::string& step) {
    SCOPED_TRACE(step);
    for (std::int64_t p : products_) {
      EXPECT_EQ(balance(p), initial_[p]) << "product " << p;
      std::int64_t open = db_.query("SELECT COALESCE(SUM(jumlah_sisa), 0) FROM stok_batch_fifo WHERE id_produk = ?1")
                              .bind_all(p)
                              .single_int64();
      // Open layers must sum to the stock while it is positive and to 0 once it is not: 5 for a
      // stock of 5, 0 for a stock of -5.
      EXPECT_EQ(open, std::max<std::int64_t>(0, stock(p))) << "product " << p;
    }
    auto q = db_.query("SELECT id_pembelian, no_faktur, status FROM pembelian");
    std::vector<std::tuple<std::int64_t, std::string, std::string>> purchases;
    while (q.step()) purchases.emplace_back(q.int64(0), q.text(1), q.text(2));
    for (const auto& [id, no_faktur, status] : purchases) {
      // Lines are compared in base units: 3 of a unit with conversion 12 count as 36. The id is
      // passed as text, hence the cast.
      auto lines = pairs(
          "SELECT id_produk, CAST(ROUND(jumlah * konversi_copy) AS INTEGER) FROM pembelian_detail "
          "WHERE id_pembelian = CAST(?1 AS INTEGER)",
          std::to_string(id));
      // This holds for voided purchases too, so a void must keep the incoming rows and add
      // outgoing ones. After an edit the rows must match the new lines under the current number.
      EXPECT_EQ(
          pairs("SELECT id_produk, qty FROM stok_masuk WHERE sumber = 'pembelian' AND no_referensi = ?1", no_faktur),
          lines)
          << no_faktur;
      auto out = pairs("SELECT id_produk, qty FROM stok_keluar WHERE sumber = 'void_pembelian' AND no_referensi = ?1",
                       no_faktur);
      if (status == "void") {
        EXPECT_EQ(out, lines) << no_faktur;
      } else {
        EXPECT_TRUE(out.empty()) << no_faktur;
      }
    }
    // A layer tied to a purchase line needs that line to exist and its purchase not to be void.
    // Layers without such a link are left out.
    EXPECT_EQ(count("SELECT COUNT(*) FROM stok_batch_fifo f WHERE f.id_pembelian_detail IS NOT NULL AND NOT EXISTS "
                    "(SELECT 1 FROM pembelian_detail d JOIN pembelian p ON p.id_pembelian = d.id_pembelian "
                    "WHERE d.id_pembelian_detail = f.id_pembelian_detail AND p.status != 'void')"),
              0);
  }

  std::vector<std::int64_t> products_;
  std::vector<Unit> units_;
  std::map<std::int64_t, std::int64_t> initial_;
};

TEST_F(PurchaseSequence, StockMovementsAndLayersAgreeAfterEveryStep) {
  // The seeds share one database, so a later one starts from the stock and purchases the earlier
  // ones left. The seed in the invoice number keeps their numbers apart.
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    std::mt19937 rng(seed);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    auto random_items = [&] {
      std::vector<PembelianDetailItem> items;
      for (std::size_t n = 1 + pick(3); n > 0; --n) {
        const Unit& u = units_[pick(units_.size())];
        items.push_back(item(u.id_produk, u.id_satuan, static_cast<std::int32_t>(1 + pick(4)),
                             static_cast<std::int64_t>(500 + pick(5'000))));
      }
      return items;
    };
    std::vector<std::int64_t> purchases;
    int refusals = 0;
    for (int step = 0; step < 60; ++step) {
      std::string label = "seed " + std::to_string(seed) + " step " + std::to_string(step);
      auto before = snapshot();
      bool refused = false;
      // Until a purchase exists only case 0 can be drawn, because pick must not be given an empty
      // list's size of 0. Voided ids stay in the list, so later steps can try to edit or void them
      // again.
      switch (pick(purchases.empty() ? 1 : 6)) {
        case 0: {  // post, paid in full or short
          auto items = random_items();
          std::int64_t total = 0;
          for (const auto& it : items) total += it.subtotal;
          auto r =
              request("S" + std::to_string(seed) + "-" + std::to_string(step), items, 0, pick(2) ? total : total / 3);
          auto id = create_purchase(db_, r, test::kPurchaseAdmin);
          ASSERT_TRUE(id) << id.error();
          purchases.push_back(*id);
          break;
        }
        case 1:
        case 2: {  // edit, under its own or a new number
          std::int64_t id = purchases[pick(purchases.size())];
          std::string no =
              db_.query("SELECT no_faktur FROM pembelian WHERE id_pembelian = ?1").bind_all(id).first_text().value();
          auto r = request(pick(2) ? no : no + "e", random_items());
          refused = !update_purchase(db_, id, test::kPurchaseAdmin, r);
          break;
        }
        case 3:  // void
          refused = !void_purchase(db_, test::kPurchaseAdmin, purchases[pick(purchases.size())], "salah input");
          break;
        case 4: {  // a sale of part of a product's stock
          std::int64_t p = products_[pick(products_.size())];
          // Without stock there is nothing to draw from, and the step passes with no sale.
          // Otherwise the quantity runs from 1 to the whole stock.
          if (stock(p) > 0) {
            test::post_sale(db_, label, {{p, 1, 1 + static_cast<std::int64_t>(pick(stock(p))), 1, 1'000}});
          }
          break;
        }
        default: {  // a payment on a purchase, or the cancellation of one
          std::int64_t id = purchases[pick(purchases.size())];
          if (pick(2)) {
            db_.query(
                   "INSERT INTO pembayaran_kredit (jenis, id_ref, jumlah, tanggal, id_user, status) "
                   "VALUES ('hutang', ?1, 1, '2024-01-01', 1, 'aktif')")
                .bind_all(std::to_string(id))
                .run();
          } else {
            db_.query("UPDATE pembayaran_kredit SET status = 'batal' WHERE id_ref = ?1")
                .bind_all(std::to_string(id))
                .run();
          }
        }
      }
      if (refused) {
        ++refusals;
        EXPECT_EQ(snapshot(), before) << label;
      }
      check_invariants(label);
    }
    // Without a single refusal the snapshot comparison above would not have run, and the test
    // would pass without having checked it.
    EXPECT_GT(refusals, 0) << "seed " << seed << " never met a refusal";
  }
}

}  // namespace
}  // namespace orven::db
