/*
 * Sales are posted to a fixture database, and the answer is compared with the rows, stock, cost
 * layers and point log left behind. A test shapes a CheckoutInput from base() or sale(). It goes
 * through post() for the full result, posted() for the id alone, or the db_checkout command for
 * the JSON path, and rows(), scalar(), stock() and snapshot() then read the tables. The products
 * and members made in the Checkout constructor are shared by its tests, and some SQL relies on
 * Apel being product 1. The refusal cases also share one database, so each must leave it as it
 * found it.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "app/command_table.h"
#include "base/json_body.h"
#include "db/fifo.h"
#include "db/point.h"
#include "db/store/connection.h"
#include "db/transaksi/checkout_fixture.h"
#include "test_support/fifo_state.h"
#include "test_support/test_db.h"

namespace orven::db {
namespace {

using Rows = std::vector<std::string>;
using test::kSaleKasir;
// Largest signed 64-bit value. Adding 1 to it takes the sum of the lines past 64 bits, and half of
// it serves as a price far above 2^53 − 1.
constexpr std::int64_t kTransaksiCheckoutMax = std::numeric_limits<std::int64_t>::max();

// The members are public because the case lambdas reach them through a Checkout&, and C++ does not
// let a derived test class use protected members through a reference to its base.
class Checkout : public test::CheckoutTest {
 public:
  Checkout() {
    // Created first so that it gets id 1, which the SQL of several refusal cases writes out as
    // id_produk = 1. Unit 1 is the base unit, bought at 6,000 and sold at 10,000; unit 2 holds 12
    // of them, so the stock of 20 covers one pack but not two.
    apel_ = product("P-A", "Apel", 20, {{1, 1, 6'000, 10'000}, {2, 12, 70'000, 115'000}});
    // No units are given, so the fixture's own apply: later tests sell it in unit 1 and expect a
    // cost of 6,000.
    beras_ = product("P-B", "Beras", 5);
    // 40 points clear the redemption minimum of 10 but not a request for 50, which lets a case get
    // past the point rules and fail on the balance alone.
    ani_ = member("Ani", 40);
    budi_ = member("Budi", 100);
  }
  // A cash sale that posts as it stands, with one line of two Apel at 10,000 and a total of
  // 20,000. A refusal case changes as little as it can from here, so that the expected message has
  // a single cause.
  CheckoutInput base() const { return sale({line(apel_, 1, 10'000, 2)}); }
  std::int64_t apel_ = 0, beras_ = 0, ani_ = 0, budi_ = 0;
};

// The input is a function rather than a value because it is built when its case runs, after the
// setup SQL and with the ids the fixture gave out. A case with a setup needs a teardown that
// restores the same values, since the cases after it use the same database.
struct RefusalCase {
  std::string name;
  std::function<CheckoutInput(Checkout&)> input;
  std::string message;
  std::string setup = {};     // SQL run before the posting
  std::string teardown = {};  // SQL that puts the setup back
};

// Takes the subtotal as given, so a case can make it disagree with price × quantity, or give a
// line whose product would not fit in 64 bits without computing it here.
CheckoutItem raw_line(std::int64_t id_produk, std::int64_t id_satuan, std::int64_t harga, std::int64_t jumlah,
                      std::int64_t subtotal) {
  return CheckoutItem{id_produk, id_satuan, harga, jumlah, subtotal, false};
}

// Every refusal of the posting, its writer and its point rules, in their order:
// each leaves every table as it was and uses up no number of the day.
TEST_F(Checkout, RefusalsComeInTheirOrderAndLeaveNothingBehind) {
  const double inf = std::numeric_limits<double>::infinity();
  // Wraps a change so that it is applied to a new base() each time the case runs. The change is
  // captured by copy because the returned function outlives this call.
  auto with = [](std::function<void(CheckoutInput&, Checkout&)> change) {
    return [change](Checkout& t) {
      CheckoutInput in = t.base();
      change(in, t);
      return in;
    };
  };
  // A down payment of 0 satisfies the rule that it stays below the total, which leaves the due
  // date as the one thing wrong. The case for a sale paid in full raises bayar again afterwards.
  auto credit = [](CheckoutInput& in, std::int64_t id_member, std::optional<std::string> due) {
    in.kredit = true;
    in.id_member = id_member;
    in.bayar = 0;
    in.jatuh_tempo = std::move(due);
  };
  // Two Apel with a redemption. The arguments are captured by value because the function runs
  // later, from the case table.
  auto redeem = [](std::optional<std::int64_t> id_member, std::int64_t points, std::int64_t potongan) {
    return [=](Checkout& t) { return t.sale({line(t.apel_, 1, 10'000, 2)}, id_member, points, potongan); };
  };
  // Builds the input from the lines alone, without a member or points, for cases whose fault lies
  // in the cart.
  auto lines = [](std::function<std::vector<CheckoutItem>(Checkout&)> items) {
    return [items](Checkout& t) { return t.sale(items(t)); };
  };
  const std::string session = "Sesi login tidak valid — silakan login ulang";

  // The order of the entries follows the order of the checks. Where an input breaks two rules, as
  // with a negative total and a negative discount, the expected message shows which check comes
  // first.
  const std::vector<RefusalCase> cases = {
      // 1. Amounts, in the order total, discount, paid, received.
      {"negative total", with([](auto& in, auto&) { in.total_harga = -1; }), "Total tidak valid"},
      {"total before discount", with([](auto& in, auto&) { in.total_harga = -1, in.diskon = -1; }),
       "Total tidak valid"},
      {"negative discount", with([](auto& in, auto&) { in.diskon = -0.5; }), "Diskon tidak valid"},
      {"infinite paid", with([&](auto& in, auto&) { in.bayar = inf; }), "Bayar tidak valid"},
      {"not a number received", with([](auto& in, auto&) { in.diterima = std::nan(""); }), "Uang diterima tidak valid"},
      // 2. Credit or cash.
      {"credit without member", with([](auto& in, auto&) { in.kredit = true, in.bayar = 0; }),
       "Penjualan kredit wajib memilih member"},
      {"credit paid in full",
       with([&](auto& in, auto& t) { credit(in, t.ani_, "2025-04-01"), in.bayar = in.total_harga; }),
       "Uang muka harus kurang dari total (gunakan pembayaran tunai bila lunas)"},
      {"credit due date blank", with([&](auto& in, auto& t) { credit(in, t.ani_, " \t "); }),
       "Jatuh tempo wajib diisi untuk penjualan kredit"},
      {"credit due date absent", with([&](auto& in, auto& t) { credit(in, t.ani_, std::nullopt); }),
       "Jatuh tempo wajib diisi untuk penjualan kredit"},
      {"credit due date not in the calendar", with([&](auto& in, auto& t) { credit(in, t.ani_, "2025-02-30"); }),
       "Jatuh tempo tidak valid (format YYYY-MM-DD)"},
      {"cash short by one", with([](auto& in, auto&) { in.bayar = 19'999, in.diterima = 19'999; }),
       "Pembayaran kurang dari total"},
      // 3. Point figures.
      {"negative points", with([](auto& in, auto&) { in.point_digunakan = -1; }), "Pemakaian point tidak valid"},
      {"negative point discount", with([](auto& in, auto&) { in.potongan_point = -1; }), "Pemakaian point tidak valid"},
      // 4. The total against the lines.
      {"total one rupiah over", with([](auto& in, auto&) { in.total_harga = 20'001, in.bayar = 20'001; }),
       "Total Rp 20001 tidak sesuai dengan rincian item Rp 20000"},
      {"point discount beyond the lines expects 0",
       with([](auto& in, auto&) { in.point_digunakan = 300, in.potongan_point = 30'000, in.total_harga = 1; }),
       "Total Rp 1 tidak sesuai dengan rincian item Rp 0"},
      {"lines beyond 64 bits", lines([](auto& t) {
         // Each line agrees with its own price × quantity, so only the sum is at fault: the
         // largest 64-bit value plus 1.
         return std::vector{raw_line(t.apel_, 1, kTransaksiCheckoutMax, 1, kTransaksiCheckoutMax),
                            raw_line(t.apel_, 1, 1, 1, 1)};
       }),
       "Total tidak valid"},  // the fixture's total saturates, past 2^53 − 1
      // 5. The cashier, before any stock is looked at.
      {"nobody signed in", with([](auto& in, auto&) { in.actor_id = 0; }), session},
      {"no such user", with([](auto& in, auto&) { in.actor_id = 99; }), session},
      {"inactive user", with([](auto& in, auto&) { in.actor_id = test::kSaleInactive; }), session},
      {"cashier before stock and member",
       [&](Checkout& t) {
         // Wrong in three ways at once: six Beras against a stock of five, a member that does not
         // exist and no cashier. The session message shows that the cashier is checked before the
         // other two.
         CheckoutInput in = t.sale({line(t.beras_, 1, 10'000, 6)}, 999);
         in.actor_id = 0;
         return in;
       },
       session},
      // 6. The member, for a cash sale too.
      {"member deleted", with([](auto& in, auto&) { in.id_member = 999; }),
       "Member tidak ditemukan (mungkin sudah dihapus)"},
      // 9. Redemption rules.
      {"point discount without points", redeem(std::nullopt, 0, 500),
       "Potongan point tidak valid tanpa pemakaian point"},
      {"points of a walk-in", redeem(std::nullopt, 10, 1'000), "Point hanya dapat dipakai oleh member"},
      {"no point settings", [](Checkout& t) { return t.sale({line(t.apel_, 1, 10'000, 2)}, t.budi_, 10, 1'000); },
       "Pengaturan point tidak ditemukan", "DELETE FROM point_setting",
       "INSERT INTO point_setting (id, is_active, nominal_per_point, allow_diskon, nilai_per_point, "
       "min_redeem_diskon, allow_hadiah, min_redeem_hadiah, expired_hari, point_saat_diskon) "
       "VALUES (1, 1, 10000, 1, 100, 10, 1, 50, 365, 1)"},
      {"discount redemption off", [](Checkout& t) { return t.sale({line(t.apel_, 1, 10'000, 2)}, t.budi_, 10, 1'000); },
       "Penukaran point sebagai diskon sedang dinonaktifkan", "UPDATE point_setting SET allow_diskon = 0",
       "UPDATE point_setting SET allow_diskon = 1"},
      {"points off", [](Checkout& t) { return t.sale({line(t.apel_, 1, 10'000, 2)}, t.budi_, 10, 1'000); },
       "Penukaran point sebagai diskon sedang dinonaktifkan", "UPDATE point_setting SET is_active = 0",
       "UPDATE point_setting SET is_active = 1"},
      {"below the minimum", [](Checkout& t) { return t.sale({line(t.apel_, 1, 10'000, 2)}, t.budi_, 9, 900); },
       "Minimal pemakaian point untuk diskon adalah 10"},
      {"point value beyond 64 bits",
       [](Checkout& t) { return t.sale({line(t.apel_, 1, 10'000, 2)}, t.budi_, 10, 1'000); },
       "Nilai point terlalu besar", "UPDATE point_setting SET nilai_per_point = 4611686018427387904",
       "UPDATE point_setting SET nilai_per_point = 100"},
      {"discount not what the points buy",
       [](Checkout& t) { return t.sale({line(t.apel_, 1, 10'000, 2)}, t.budi_, 10, 900); },
       "Potongan point tidak sesuai dengan jumlah point yang dipakai"},
      // 10. The day's number: none is left past the number writer's bound,
      // and a running number of twenty digits reads as past it.
      {"the day's numbers used up", with([](auto&, auto&) {}), "Nomor penjualan hari ini sudah habis",
       "INSERT INTO penjualan (id_penjualan, total_item, total_harga, status) "
       "VALUES ('INV-20250310-9007199254740991', 1, 0, 'void')",
       "DELETE FROM penjualan WHERE id_penjualan = 'INV-20250310-9007199254740991'"},
      {"the day's number of twenty digits", with([](auto&, auto&) {}), "Nomor penjualan hari ini sudah habis",
       "INSERT INTO penjualan (id_penjualan, total_item, total_harga, status) "
       "VALUES ('INV-20250310-99999999999999999999', 1, 0, 'void')",
       "DELETE FROM penjualan WHERE id_penjualan = 'INV-20250310-99999999999999999999'"},
      // 12. The line writer.
      {"empty cart", lines([](auto&) { return std::vector<CheckoutItem>{}; }), "Keranjang kosong"},
      {"501 lines", lines([](auto& t) { return std::vector<CheckoutItem>(501, line(t.apel_, 1, 0, 1, true)); }),
       "Terlalu banyak item dalam satu transaksi (maksimal 500)"},
      {"quantity 0", lines([](auto& t) { return std::vector{line(t.apel_, 1, 10'000, 0)}; }),
       "Item #1: jumlah tidak valid"},
      {"quantity -1", lines([](auto& t) { return std::vector{line(t.apel_, 1, 10'000, -1)}; }),
       "Item #1: jumlah tidak valid"},
      {"quantity 1,000,001", lines([](auto& t) { return std::vector{line(t.apel_, 1, 0, 1'000'001)}; }),
       "Item #1: jumlah tidak valid"},
      {"negative price", lines([](auto& t) {
         // The first line is valid, so the message has to name the second one, which also pins
         // that items are counted from 1.
         return std::vector{line(t.apel_, 1, 10'000, 1), line(t.beras_, 1, -5, 1)};
       }),
       "Item #2: harga tidak boleh negatif"},
      {"price times quantity beyond 64 bits",
       lines([](auto& t) { return std::vector{raw_line(t.apel_, 1, 9'007'199'254'740'991, 1'000'000, 0)}; }),
       "Item #1: nilai terlalu besar"},
      {"price past 2^53 - 1",
       lines([](auto& t) { return std::vector{raw_line(t.apel_, 1, kTransaksiCheckoutMax / 2, 3, 0)}; }),
       "Item #1: harga tidak valid"},
      {"quantity times buying price past 2^53 - 1", lines([](auto& t) {
         // A buying price of 9,000,000,000,000,000 is itself below 2^53 − 1, so the first line
         // with quantity 1 passes. Times 1,100 it comes to 9.9 × 10^18, and the refusal names item
         // 2.
         return std::vector{line(t.apel_, 1, 1, 1), line(t.apel_, 1, 1, 1'100)};
       }),
       "Item #2: harga beli tidak valid",
       "UPDATE data_produk_satuan SET harga_beli = 9000000000000000 WHERE id_produk = 1 AND id_satuan = 1",
       "UPDATE data_produk_satuan SET harga_beli = 6000 WHERE id_produk = 1 AND id_satuan = 1"},
      {"subtotal off", lines([](auto& t) { return std::vector{raw_line(t.apel_, 1, 10'000, 2, 20'001)}; }),
       "Item #1: subtotal tidak sesuai harga × jumlah"},
      {"unit deleted", lines([](auto& t) { return std::vector{line(t.apel_, 7, 10'000, 2)}; }),
       "Item #1: produk/satuan tidak ditemukan (mungkin sudah dihapus)"},
      {"base quantity beyond 64 bits", lines([](auto& t) {
         // One unit 9 stands for 10^13 base units, and a quantity of 1,000,000 is still allowed.
         // Their product of 10^19 exceeds the 64-bit limit of about 9.22 × 10^18, so the
         // conversion has to be checked for overflow and not just the price.
         return std::vector{line(t.apel_, 1, 1, 1), line(t.apel_, 9, 0, 1'000'000)};
       }),
       "Item #2: nilai terlalu besar",
       "INSERT INTO data_satuan (id_satuan, nama_satuan) VALUES (9, 'PETI'); "
       "INSERT INTO data_produk_satuan (id_produk, id_satuan, konversi) VALUES (1, 9, 10000000000000)",
       "DELETE FROM data_produk_satuan WHERE id_satuan = 9; DELETE FROM data_satuan WHERE id_satuan = 9"},
      {"product gone", lines([](auto&) { return std::vector{line(4242, 1, 0, 1)}; }), "Produk #4242 tidak ditemukan",
       "PRAGMA foreign_keys = OFF; INSERT INTO data_produk_satuan (id_produk, id_satuan, konversi) VALUES (4242, 1, "
       "1); "
       "PRAGMA foreign_keys = ON",
       "DELETE FROM data_produk_satuan WHERE id_produk = 4242"},
      {"two packs of 12 against 20", lines([](auto& t) { return std::vector{line(t.apel_, 2, 115'000, 2)}; }),
       "Stok Apel tidak cukup: butuh 24, tersedia 20 (satuan dasar)"},
      {"one pack on each of two lines", lines([](auto& t) {
         // Each pack of 12 fits the stock of 20 alone, but together they need 24. Demand is
         // therefore added up per product over the cart, bonus lines included, before it is
         // compared with the stock.
         return std::vector{line(t.apel_, 2, 115'000, 1), line(t.apel_, 2, 0, 1, true)};
       }),
       "Stok Apel tidak cukup: butuh 24, tersedia 20 (satuan dasar)"},
      {"first short product in cart order", lines([](auto& t) {
         // Both products are short, Beras by one and Apel by one. Beras was created later yet is
         // named first, so the order comes from the cart and not from the product ids; the next
         // case swaps the lines to confirm it.
         return std::vector{line(t.beras_, 1, 1, 6), line(t.apel_, 1, 1, 21)};
       }),
       "Stok Beras tidak cukup: butuh 6, tersedia 5 (satuan dasar)"},
      {"first short product in cart order, turned round", lines([](auto& t) {
         return std::vector{line(t.apel_, 1, 1, 21), line(t.beras_, 1, 1, 6)};
       }),
       "Stok Apel tidak cukup: butuh 21, tersedia 20 (satuan dasar)"},
      {"an absurd demand saturates", lines([](auto& t) {
         // Each line needs 5 × 10^18 base units, which fits in 64 bits, while the sum of 10^19
         // does not. The demand stops at the largest value, because a sum that wrapped to a
         // negative number would look as if the stock covered it.
         return std::vector{line(t.apel_, 9, 0, 1), line(t.apel_, 9, 0, 1)};
       }),
       "Stok Apel tidak cukup: butuh 9223372036854775807, tersedia 20 (satuan dasar)",
       "INSERT INTO data_satuan (id_satuan, nama_satuan) VALUES (9, 'PETI'); "
       "INSERT INTO data_produk_satuan (id_produk, id_satuan, konversi) VALUES (1, 9, 5000000000000000000)",
       "DELETE FROM data_produk_satuan WHERE id_satuan = 9; DELETE FROM data_satuan WHERE id_satuan = 9"},
      // 13. The balance, after the lines are written.
      {"balance short", [](Checkout& t) { return t.sale({line(t.apel_, 1, 10'000, 2)}, t.ani_, 50, 5'000); },
       "Saldo point tidak cukup. Saldo: 40, diminta: 50"},
  };

  // The steps depend on their order: setup, snapshot, posting, comparison, teardown. Taking the
  // snapshot after the setup makes the setup's own changes part of the expected state.
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.setup.empty()) db_.exec(c.setup);
    auto before = snapshot();
    auto answer = post(c.input(*this));
    // An assertion that ends the test, because a posted sale has no error to read and its rows
    // would change the stock and numbers the following cases count on.
    ASSERT_FALSE(answer) << "posted " << answer->id_penjualan;
    EXPECT_EQ(answer.error(), c.message);
    EXPECT_EQ(snapshot(), before) << "a refused sale changed a table";
    // A refusal also has to end its transaction. One left open would draw the teardown and the
    // next case into it.
    EXPECT_FALSE(db_.in_transaction());
    if (!c.teardown.empty()) db_.exec(c.teardown);
  }
  // The first sale accepted after all the refusals still gets number 1, so no refused sale has
  // moved the day's sequence on.
  EXPECT_EQ(posted(base()), number(1)) << "a refusal used up a number of the day";
}

TEST_F(Checkout, TheWorkedSaleAnswersAndWritesExactlyThis) {
  // Sent as JSON through the command instead of post(), so decoding and the form of the answer are
  // covered too. A null id_member makes it a walk-in sale.
  Json data = {
      {"actor_id", kSaleKasir},
      {"id_member", nullptr},
      {"total_harga", 20'000},
      {"diskon", 0},
      {"bayar", 50'000},
      {"diterima", 50'000},
      {"items",
       Json::array(
           {{{"id_produk", apel_}, {"id_satuan", 1}, {"harga_jual", 10'000}, {"jumlah", 2}, {"subtotal", 20'000}}})}};
  auto answer = app_.run("db_checkout", {{"data", data}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->dump(), R"({"id_penjualan":"INV-20250310-0001","point_didapat":0,"warnings":[]})");

  // total_item is 1 because it counts lines, not the quantity of 2. The two timestamps are
  // compared inside the SQL, which yields 1 when they are equal and keeps clock values out of the
  // expected row.
  EXPECT_EQ(rows("SELECT id_penjualan, id_member, total_item, total_harga, diskon, bayar, diterima, id_user, "
                 "point_digunakan, potongan_point, kredit, jatuh_tempo, status, is_synced, point_didapat, "
                 "created_at = updated_at, synced_at, voided_at FROM penjualan"),
            Rows{"INV-20250310-0001|NULL|1|20000|0|50000|50000|2|0|0|0|NULL|selesai|0|0|1|NULL|NULL"});
  // The line keeps its own copy of the conversion and the buying price. hpp_fifo is the cost taken
  // from the layers, 2 × 6,000 = 12,000.
  EXPECT_EQ(rows("SELECT id_produk, id_satuan, harga_jual, jumlah, subtotal, diskon, konversi_copy, harga_beli_copy, "
                 "hpp_estimasi, is_bonus, hpp_fifo FROM penjualan_detail"),
            Rows{fmt::format("{}|1|10000|2|20000|0|1|6000|0|0|12000", apel_)});
  EXPECT_EQ(test::slices_of(db_, "INV-20250310-0001"), (std::vector<test::SliceState>{{1, 2, 0, 12'000, false}}));
  EXPECT_EQ(rows("SELECT id_produk, id_satuan, qty, sumber, no_referensi, tanggal = created_at FROM stok_keluar"),
            Rows{fmt::format("{}|1|2|penjualan|INV-20250310-0001|1", apel_)});
  EXPECT_EQ(stock(apel_), 18);
  // The opening layer keeps its original figures, 20 pieces worth 120,000, while the remainder
  // drops by the two sold to 18 pieces worth 108,000.
  EXPECT_EQ(test::layers_of(db_, apel_), (std::vector<test::LayerState>{{20, 18, 120'000, 108'000}}));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM point_log WHERE id_penjualan IS NOT NULL"), 0) << "a walk-in earns nothing";
  EXPECT_TRUE(check_fifo_consistency(db_).empty());

  // A sale posted directly continues the sequence that the command began.
  EXPECT_EQ(posted(base()), number(2));
}

// The day's next number is one seek on the index of the ids' day and running
// number, however many sales the day holds: the same numbers as the highest of
// the day's ids read one by one, four digits and more past 9,999, and a new
// day starts again at 1 at midnight.
TEST_F(Checkout, TheDaysNumberIsOneSeekPast9999SalesAndStartsAgainAtMidnight) {
  {
    // One transaction around all the inserts, since SQLite would otherwise commit each of the
    // thousands of rows separately.
    Transaction txn(db_, Transaction::Mode::Immediate);
    // Stops at 9,997 so that the four postings below run from 9998 to 10001, across the point
    // where the number grows from four digits to five. The rows are void, and void sales still
    // hold their numbers.
    for (int n = 1; n <= 9'997; ++n) {
      db_.query("INSERT INTO penjualan (id_penjualan, total_item, total_harga, status) VALUES (?1, 1, 0, 'void')")
          .bind_all(number(n))
          .run();
    }
    // Other days, a day of the same digits one longer, another letter case.
    for (const char* id : {"INV-20250309-99999", "INV-20250311-0001", "INV-202503100-20000", "inv-20250310-30000",
                           "RTR-20250310-40000"}) {
      db_.query("INSERT INTO penjualan (id_penjualan, total_item, total_harga, status) VALUES (?1, 1, 0, 'void')")
          .bind_all(id)
          .run();
    }
    txn.commit();
  }
  // The slow reading that the indexed one must agree with. The prefix INV-20250310- has 13
  // characters, so the number starts at the 14th. The cast compares numbers, where 10000 beats
  // 9999, unlike text. LIKE ignores ASCII case in SQLite, so GLOB is added to drop the lower-case
  // id, and COALESCE gives 0 for a day without sales.
  auto read_one_by_one = [&] {
    return db_
        .query(
            "SELECT COALESCE(MAX(CAST(SUBSTR(id_penjualan, 14) AS INTEGER)), 0) FROM penjualan "
            "WHERE id_penjualan LIKE 'INV-20250310-%' AND id_penjualan GLOB 'INV-*'")
        .single_int64();
  };
  for (const char* expected : {"INV-20250310-9998", "INV-20250310-9999", "INV-20250310-10000", "INV-20250310-10001"}) {
    // Asking for the next id does not use it up: the posting on the next line gets the same one.
    // The {:04} pads to at least four digits and leaves longer numbers whole.
    EXPECT_EQ(next_sale_id(db_).value(), fmt::format("INV-20250310-{:04}", read_one_by_one() + 1));
    EXPECT_EQ(posted(base()), expected);
  }

  std::string plan;
  test::carry_planner_statistics(db_);
  // Explains the very SQL text held in kSaleNumbers, so a change to that query is measured here.
  // Column 3 of EXPLAIN QUERY PLAN holds the description of a step.
  auto q = db_.query_uncached("EXPLAIN QUERY PLAN " + std::string(kSaleNumbers.max_number_sql));
  while (q.step()) plan += q.text(3);
  // The steps were joined into one string, so a second step, such as a scan or a sort, would fail
  // the comparison just as a different index would.
  EXPECT_EQ(plan, "SEARCH penjualan USING INDEX idx_penjualan_nomor_hari (<expr>=?)");

  clock_.advance_days(1);
  // 11 March already holds the 0001 inserted above, so its first posting gets 0002. The day after
  // is empty and starts at 0001.
  EXPECT_EQ(posted(base()), "INV-20250311-0002");
  clock_.advance_days(1);
  EXPECT_EQ(posted(base()), "INV-20250312-0001");
}

TEST_F(Checkout, AmountsBecomeWholeRupiahHalvesAwayFromZero) {
  struct Case {
    double amount;
    std::int64_t rupiah;
  };
  // 2.5 gives 3, where rounding halves to even would give 2. Negative zero counts as zero and is
  // not refused as negative, and the last value, 2^53 − 1, is the largest amount accepted.
  for (Case c : {Case{20'000.4, 20'000}, Case{20'000.5, 20'001}, Case{2.5, 3}, Case{-0.0, 0}, Case{0.49, 0},
                 Case{9007199254740991.0, 9'007'199'254'740'991}}) {
    auto r = rupiah_from_amount(c.amount, kSaleTotalHarga, "Total");
    ASSERT_TRUE(r) << c.amount;
    EXPECT_EQ(*r, c.rupiah) << c.amount;
  }
  EXPECT_EQ(rupiah_from_amount(-1, kSaleTotalHarga, "Total").error(), "Total tidak valid");
  // −0.4 would round to 0, yet it is refused, so the sign has to be tested on the amount as
  // received and not on the rounded one.
  EXPECT_EQ(rupiah_from_amount(-0.4, kSaleBayar, "Bayar").error(), "Bayar tidak valid");
  // Past 2^53 − 1 an amount is refused, never clamped.
  for (double past : {9007199254740992.0, 9223372036854775807.0, 1e300}) {
    // The first value is 2^53, one past the limit. The second cannot be held exactly by a double
    // and becomes 2^63, beyond a signed 64-bit integer, so the range has to be checked before any
    // conversion.
    auto r = rupiah_from_amount(past, kSaleDiskon, "Diskon");
    EXPECT_EQ(r ? "taken" : r.error(), "Diskon tidak valid") << past;
  }

  // The rounding comes before the total is compared with the lines: 20,000.4 becomes 20,000 and
  // matches them, while the 20,000.5 paid and received are stored as 20,001.
  CheckoutInput in = base();
  in.total_harga = 20'000.4;
  in.bayar = 20'000.5;
  in.diterima = 20'000.5;
  in.diskon = -0.0;
  std::string id = posted(in);
  EXPECT_EQ(rows("SELECT total_harga, diskon, bayar, diterima FROM penjualan"), Rows{"20000|0|20001|20001"});
}

TEST_F(Checkout, ACreditSaleStoresItsDueDateAndACashSaleNone) {
  CheckoutInput credit = base();
  credit.kredit = true;
  credit.id_member = ani_;
  credit.bayar = 0;
  credit.diterima = 0;
  // The spaces and the missing zeros are deliberate: the date is trimmed and stored as 2025-04-01.
  credit.jatuh_tempo = "  2025-4-1 ";
  EXPECT_EQ(posted(credit), number(1));
  CheckoutInput cash = base();
  // A cash sale with a due date is accepted, but the date is dropped and the column stays NULL.
  cash.jatuh_tempo = "2025-04-01";
  EXPECT_EQ(posted(cash), number(2));
  EXPECT_EQ(rows("SELECT id_penjualan, kredit, jatuh_tempo, total_harga - bayar FROM penjualan ORDER BY id_penjualan"),
            (Rows{number(1) + "|1|2025-04-01|20000", number(2) + "|0|NULL|0"}));
}

TEST_F(Checkout, BonusLinesAreNotCountedAsItemsButTakeTheirCost) {
  // Two paid lines and one bonus line. total_item leaves the bonus out, but its piece still leaves
  // the stock, so Apel falls by 2 to 18, and it carries its own cost of 6,000.
  std::string id = posted(sale({line(apel_, 1, 10'000, 1), line(beras_, 1, 10'000, 1), line(apel_, 1, 0, 1, true)}));
  EXPECT_EQ(rows("SELECT total_item FROM penjualan"), Rows{"2"});
  EXPECT_EQ(rows("SELECT is_bonus, hpp_fifo FROM penjualan_detail ORDER BY id_penjualan_detail"),
            (Rows{"0|6000", "0|6000", "1|6000"}));
  EXPECT_EQ(stock(apel_), 18);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM stok_keluar"), 3) << "one stock-out row per line";
}

TEST_F(Checkout, ALineInALargerUnitLowersTheStockInBaseUnits) {
  std::int64_t susu = product("P-S", "Susu", 40, {{1, 1, 1'000, 1'500}, {3, 12, 11'000, 16'000}});
  // A missing conversion on the base unit has to work as 1; the second line below is stored with a
  // konversi_copy of 1.
  db_.exec(fmt::format("UPDATE data_produk_satuan SET konversi = NULL WHERE id_produk = {} AND id_satuan = 1", susu));
  // Three packs of 12 and two single pieces make 36 + 2 = 38 base units, which leaves 2 of the 40.
  std::string id = posted(sale({line(susu, 3, 16'000, 3), line(susu, 1, 1'500, 2)}));
  EXPECT_EQ(stock(susu), 2);
  EXPECT_EQ(rows("SELECT id_satuan, qty, sumber, no_referensi FROM stok_keluar ORDER BY id"),
            (Rows{"3|36|penjualan|" + id, "1|2|penjualan|" + id}));
  // The pack line keeps its unit's buying price of 11,000 as a copy, but its FIFO cost is 36 base
  // units at 1,000 = 36,000, not 3 × 11,000 = 33,000.
  EXPECT_EQ(rows("SELECT konversi_copy, harga_beli_copy, hpp_fifo FROM penjualan_detail ORDER BY id_penjualan_detail"),
            (Rows{"12|11000|36000", "1|1000|2000"}));
}

TEST_F(Checkout, TheLayersAreToppedUpToTheStockBeforeALineTakesItsCost) {
  // The stock says 10 while the layers hold the 4 bought at 500: the sync
  // before the line covers the other 6 at the buying price of 700.
  std::int64_t teh = product("P-T", "Teh", 0, {{1, 1, 700, 1'000}});
  {
    Transaction txn(db_);
    test::post_purchase(db_, "F-1", {{teh, 1, 4, 1, 500}});
    txn.commit();
  }
  // Raises the stock without adding a layer, which opens the gap of 6 between the stock and the 4
  // pieces in the layers.
  db_.exec(fmt::format("UPDATE data_produk SET stok_dasar = 10 WHERE id_produk = {}", teh));
  std::string id = posted(sale({line(teh, 1, 1'000, 10)}));
  // The oldest layer goes first, 4 × 500 = 2,000, then the added one, 6 × 700 = 4,200, together
  // 6,200. Both slices point to a real layer and neither is marked as an estimate.
  EXPECT_EQ(rows("SELECT jumlah, hpp_subtotal, estimasi, id_batch IS NULL FROM stok_batch_keluar ORDER BY id"),
            (Rows{"4|2000|0|0", "6|4200|0|0"}));
  EXPECT_EQ(rows("SELECT hpp_fifo FROM penjualan_detail"), Rows{"6200"});
  EXPECT_EQ(stock(teh), 0);
  EXPECT_TRUE(check_fifo_consistency(db_).empty());
}

TEST_F(Checkout, CostSnapshotsOfAnEditedSaleCarryOverToTheirProductAndUnitOnly) {
  Transaction txn(db_, Transaction::Mode::Immediate);
  db_.exec("INSERT INTO penjualan (id_penjualan, total_item, total_harga) VALUES ('INV-X', 3, 0)");
  // Keyed by product and unit together. The figures differ from the current buying price of 6,000
  // and from the usual estimate of 0, so a carried value cannot be mistaken for a fresh one.
  CostSnapshots snapshots{{{apel_, 1}, CostSnapshot{4'500, 4'400}}};
  // Only the first line matches the key. The second has the same product in another unit and the
  // third the same unit of another product, so both take their current buying prices, 70,000 and
  // 6,000. The call writes inside the transaction opened above, which the test rolls back.
  auto warnings = insert_sale_items(
      db_, "INV-X", std::vector{line(apel_, 1, 10'000, 1), line(apel_, 2, 115'000, 1), line(beras_, 1, 10'000, 1)},
      snapshots, StoredRowsReplaced{});
  ASSERT_TRUE(warnings) << warnings.error();
  EXPECT_TRUE(warnings->empty());
  EXPECT_EQ(rows("SELECT id_satuan, harga_beli_copy, hpp_estimasi FROM penjualan_detail ORDER BY id_penjualan_detail"),
            (Rows{"1|4500|4400", "2|70000|0", "1|6000|0"}));
  txn.rollback();
}

TEST_F(Checkout, FiveHundredLinesAreAccepted) {
  std::int64_t garam = product("P-G", "Garam", 500, {{1, 1, 100, 200}});
  // Exactly the largest cart allowed, as 501 lines are refused. The lines take one piece each from
  // the same product, so the stock and its layers have to come down to exactly 0.
  std::string id = posted(sale(std::vector<CheckoutItem>(500, line(garam, 1, 200, 1))));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM penjualan_detail"), 500);
  EXPECT_EQ(stock(garam), 0);
  EXPECT_TRUE(check_fifo_consistency(db_).empty());
}

// ---- Points ------------------------------------------------------------------------

TEST_F(Checkout, TheRedemptionIsBookedBeforeTheEarningOnTheFullNonBonusValue) {
  std::int64_t rak = product("P-R", "Rak", 10, {{1, 1, 50'000, 95'000}});
  // 20 points at 100 each buy the discount of 2,000, which is the figure the redemption rules
  // demand. The bonus Apel adds nothing to the value that earns points.
  auto r = post(sale({line(rak, 1, 95'000, 1), line(apel_, 1, 0, 1, true)}, budi_, 20, 2'000));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->point_didapat, 9);
  // The balances show the order: 100 − 20 = 80, then 80 + 9 = 89. The 9 comes from 95,000 at one
  // point per 10,000, rounded down, and expires after the 365 days in the settings; the debit has
  // no expiry.
  EXPECT_EQ(rows("SELECT tipe, jumlah_point, saldo_sebelum, saldo_sesudah, keterangan, jenis_redeem, expired_at, "
                 "id_penjualan FROM point_log WHERE id_penjualan IS NOT NULL ORDER BY id"),
            (Rows{"debit|20|100|80|Redeem diskon transaksi|diskon|NULL|" + number(1),
                  "kredit|9|80|89|Point dari pembelian|NULL|" + clock_.date_in(365) + "|" + number(1)}));
  // The earned total of 109 is the opening 100 plus the new 9, and the balance of 89 is that less
  // the 20 used.
  EXPECT_EQ(rows("SELECT total_point, total_point_earned, total_point_used FROM member WHERE nama = 'Budi'"),
            Rows{"89|109|20"});
  EXPECT_EQ(rows("SELECT total_harga, point_digunakan, potongan_point, point_didapat FROM penjualan"),
            Rows{"93000|20|2000|9"});
  EXPECT_EQ(active_point_balance(db_, budi_), 89);
}

TEST_F(Checkout, APromotionDiscountEarnsNothingUnlessTheSettingsAllowIt) {
  std::int64_t rak = product("P-R", "Rak", 10, {{1, 1, 50'000, 95'000}});
  CheckoutInput in = sale({line(rak, 1, 95'000, 1)}, ani_);
  // The total stays at 95,000. The check against the lines does not subtract this discount, unlike
  // the point discount, so the sale is accepted unchanged.
  in.diskon = 5'000;
  db_.exec("UPDATE point_setting SET point_saat_diskon = 0");
  auto none = post(in);
  ASSERT_TRUE(none) << none.error();
  EXPECT_EQ(none->point_didapat, 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM point_log WHERE tipe = 'kredit' AND id_penjualan IS NOT NULL"), 0);
  EXPECT_EQ(rows("SELECT point_didapat FROM penjualan"), Rows{"0"});

  // Changes two settings for the second posting of the same input: discounted sales now earn, and
  // an expiry of 0 days is stored as NULL, meaning no expiry date.
  db_.exec("UPDATE point_setting SET point_saat_diskon = 1, expired_hari = 0");
  auto some = post(in);
  ASSERT_TRUE(some) << some.error();
  EXPECT_EQ(some->point_didapat, 9);
  EXPECT_EQ(rows("SELECT jumlah_point, expired_at FROM point_log WHERE id_penjualan = '" + number(2) + "'"),
            Rows{"9|NULL"});
}

TEST_F(Checkout, EarningNeedsABaseOfOnePointAndReadableSettings) {
  // 9,999 is one rupiah short of the 10,000 that earn a point, so the result is 0 and the log gets
  // no entry for the sale.
  auto small = post(sale({line(apel_, 1, 9'999, 1)}, ani_));
  ASSERT_TRUE(small) << small.error();
  EXPECT_EQ(small->point_didapat, 0);
  // Without settings a redemption is refused, but a sale that would merely earn points goes
  // through and earns 0.
  db_.exec("DELETE FROM point_setting");
  auto unset = post(sale({line(apel_, 1, 50'000, 1)}, ani_));
  ASSERT_TRUE(unset) << unset.error() << ": missing settings never fail a sale";
  EXPECT_EQ(unset->point_didapat, 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM point_log WHERE id_penjualan IS NOT NULL"), 0);
}

// ---- The command ---------------------------------------------------------------------

class CheckoutCommand : public Checkout {
 protected:
  // Runs db_checkout on a body as the bridge reads it, repeated keys included.
  Result<Json> call(const std::string& body) {
    const CommandRow* row = nullptr;
    for (const CommandRow& r : app::command_table()) {
      if (r.name == "db_checkout") row = &r;
    }
    // The parser hands back the repeated keys beside the value, because a parsed object keeps a
    // single value per key and the duplicate could no longer be seen in it. Both go to Args so
    // that the decoder can refuse it.
    app::ParsedBody parsed = app::parse_json_body(body);
    try {
      return row->handler(Args("db_checkout", std::move(parsed.value), std::move(parsed.repeated)), app_.context());
    } catch (const std::exception& e) {
      // An exception from the handler becomes a failed Result, so the tests read either kind of
      // refusal through error().
      return fail(e.what());
    }
  }
  // Builds the body as text because a Json object could not hold a key twice. The doubled braces
  // are fmt's escape for a single one. Extra record fields must end with a comma and extra item
  // fields must begin with one, as they are pasted in before "items" and after the subtotal.
  std::string data(const std::string& fields, const std::string& item_fields = "") {
    return fmt::format(
        R"({{"data": {{"actor_id": 2, "total_harga": 20000, "diskon": 0, "bayar": 20000, "diterima": 20000, {}
            "items": [{{"id_produk": {}, "id_satuan": 1, "harga_jual": 10000, "jumlah": 2, "subtotal": 20000 {}}}]}}}})",
        fields, apel_, item_fields);
  }
};

TEST_F(CheckoutCommand, TheRecordIsDecodedStrictlyBeforeAnyWork) {
  auto before = snapshot();
  struct Case {
    std::string body;
    std::string message;
  };
  // Covers repeated keys in the record and in an item, values of the wrong type and a record
  // without items. A duplicate has to be refused even when both values are the same, as with
  // actor_id.
  const std::vector<Case> cases = {
      {data(R"("actor_id": 2,)"), "invalid args `data` for command `db_checkout`: duplicate field `actor_id`"},
      {data("", R"(, "jumlah": 3)"), "invalid args `data` for command `db_checkout`: duplicate field `jumlah`"},
      {data(R"("point_digunakan": 1.5,)"), "invalid args `data` for command `db_checkout`"},
      {data("", R"(, "is_bonus": 1)"), "invalid args `data` for command `db_checkout`"},
      {data(R"("jatuh_tempo": 20250401,)"), "invalid args `data` for command `db_checkout`"},
      {R"({"data": {"actor_id": 2, "total_harga": 0, "diskon": 0, "bayar": 0, "diterima": 0}})",
       "invalid args `data` for command `db_checkout`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto r = call(c.body);
    ASSERT_FALSE(r);
    // Compares only the start of the error, since the text after it may go into detail that the
    // shorter expected messages leave out.
    EXPECT_EQ(r.error().substr(0, c.message.size()), c.message);
  }
  EXPECT_EQ(snapshot(), before);

  // The counterpart to the refusals: null in an optional field counts as absent and is stored as
  // 0, and an unknown key is ignored.
  auto r = call(data(R"("kredit": null, "point_digunakan": null, "potongan_point": null, "ignored": [1],)",
                     R"(, "is_bonus": null)"));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ((*r)["id_penjualan"], number(1));
  EXPECT_EQ(rows("SELECT kredit, point_digunakan, potongan_point FROM penjualan"), Rows{"0|0|0"});
  EXPECT_EQ(rows("SELECT is_bonus FROM penjualan_detail"), Rows{"0"});
}

TEST_F(CheckoutCommand, ItsRowProvesTheRecordsCashierAndPostsOnASynchronousConnection) {
  for (const CommandRow& row : app::command_table()) {
    if (row.name != "db_checkout") continue;
    // The path is a JSON pointer to the cashier inside the body, the same actor_id that the record
    // carries.
    EXPECT_EQ(row.actor_key, "/data/actor_id");
    EXPECT_EQ(row.access, Access::SignedIn);
  }
  Db posting = open_posting_connection(app_.app());
  // In SQLite, 2 stands for FULL, where a commit waits until its data has been synced to disk. The
  // setting belongs to a connection, so it is read from the posting connection itself.
  EXPECT_EQ(posting.query("PRAGMA synchronous").single_int64(), 2);
}

}  // namespace
}  // namespace orven::db
