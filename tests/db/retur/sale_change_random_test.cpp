// Seeded random sequences of checkouts, voids, edits, returns and their
// cancellations, with deliberate refusals among them, and the books of stock,
// cost, returns, refunds and points checked after every step. A failure names
// its seed and step; the same seed replays the same sequence.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "db/backup.h"
#include "db/fifo.h"
#include "db/kasir.h"
#include "db/laporan.h"
#include "db/point.h"
#include "db/retur/retur_fixture.h"
#include "test_support/day_totals_check.h"
#include "test_support/stock_postings.h"

namespace orven::db {
namespace {

// Every unit is bought at this cost per base unit, so every cost in the books
// is exactly this times its quantity.
constexpr std::int64_t kCost = 100;
// A sale redeems at most 30 points, so a run of 240 steps can redeem no more than 7,200 of these.
constexpr std::int64_t kOpeningPoints = 100'000;

// One way to sell a product: `konversi` is how many base units it holds and `harga_jual` its full
// price. With {2, 6, 800}, six base units are bought for 600 and sold for 800.
struct UnitModel {
  std::int64_t id_satuan, konversi, harga_jual;
};

// What was set up for a product. `opening` is in base units and is never updated, since
// check_stock derives the expected stock from it and the postings.
struct ProductModel {
  std::int64_t id;
  std::vector<UnitModel> units;
  std::int64_t opening;
};

// The parameter is the seed. Each step reads the tables to predict whether a posting should pass,
// runs it, lets result_of compare the two, and then every book is checked. The predictions are
// worked out here from the rows, not asked of the code under test.
class SaleChangeRandom : public test::SaleChangeTest, public ::testing::WithParamInterface<std::uint64_t> {
 protected:
  void SetUp() override {
    // Seeded before the first draw, because the opening stocks below are already random.
    rng_.seed(GetParam());
    // Points expire two days after they are earned and days pass between
    // steps, so voids and edits meet expired points, cleaned up or not.
    db_.exec("UPDATE point_setting SET expired_hari = 2");
    // The place in this list is the number in the product's code and name. The third product sells
    // below cost (90 against 100, and 1,000 against 1,200), so sales at a loss are covered too.
    const std::vector<std::vector<UnitModel>> shapes = {
        {{1, 1, 150}, {2, 6, 800}}, {{1, 1, 1'200}}, {{1, 1, 90}, {3, 12, 1'000}}, {{1, 1, 2'500}, {2, 6, 14'000}}};
    for (std::size_t i = 0; i < shapes.size(); ++i) {
      std::vector<test::UnitPrices> units_in;
      // The purchase price grows with the unit, 600 for six base units, which keeps the cost per
      // base unit at kCost whichever unit is sold.
      for (const auto& u : shapes[i]) units_in.push_back({u.id_satuan, u.konversi, kCost * u.konversi, u.harga_jual});
      // Kept small so that sales run out of stock: one line of four 12-unit packs needs 48 base
      // units, more than the lowest opening of 30.
      std::int64_t opening = pick(30, 90);
      std::int64_t id = product("P-" + std::to_string(i), "Produk " + std::to_string(i), opening, units_in);
      products_.push_back({id, shapes[i], opening});
    }
    for (const char* nama : {"Ani", "Budi", "Cici"}) members_.push_back(member(nama, kOpeningPoints));
  }

  // Both ends are included, and lo must not exceed hi, so callers leave before picking from an
  // empty list. Each call moves the generator on: an added, removed or reordered draw changes
  // everything a seed does afterwards.
  std::int64_t pick(std::int64_t lo, std::int64_t hi) {
    return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng_);
  }
  // The draw runs from 1 to 100, so 0 percent never happens and 100 percent always does.
  bool chance(int percent) { return pick(1, 100) <= percent; }

  // ---- Reading the books --------------------------------------------------------

  std::vector<std::vector<std::int64_t>> ints(const std::string& sql) {
    std::vector<std::vector<std::int64_t>> out;
    auto q = db_.query_uncached(sql);
    while (q.step()) {
      std::vector<std::int64_t> row;
      // NULL reads as 0. A query that must tell the two apart has to select a flag of its own, as
      // do_edit does for the member.
      for (int c = 0; c < q.column_count(); ++c) row.push_back(q.is_null(c) ? 0 : q.int64(c));
      out.push_back(row);
    }
    return out;
  }
  std::map<std::int64_t, std::int64_t> per_id(const std::string& sql) {
    std::map<std::int64_t, std::int64_t> out;
    // The first column is the key and the second the value. Ids without a row are absent, and
    // reading them with operator[] gives the 0 the checks rely on.
    for (const auto& r : ints(sql)) out[r[0]] = r[1];
    return out;
  }
  std::vector<std::string> sale_ids(const std::string& where = "1") {
    // The order matters: sales are picked by position, so the same draw must find the same sale on
    // a replay.
    return rows("SELECT id_penjualan FROM penjualan WHERE " + where + " ORDER BY id_penjualan");
  }
  std::string quoted(const std::string& id) { return "'" + id + "'"; }

  // ---- Building requests --------------------------------------------------------

  std::vector<CheckoutItem> random_lines() {
    std::vector<CheckoutItem> items;
    std::int64_t n = pick(1, 4);
    for (std::int64_t i = 0; i < n; ++i) {
      // Now and then the product of the line before, in another unit or again.
      const ProductModel& p = (!items.empty() && chance(30))
                                  ? *std::find_if(products_.begin(), products_.end(),
                                                  [&](const auto& m) { return m.id == items.back().id_produk; })
                                  : products_[pick(0, products_.size() - 1)];
      // Units are drawn per line, so one sale can hold the same product in different units, or
      // twice in the same one.
      const UnitModel& u = p.units[pick(0, p.units.size() - 1)];
      bool bonus = chance(15);
      // A bonus line is free. Of the others about three in ten lose up to a tenth of their price,
      // so 150 may become anything from 135 to 149. Lines of the same product and unit can thus
      // differ in price, which makes their refund price an average.
      std::int64_t harga = bonus ? 0 : u.harga_jual - (chance(30) ? pick(1, u.harga_jual / 10) : 0);
      items.push_back(line(p.id, u.id_satuan, harga, pick(1, 4), bonus));
    }
    return items;
  }

  std::int64_t konversi(std::int64_t id_produk, std::int64_t id_satuan) const {
    for (const auto& p : products_) {
      for (const auto& u : p.units) {
        if (p.id == id_produk && u.id_satuan == id_satuan) return u.konversi;
      }
    }
    return 1;
  }

  // Whether the stock, with `given_back` added, covers the lines.
  bool covered(const std::vector<CheckoutItem>& items, std::map<std::int64_t, std::int64_t> given_back = {}) {
    std::map<std::int64_t, std::int64_t> need;
    // Added up per product in base units before comparing, since lines share the stock. With 10 in
    // stock, a pack of six and five singles would each fit alone, but together they need 11.
    for (const auto& i : items) need[i.id_produk] += i.jumlah * konversi(i.id_produk, i.id_satuan);
    for (const auto& [id, q] : need) {
      // operator[] adds a zero for products with nothing given back. The map is the function's own
      // copy, so the caller's stays as it was.
      if (stock(id) + given_back[id] < q) return false;
    }
    return true;
  }

  static std::int64_t sum_of(const std::vector<CheckoutItem>& items) {
    std::int64_t s = 0;
    for (const auto& i : items) s += i.subtotal;
    return s;
  }

  // ---- Steps --------------------------------------------------------------------
  // Each answers whether the posting should pass; the caller compares.

  bool do_checkout() {
    CheckoutInput in = sale(random_lines());
    // Worked out before the posting runs, because a successful checkout lowers the stock this
    // reads.
    bool expected = covered(in.items);
    std::int64_t sum = sum_of(in.items);
    if (chance(65)) in.id_member = members_[pick(0, members_.size() - 1)];
    // A redeemed point takes 100 off, so 10 to 30 points take 1,000 to 3,000. From a sum of at
    // least 4,000 that always leaves something to pay.
    if (in.id_member && sum >= 4'000 && chance(35)) {
      in.point_digunakan = pick(10, 30);
      in.potongan_point = in.point_digunakan * 100;
    }
    std::int64_t total = std::max<std::int64_t>(0, sum - in.potongan_point);
    in.total_harga = in.bayar = in.diterima = static_cast<double>(total);
    // A total of 1 is left out because its half would round down to a payment of 0. A total of 3
    // gives a first payment of 1.
    if (in.id_member && total > 1 && chance(25)) {
      in.kredit = true;
      in.bayar = static_cast<double>(total / 2);
      in.jatuh_tempo = "2025-06-30";
    }
    if (chance(8)) {
      // A total that disagrees with its lines, paid in full.
      in.total_harga += 1;
      // The payment follows the raised total, so a cash sale disagrees only with its lines and not
      // with its payment.
      if (!in.kredit) in.bayar = in.diterima = in.total_harga;
      expected = false;
    }
    note("checkout");
    return result_of(checkout(db_, in), "checkout", expected);
  }

  bool do_void() {
    auto ids = sale_ids();
    // Before the first sale there is nothing to void. The step counts as fine, and op_ keeps the
    // text run gave it.
    if (ids.empty()) return true;
    std::string id = ids[pick(0, ids.size() - 1)];
    // The pick is made among all sales, void ones included, so a second void and a void under an
    // active return both come up, and both must be refused.
    bool expected = scalar("SELECT status = 'selesai' FROM penjualan WHERE id_penjualan = " + quoted(id)) == 1 &&
                    count("retur_penjualan", "status = 'selesai' AND id_penjualan = " + quoted(id)) == 0;
    note("void " + id);
    return result_of(void_sale(db_, kAdmin, id, "acak"), "void", expected);
  }

  bool do_edit() {
    // Now and then a credit sale, which no edit may change.
    auto ids = chance(12) ? sale_ids("kredit = 1") : sale_ids();
    // No credit sale may exist yet; the pick then falls back to all sales.
    if (ids.empty()) ids = sale_ids();
    if (ids.empty()) return true;
    std::string id = ids[pick(0, ids.size() - 1)];
    // Columns: live, on credit, has a member, the member, points redeemed, their value in money.
    // The member takes two columns because ints reads NULL as 0. The row exists, since the id was
    // just read from the same table.
    auto head = ints(
        "SELECT status = 'selesai', kredit, id_member IS NOT NULL, COALESCE(id_member, 0), "
        "point_digunakan, potongan_point FROM penjualan WHERE id_penjualan = " +
        quoted(id))[0];
    UpdatePenjualanInput in{id, kAdmin, std::nullopt, 0, 0, 0, 0, {}};
    // About one edit in five sends the stored lines back unchanged. It is still an edit: it must
    // pass under the same conditions and leave its own audit row.
    if (chance(20)) {
      for (const auto& r : ints("SELECT id_produk, id_satuan, harga_jual, jumlah, is_bonus FROM penjualan_detail "
                                "WHERE id_penjualan = " +
                                quoted(id) + " ORDER BY id_penjualan_detail")) {
        in.items.push_back(line(r[0], r[1], r[2], r[3], r[4] == 1));
      }
    } else {
      in.items = random_lines();
    }
    std::optional<std::int64_t> stored = head[2] ? std::optional(head[3]) : std::nullopt;
    // Sixty percent keep the member, 28 percent draw one (possibly the same one again) and 12
    // percent remove it. Moving a sale between members is what makes check_points meet point rows
    // of a member the sale no longer has.
    in.id_member =
        chance(60) ? stored : (chance(70) ? std::optional(members_[pick(0, members_.size() - 1)]) : std::nullopt);
    // The redemption stays as stored, so it comes off the new lines. If 2,000 was redeemed and the
    // new lines add up to 1,500, the total is 0 and not negative.
    std::int64_t total = std::max<std::int64_t>(0, sum_of(in.items) - head[5]);
    in.total_harga = in.bayar = in.diterima = static_cast<double>(total);
    // The total is left alone on purpose of the check: check_sales compares it with the lines less
    // the redemption, and `diskon` has no part in that.
    if (chance(20)) in.diskon = static_cast<double>(pick(1, 500));

    // Base units the sale holds now, bonus lines included. An edit gives these back before taking
    // the new ones, so they count as available.
    std::map<std::int64_t, std::int64_t> old;
    for (const auto& r : ints("SELECT id_produk, SUM(jumlah * konversi_copy) FROM penjualan_detail "
                              "WHERE id_penjualan = " +
                              quoted(id) + " GROUP BY id_produk")) {
      old[r[0]] = r[1];
    }
    // An edit passes only for a live cash sale without an active return, with the same member if
    // points were redeemed, and with enough stock. If the stock is 5 and the sale already holds
    // 12, new lines may need 17 but not 18.
    bool expected = head[0] == 1 && head[1] == 0 &&
                    count("retur_penjualan", "status = 'selesai' AND id_penjualan = " + quoted(id)) == 0 &&
                    !(head[4] > 0 && in.id_member != stored) && covered(in.items, head[0] == 1 ? old : decltype(old){});
    if (chance(6)) {
      // Total and payment rise together, so only the disagreement with the lines is left to
      // refuse.
      in.total_harga += 1;
      in.bayar += 1;
      expected = false;
    }
    note("edit " + id);
    return result_of(update_sale(db_, in), "edit", expected);
  }

  bool do_return() {
    // Now and then everything a point sale has left, which its refunds cannot cover.
    bool everything = chance(25);
    auto ids = everything ? sale_ids("status = 'selesai' AND potongan_point > 0") : sale_ids();
    if (ids.empty()) ids = sale_ids();
    if (ids.empty()) return true;
    std::string id = ids[pick(0, ids.size() - 1)];
    bool live = scalar("SELECT status = 'selesai' FROM penjualan WHERE id_penjualan = " + quoted(id)) == 1;
    // Product, unit, sold, refund price, returned by active returns.
    auto groups = ints(
        "SELECT pd.id_produk, pd.id_satuan, SUM(pd.jumlah), SUM(pd.subtotal) / SUM(pd.jumlah), "
        "(SELECT COALESCE(SUM(d.jumlah), 0) FROM retur_penjualan_detail d JOIN retur_penjualan r USING (id_retur) "
        "WHERE r.id_penjualan = pd.id_penjualan AND r.status = 'selesai' AND d.id_produk = pd.id_produk AND "
        "d.id_satuan = pd.id_satuan) FROM penjualan_detail pd WHERE pd.id_penjualan = " +
        quoted(id) + " AND pd.is_bonus = 0 GROUP BY pd.id_produk, pd.id_satuan ORDER BY MIN(pd.id_penjualan_detail)");
    ReturInput in = retur(id, {});
    // Now and then one more than a product has left.
    bool over = !everything && chance(15);
    std::int64_t refund = 0;
    for (const auto& g : groups) {
      // What may still be returned of this product and unit: sold less active returns. A cancelled
      // return frees its quantity again.
      std::int64_t sisa = g[2] - g[4];
      // Leaving groups out at random gives partial returns, so one sale can collect several of
      // them.
      if (!everything && !over && chance(40)) continue;
      std::int64_t jumlah = 0;
      if (everything) {
        jumlah = std::max<std::int64_t>(0, sisa);
      } else if (over) {
        // With 3 sold and 1 returned this asks for 3 where 2 are left.
        jumlah = sisa + 1;
      } else if (sisa > 0) {
        jumlah = pick(1, sisa);
      }
      // A group with nothing left goes in with quantity 0. The prediction lets such lines ride
      // along with others, but a return made up of zeros only must be refused.
      in.items.push_back({g[0], g[1], jumlah});
      // The refund price is a whole-number average. Two at 150 and one at 140 make 440, and 440 /
      // 3 gives 146 each, the rest dropped.
      refund += jumlah * g[3];
      // One line over the limit is enough, and it stands alone in the request, so nothing else can
      // be the cause of the refusal.
      if (over) break;
    }
    // Earlier active refunds count against the same ceiling, the sale's total.
    std::int64_t refunds = scalar(
        "SELECT COALESCE(SUM(total_refund), 0) FROM retur_penjualan WHERE status = 'selesai' AND id_penjualan = " +
        quoted(id));
    std::int64_t total = scalar("SELECT total_harga FROM penjualan WHERE id_penjualan = " + quoted(id));
    bool any = std::any_of(in.items.begin(), in.items.end(), [](const auto& i) { return i.jumlah > 0; });
    over = over && !in.items.empty();
    // The ceiling matters for sales with redeemed points. Lines of 5,000 with 2,000 redeemed leave
    // a total of 3,000, so returning everything for 5,000 must be refused though every quantity is
    // allowed.
    bool expected = live && any && !over && refunds + refund <= total;
    note("return " + id);
    return result_of(create_return(db_, in), "return", expected);
  }

  bool do_cancel() {
    auto active = ints("SELECT id_retur FROM retur_penjualan WHERE status = 'selesai' ORDER BY id_retur");
    if (active.empty()) return true;
    std::int64_t id = active[pick(0, active.size() - 1)][0];
    if (chance(20)) {
      // Goods of the return leave the shop by a stock correction, so the
      // cancellation finds too little stock for its first line.
      auto first = ints("SELECT id_produk, jumlah * konversi_copy FROM retur_penjualan_detail WHERE id_retur = " +
                        std::to_string(id) + " ORDER BY id LIMIT 1")[0];
      // Leaves one base unit less than the first line needs: with 20 in stock and a line of 6, 15
      // go and 5 stay. A result of zero or less means the stock is already short, and nothing is
      // moved.
      std::int64_t cut = stock(first[0]) - first[1] + 1;
      if (cut > 0) {
        test::adjust_stock(db_, first[0], -cut, "koreksi");
        // Remembered because no sale or return explains this movement; check_stock adds it to what
        // it expects.
        adjusted_[first[0]] -= cut;
      }
    }
    std::map<std::int64_t, std::int64_t> left;
    bool expected = true;
    for (const auto& r : ints("SELECT id_produk, jumlah * konversi_copy FROM retur_penjualan_detail WHERE id_retur = " +
                              std::to_string(id))) {
      // Stock is read once per product and then run down line by line, since lines of one return
      // share it. With 10 in stock, lines of 6 and 5 fail at the second. The order of the rows
      // does not change the answer.
      if (!left.contains(r[0])) left[r[0]] = stock(r[0]);
      if (left[r[0]] < r[1]) expected = false;
      left[r[0]] -= r[1];
    }
    // Must come after the stock correction above. Otherwise a refused cancellation would be
    // compared with tables from before it and seem to have changed them.
    note("cancel " + std::to_string(id));
    return result_of(cancel_return(db_, kAdmin, id, "acak"), "cancel", expected);
  }

  // A posting as expected: a success counts toward its audit rows, a refusal
  // leaves every table as it was.
  template <class R>
  bool result_of(const R& r, const std::string& kind, bool expected) {
    // Both directions count: a refusal of something that should pass and a pass of something that
    // should be refused.
    if (static_cast<bool>(r) != expected) {
      ADD_FAILURE() << op_ << (expected ? " refused: " + r.error() : std::string(" passed, expected a refusal"));
      return false;
    }
    if (r) {
      ++done_[kind];
      return true;
    }
    // Refusals are recognised by a piece of their text. If a message is reworded its kind stays at
    // 0, and the check at the end of run fails.
    for (const auto& [marker, refusal] : kRefusals) {
      if (r.error().find(marker) != std::string::npos) ++refused_[refusal];
    }
    // Compares every row of kChangeTables, so a refused posting must not leave even an audit row
    // or half of its work behind.
    if (state() != before_) {
      ADD_FAILURE() << op_ << " refused with \"" << r.error() << "\" but changed the tables";
      return false;
    }
    return true;
  }

  // Names the posting about to run and keeps the tables it must not change if refused.
  void note(const std::string& what) {
    op_ = what;
    before_ = state();
  }

  // ---- The books ----------------------------------------------------------------

  void check_numbers() {
    // The first 13 characters of a number are shared by its day and the rest counts up. Numbers
    // ending in 1, 2 and 4 give a count of 3 against a highest of 4, so a refused posting must not
    // use up a number, and a void must not remove its sale.
    for (const char* sql : {"SELECT COUNT(*), MAX(CAST(SUBSTR(id_penjualan, 14) AS INTEGER)) FROM penjualan "
                            "GROUP BY SUBSTR(id_penjualan, 1, 13)",
                            "SELECT COUNT(*), MAX(CAST(SUBSTR(no_retur, 14) AS INTEGER)) FROM retur_penjualan "
                            "GROUP BY SUBSTR(no_retur, 1, 13)"}) {
      for (const auto& r : ints(sql)) EXPECT_EQ(r[0], r[1]) << "numbers of a day have a gap: " << sql;
    }
  }

  void check_stock() {
    // Only live sales count, so a void has to have put its goods back for the stock to match.
    auto sold = per_id(
        "SELECT pd.id_produk, SUM(pd.jumlah * pd.konversi_copy) FROM penjualan_detail pd "
        "JOIN penjualan p USING (id_penjualan) WHERE p.status = 'selesai' GROUP BY 1");
    auto returned = per_id(
        "SELECT d.id_produk, SUM(d.jumlah * d.konversi_copy) FROM retur_penjualan_detail d "
        "JOIN retur_penjualan r USING (id_retur) WHERE r.status = 'selesai' GROUP BY 1");
    // This sum starts from nothing, so the opening stock must itself be booked as an incoming
    // movement.
    auto moved = per_id(
        "SELECT id_produk, SUM(q) FROM (SELECT id_produk, qty AS q FROM stok_masuk UNION ALL "
        "SELECT id_produk, -qty FROM stok_keluar) GROUP BY 1");
    auto layered = per_id("SELECT id_produk, SUM(jumlah_sisa) FROM stok_batch_fifo GROUP BY 1");
    for (const auto& p : products_) {
      std::int64_t s = stock(p.id);
      // Opening 50, a correction of -15, 20 sold and 6 returned must leave 21. The stock is then
      // held against two further sources, the movements and the open layers.
      EXPECT_EQ(s, p.opening + adjusted_[p.id] - sold[p.id] + returned[p.id]) << "product " << p.id;
      EXPECT_EQ(s, moved[p.id]) << "product " << p.id;
      EXPECT_GE(s, 0) << "product " << p.id;
      EXPECT_EQ(layered[p.id], std::max<std::int64_t>(0, s)) << "product " << p.id;
    }
  }

  void check_costs() {
    // Each query selects the rows that break its rule, so an empty result passes and a failure
    // prints their ids. The 100 in the queries is kCost written out; changing the constant means
    // changing them as well.
    auto zero = [&](const std::string& what, const std::string& sql) {
      EXPECT_EQ(rows(sql), std::vector<std::string>{}) << what;
    };
    // IS NOT also catches a line whose cost is NULL, which <> would pass over. Two packs of six
    // must cost 1,200, and their slices must add up to 12 base units and the same 1,200.
    zero("live lines' slices add up to their quantity and cost",
         "SELECT pd.id_penjualan_detail FROM penjualan_detail pd JOIN penjualan p USING (id_penjualan) "
         "WHERE p.status = 'selesai' AND (pd.hpp_fifo IS NOT pd.jumlah * pd.konversi_copy * 100 OR "
         "(SELECT COALESCE(SUM(k.jumlah), 0) FROM stok_batch_keluar k WHERE k.id_penjualan_detail = "
         "pd.id_penjualan_detail) <> pd.jumlah * pd.konversi_copy OR (SELECT COALESCE(SUM(k.hpp_subtotal), 0) "
         "FROM stok_batch_keluar k WHERE k.id_penjualan_detail = pd.id_penjualan_detail) <> pd.hpp_fifo)");
    zero("a void sale keeps no slices",
         "SELECT k.id FROM stok_batch_keluar k JOIN penjualan p USING (id_penjualan) WHERE p.status = 'void'");
    // If a slice of 12 has return rows of 5 and 3, it must say 8 came back. A cancellation has to
    // undo both sides together.
    zero("slices: returned within taken, equal to their return rows, at one cost",
         "SELECT k.id FROM stok_batch_keluar k WHERE k.jumlah_kembali < 0 OR k.jumlah_kembali > k.jumlah OR "
         "k.jumlah_kembali <> (SELECT COALESCE(SUM(r.jumlah), 0) FROM stok_batch_retur r WHERE r.id_keluar = k.id) "
         "OR k.hpp_subtotal <> k.jumlah * 100 OR k.estimasi <> 0");
    zero("layers and return rows at one cost",
         "SELECT id FROM stok_batch_fifo WHERE nilai_sisa <> jumlah_sisa * 100 OR nilai_awal <> jumlah_awal * 100 "
         "OR jumlah_sisa < 0 UNION ALL SELECT id FROM stok_batch_retur WHERE nilai <> jumlah * 100");
    // Cancelled returns are not left out, so a cancellation must keep the amounts on its rows.
    // With a single cost in the books, both cost methods have to give the same total.
    zero("returns at one cost",
         "SELECT d.id FROM retur_penjualan_detail d WHERE d.hpp_fifo <> d.jumlah * d.konversi_copy * 100 OR "
         "d.harga_beli_copy <> d.konversi_copy * 100 UNION ALL SELECT r.id_retur FROM retur_penjualan r WHERE "
         "r.total_hpp_fifo <> (SELECT SUM(hpp_fifo) FROM retur_penjualan_detail d WHERE d.id_retur = r.id_retur) "
         "OR r.total_hpp <> r.total_hpp_fifo OR r.total_refund <> (SELECT SUM(subtotal) FROM "
         "retur_penjualan_detail d WHERE d.id_retur = r.id_retur)");
    EXPECT_TRUE(check_fifo_consistency(db_).empty());
  }

  void check_sales() {
    // Void sales are included: a void may not alter the total, the lines or the redemption.
    EXPECT_EQ(rows("SELECT p.id_penjualan FROM penjualan p WHERE p.total_harga <> MAX(0, (SELECT SUM(subtotal) "
                   "FROM penjualan_detail d WHERE d.id_penjualan = p.id_penjualan) - p.potongan_point) OR "
                   "(SELECT COALESCE(SUM(total_refund), 0) FROM retur_penjualan r WHERE r.id_penjualan = "
                   "p.id_penjualan AND r.status = 'selesai') > p.total_harga"),
              std::vector<std::string>{});
    for (const std::string& id : sale_ids("status = 'selesai'")) {
      auto candidates = list_return_candidates(db_, kAdmin, id);
      ASSERT_TRUE(candidates) << candidates.error();
      auto groups = ints(
          "SELECT pd.id_produk, pd.id_satuan, SUM(pd.subtotal) / SUM(pd.jumlah), SUM(pd.jumlah), "
          "(SELECT COALESCE(SUM(d.jumlah), 0) FROM retur_penjualan_detail d JOIN retur_penjualan r USING "
          "(id_retur) WHERE r.id_penjualan = pd.id_penjualan AND r.status = 'selesai' AND d.id_produk = "
          "pd.id_produk AND d.id_satuan = pd.id_satuan) FROM penjualan_detail pd WHERE pd.id_penjualan = " +
          quoted(id) + " AND pd.is_bonus = 0 GROUP BY pd.id_produk, pd.id_satuan ORDER BY MIN(pd.id_penjualan_detail)");
      // One row per product and unit without bonus lines, in the order of each group's first line.
      // The listing must match in number and order, because the rows are compared by position.
      ASSERT_EQ(candidates->baris.size(), groups.size()) << id;
      for (std::size_t i = 0; i < groups.size(); ++i) {
        const auto& c = candidates->baris[i];
        const auto& g = groups[i];
        EXPECT_EQ((std::vector<std::int64_t>{c.id_produk, c.id_satuan, c.harga_jual, c.terjual, c.sudah_diretur}), g);
        EXPECT_LE(g[4], g[3]) << id << ": returned more than sold";
        EXPECT_EQ(c.sisa, g[3] - g[4]);
      }
      // Returns of a product and unit no longer on the sale's lines (after an edit) are impossible:
      // an edit is refused under an active return.
      EXPECT_EQ(candidates->sudah_direfund,
                scalar("SELECT COALESCE(SUM(total_refund), 0) FROM retur_penjualan WHERE status = 'selesai' AND "
                       "id_penjualan = " +
                       quoted(id)));
    }
  }

  void check_points() {
    // Already quoted, as it is put straight into the SQL below.
    std::string today = "'" + clock_.today() + "'";
    for (std::int64_t m : members_) {
      std::string id = std::to_string(m);
      SCOPED_TRACE("member " + id);
      // Every writer moves the cached total by its rows; the opening balance
      // keeps it far from the floor.
      std::int64_t net = scalar(
          "SELECT COALESCE(SUM(CASE tipe WHEN 'kredit' THEN jumlah_point ELSE -jumlah_point END), 0) FROM point_log "
          "WHERE id_member = " +
          id);
      EXPECT_EQ(scalar("SELECT total_point FROM member WHERE id_member = " + id), net);
      // Day, kredit, points, before, after, a sale's take-back.
      auto chain = ints(
          "SELECT CAST(julianday(SUBSTR(created_at, 1, 10)) AS INTEGER), tipe = 'kredit', jumlah_point, "
          "saldo_sebelum, saldo_sesudah, tipe = 'debit' AND jenis_redeem IS NULL AND id_penjualan IS NOT NULL "
          "FROM point_log WHERE id_member = " +
          id + " ORDER BY id");
      // Points expire only as a day begins: within a day each row starts where
      // the one before ended. A take-back lowers the balance by at most its
      // points, less what it takes from an expired lot of its sale.
      for (std::size_t i = 0; i < chain.size(); ++i) {
        const auto& r = chain[i];
        // Across a change of day points may have expired, so the rows need not join up there.
        if (i > 0 && chain[i - 1][0] == r[0]) {
          EXPECT_EQ(r[3], chain[i - 1][4]) << "row " << i;
        }
        if (r[1]) {
          EXPECT_EQ(r[4], r[3] + r[2]) << "row " << i;
        } else if (r[5]) {
          // With a balance of 50, a take-back of 20 of which 8 had already expired lowers it by
          // only 12, to 38. That lies within the allowed 30 to 50.
          EXPECT_GE(r[4], r[3] - r[2]) << "row " << i;
          EXPECT_LE(r[4], r[3]) << "row " << i;
        } else {
          EXPECT_EQ(r[4], r[3] - r[2]) << "row " << i;
        }
      }
      std::int64_t balance = active_point_balance(db_, m);
      // Only a row written today still states the current balance; after an older one, points may
      // have expired. There is a last row to read because the opening points are booked in the
      // log.
      if (chain.back()[0] == scalar("SELECT CAST(julianday(" + today + ") AS INTEGER)")) {
        EXPECT_EQ(balance, chain.back()[4]);
      }
      EXPECT_LE(balance, net) << "the balance leaves out only expired rests not yet written off";
    }
    // Per sale and member: status 'void', the member is the sale's, the sale's
    // point_didapat, all its rows, its earned points less take-backs, and the
    // clean-up's write-offs of its credits.
    for (const auto& r : ints(
             "SELECT p.status = 'void', p.id_member IS l.id_member, p.point_didapat, "
             "SUM(CASE l.tipe WHEN 'kredit' THEN l.jumlah_point ELSE -l.jumlah_point END), "
             "SUM(CASE WHEN l.jenis_redeem IS NOT NULL OR l.keterangan LIKE 'VOID: kembalikan%' THEN 0 "
             "WHEN l.tipe = 'kredit' THEN l.jumlah_point ELSE -l.jumlah_point END), "
             "(SELECT COALESCE(SUM(w.jumlah_point), 0) FROM point_log w JOIN point_log c "
             "ON w.keterangan = 'EXPIRE:' || c.id WHERE c.id_penjualan = l.id_penjualan AND c.id_member = l.id_member) "
             "FROM point_log l JOIN penjualan p USING (id_penjualan) GROUP BY l.id_penjualan, l.id_member")) {
      // The member no longer has a claim on the sale: it was void, or an edit gave it to another
      // member or to none.
      bool gone = r[0] == 1 || r[1] == 0;
      // Earned points less take-backs, less what the clean-up wrote off. With 40 earned and 15
      // written off, 25 are held, within the 0 to 40 allowed below.
      std::int64_t held = r[4] - r[5];
      if (gone) {
        // Taken back and expired together: exactly what the sale earned, and its redemption given back.
        EXPECT_EQ(r[3] - r[5], 0) << ::testing::PrintToString(r);
      } else if (r[5] == 0) {
        EXPECT_EQ(held, r[2]) << ::testing::PrintToString(r);
      } else {
        // What expired is no longer held, and no take-back counted it again.
        EXPECT_GE(held, 0) << ::testing::PrintToString(r);
        EXPECT_LE(held, r[2]) << ::testing::PrintToString(r);
      }
    }
  }

  // The expiry clean-up changes no balance, brings the totals to the
  // balances, and a second run finds nothing.
  void clean_up() {
    std::map<std::int64_t, std::int64_t> before;
    for (std::int64_t m : members_) before[m] = active_point_balance(db_, m);
    clean_expired_points(db_);
    for (std::int64_t m : members_) {
      EXPECT_EQ(active_point_balance(db_, m), before[m]) << "member " << m;
      // Until the clean-up the cached total still includes expired points, which is why
      // check_points allows it to be above the balance. Afterwards the two must be equal.
      EXPECT_EQ(scalar("SELECT total_point FROM member WHERE id_member = " + std::to_string(m)), before[m])
          << "member " << m;
    }
    EXPECT_EQ(clean_expired_points(db_), 0);
    // Counted like a posting, so run can insist that it happened at least once.
    ++done_["clean-up"];
  }

  void check_audit() {
    const std::map<std::string, std::string> actions = {{"void", "penjualan.void"},
                                                        {"edit", "penjualan.update"},
                                                        {"return", "retur.create"},
                                                        {"cancel", "retur.batal"}};
    for (const auto& [kind, aksi] : actions) {
      // Compared over the whole run: one row for each success. A missing kind reads as 0, so an
      // audit row without a counted success fails as well.
      EXPECT_EQ(count("audit_log", "aksi = '" + aksi + "'"), done_[kind]) << aksi;
    }
  }

  // The history's figures and the returns list agree with the live sales and active returns. Sales
  // and returns are stamped by the database's own clock, so the range takes in every day.
  void check_history() {
    auto live = ints(
        "SELECT COUNT(*), COALESCE(SUM(total_harga), 0), COALESCE(SUM(total_item), 0) FROM penjualan "
        "WHERE status != 'void'")[0];
    RingkasanRiwayatPenjualan summary = get_penjualan_summary(db_, "1970-01-01", "9999-12-31", std::nullopt);
    EXPECT_EQ((std::vector<std::int64_t>{summary.total_transaksi, summary.total_pendapatan, summary.total_item}), live);
    // The last argument asks for all rows at once, which the size check below confirms.
    PenjualanPage page =
        get_penjualan_paginated(db_, {"1970-01-01", "9999-12-31", std::nullopt, std::nullopt}, "asc", 1, -1);
    // The row count includes void sales, while the grand totals leave them out, so the two are
    // compared with different sums.
    EXPECT_EQ(page.total, count("penjualan"));
    EXPECT_EQ(static_cast<std::int64_t>(page.data.size()), page.total);
    EXPECT_EQ((std::vector<std::int64_t>{page.grand_total, page.grand_item}),
              (std::vector<std::int64_t>{live[1], live[2]}));
    std::int64_t sum = 0;
    for (const PenjualanRow& r : page.data) sum += r.status == "void" ? 0 : r.total_harga;
    EXPECT_EQ(sum, live[1]);
    // Only the totals of the answer are compared, so the page size of 200 does not limit the
    // check.
    auto returns = list_returns(db_, kAdmin, {"1970-01-01", "9999-12-31", std::nullopt, std::nullopt, 1, 200});
    ASSERT_TRUE(returns) << returns.error();
    EXPECT_EQ(returns->total, count("retur_penjualan"));
    EXPECT_EQ(returns->total_refund,
              scalar("SELECT COALESCE(SUM(total_refund), 0) FROM retur_penjualan WHERE status = 'selesai'"));
  }

  // The kept day totals equal a recount, and the sales summary read from them
  // equals the one read from the sales, under both cost methods.
  void check_day_totals() {
    auto pair = test::day_totals_against_recount(db_);
    EXPECT_EQ(pair.kept, pair.recounted) << "day totals";
    LaporanFilter f;
    f.date_start = first_day_;
    f.date_end = ymd_text(*parse_report_date(first_day_) + std::chrono::days{365});
    for (bool fifo : {false, true}) {
      auto kept = summarize_sales(db_, f, fifo);
      auto records = summarize_sales_from_records(db_, f, fifo);
      ASSERT_TRUE(kept && records);
      // Compared as text, so a difference in any field written out fails and shows both versions
      // in full.
      EXPECT_EQ(to_json(*kept).dump(), to_json(*records).dump()) << (fifo ? "fifo" : "snapshot");
    }
  }

  void run(int steps) {
    // Taken before the clock moves, as check_day_totals starts its range here.
    first_day_ = clock_.today();
    // Stops at the first failing step: every later step would build on books that are already
    // wrong and bury the cause.
    for (int step = 1; step <= steps && !HasFailure(); ++step) {
      SCOPED_TRACE("seed " + std::to_string(GetParam()) + ", step " + std::to_string(step));
      if (chance(8)) {
        clock_.advance_days(static_cast<int>(pick(1, 2)));
        // Now and then the clean-up runs first; else the next changes meet
        // points that expired without it.
        if (chance(50)) clean_up();
      }
      // Counted after the clean-up, which may write rows of its own that must not be blamed on a
      // return.
      std::int64_t points_before = count("point_log");
      op_ = "nothing to do";
      std::int64_t roll = pick(1, 100);
      bool is_return = false;
      // Out of 100 steps about 35 are checkouts, 12 voids, 20 edits, 21 returns and 12
      // cancellations.
      if (roll <= 35) {
        do_checkout();
      } else if (roll <= 47) {
        do_void();
      } else if (roll <= 67) {
        do_edit();
      } else if (roll <= 88) {
        do_return();
        is_return = true;
      } else {
        do_cancel();
        is_return = true;
      }
      // Set only now, because the step itself chooses the text. The books are checked after
      // refused and empty steps too.
      SCOPED_TRACE(op_);
      if (is_return) {
        EXPECT_EQ(count("point_log"), points_before) << "a return booked points";
      }
      check_numbers();
      check_stock();
      check_costs();
      check_sales();
      check_points();
      check_audit();
      check_history();
      check_day_totals();
    }
    {
      SCOPED_TRACE("FIFO rebuild");
      Transaction txn(db_);
      // Rebuilding the layers may change how costs are derived, but the kept day totals must still
      // equal a recount.
      ASSERT_TRUE(rebuild_fifo(db_));
      txn.commit();
      check_day_totals();
    }
    {
      SCOPED_TRACE("business-data wipe");
      Transaction txn(db_, Transaction::Mode::Immediate);
      // Comes last because it removes the data everything else needs. Kept totals must go along
      // with their sales, down to the last row.
      ASSERT_TRUE(wipe_business_data(db_));
      txn.commit();
      check_day_totals();
      EXPECT_EQ(test::day_totals_rows(db_), std::vector<std::string>{});
    }
    // The sequence did every kind of posting and met every kind of refusal.
    for (const char* kind : {"checkout", "void", "edit", "return", "cancel", "clean-up"}) {
      EXPECT_GT(done_[kind], 0) << kind;
    }
    // Guards the coverage itself: changing the odds, the steps or the seeds can make this fail
    // although the books are right. It reads counters kept in memory, so the wipe does not affect
    // it.
    for (const auto& [marker, refusal] : kRefusals) EXPECT_GT(refused_[refusal], 0) << refusal;
  }

  static constexpr std::int64_t kAdmin = test::kSaleAdmin;
  // A piece of each refusal's text, and the kind it stands for.
  inline static const std::map<std::string, std::string> kRefusals = {
      {"tidak cukup: butuh", "stock short"},
      {"tidak sesuai dengan rincian item", "wrong total"},
      {"melebihi sisa yang bisa diretur", "over-return"},
      {"melebihi total transaksi", "refund ceiling"},
      {"memiliki retur aktif", "under an active return"},
      {"Transaksi kredit tidak dapat diedit", "edit of a credit sale"},
      {"sudah di-void tidak dapat diedit", "edit of a void sale"},
      {"tidak cukup untuk membatalkan retur", "short cancellation"},
  };
  // The only source of chance in the sequence, which is what lets a seed replay it.
  std::mt19937_64 rng_;
  std::vector<ProductModel> products_;
  std::vector<std::int64_t> members_;
  // Successful postings by kind, plus clean-ups. Refusals are counted in refused_ by their cause
  // instead.
  std::map<std::string, std::int64_t> done_;
  std::map<std::string, std::int64_t> refused_;
  std::map<std::int64_t, std::int64_t> adjusted_;  // manual stock corrections per product
  // Tables as note last saw them, valid only for the posting that follows it.
  std::map<std::string, std::vector<std::string>> before_;
  std::string op_;
  std::string first_day_;
};

TEST_P(SaleChangeRandom, TheBooksHoldAfterEveryStep) { run(240); }

// The end of the range is not included, so the seeds are 1 to 4.
INSTANTIATE_TEST_SUITE_P(Seeds, SaleChangeRandom, ::testing::Range<std::uint64_t>(1, 5));

}  // namespace
}  // namespace orven::db
