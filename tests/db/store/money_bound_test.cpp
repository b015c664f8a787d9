// Every money amount a command takes lies within 0 .. 2^53 − 1: the largest
// value is taken, one more (or 1e300) is refused with the field's own text and
// nothing is written. Stored sums beyond 64 bits saturate in the lists.

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "db/store/money.h"
#include "test_support/app_fixture.h"
#include "test_support/pinned_clock.h"
#include "test_support/stock_postings.h"
#include "test_support/test_db.h"

namespace orven::db {
namespace {

constexpr std::int64_t kLargest = 9'007'199'254'740'991;  // 2^53 − 1
constexpr std::int64_t kMoneyBoundAdmin = 1;
constexpr std::int64_t kMoneyBoundKasir = 2;

class MoneyBound : public ::testing::Test {
 protected:
  MoneyBound() : clock_("2025-03-10 10:00:00") {
    app_.add_user(kMoneyBoundAdmin, 1, true);
    app_.add_user(kMoneyBoundKasir, 2, true);
    Db db = app_.open();
    produk_ = test::add_product(db, "KP-1", "Kopi Susu", 0, {test::UnitPrices{1, 1, 6'000, 10'000}});
    test::open_stock(db, produk_, 1'000);
    db.query("INSERT INTO supplier (nama) VALUES ('PT Sumber')").run();
    supplier_ = db.last_insert_id();
    db.query("INSERT INTO member (kode_member, nama) VALUES ('MBR-1', 'Budi')").run();
    member_ = db.last_insert_id();
    unit_ = db.query("SELECT id FROM data_produk_satuan WHERE id_produk = ?1").bind_all(produk_).single_int64();

    auto sale = app_.run("db_checkout", {{"data", checkout(10'000, 0, 10'000, 10'000, 10'000)}});
    EXPECT_TRUE(sale.ok()) << sale.error();
    sale_ = sale ? (*sale)["id_penjualan"].get<std::string>() : "";
    auto cash = app_.run("db_insert_pembelian", purchase("F-CASH", 0, 6'000, 6'000, 0));
    EXPECT_TRUE(cash.ok()) << cash.error();
    cash_purchase_ = cash ? cash->get<std::int64_t>() : 0;
    // A purchase owed in full: a bill as large as any payment may be.
    auto owed = app_.run("db_insert_pembelian", purchase_in_full("F-OWED", 0, 0));
    EXPECT_TRUE(owed.ok()) << owed.error();
    owed_purchase_ = owed ? owed->get<std::int64_t>() : 0;
  }

  Json line(const Json& harga, const Json& subtotal, std::int64_t jumlah = 1) const {
    return Json{{"id_produk", produk_}, {"id_satuan", 1},       {"harga_jual", harga},
                {"jumlah", jumlah},     {"subtotal", subtotal}, {"is_bonus", false}};
  }
  Json checkout(const Json& total, const Json& diskon, const Json& bayar, const Json& diterima, const Json& harga,
                const Json& potongan = 0) const {
    return Json{{"actor_id", kMoneyBoundKasir},
                {"id_member", nullptr},
                {"total_harga", total},
                {"diskon", diskon},
                {"bayar", bayar},
                {"diterima", diterima},
                {"kredit", false},
                {"jatuh_tempo", nullptr},
                {"point_digunakan", 0},
                {"potongan_point", potongan},
                {"items", Json::array({line(harga, harga)})}};
  }
  // A sale of 2^53 − 1 whose first line has the price and subtotal given; a
  // second line makes up the difference, so the total check passes and the
  // first line's own checks are reached.
  Json two_lines(const Json& harga, const Json& subtotal) const {
    Json data = checkout(kLargest, 0, kLargest, kLargest, kLargest);
    data["items"][0]["harga_jual"] = harga;
    data["items"][0]["subtotal"] = subtotal;
    std::int64_t rest = subtotal.is_number_integer() ? kLargest - subtotal.get<std::int64_t>() : 0;
    data["items"].push_back(line(rest, rest));
    return data;
  }
  Json edit(const Json& total, const Json& diskon, const Json& bayar, const Json& diterima) const {
    return Json{{"data",
                 {{"id_penjualan", sale_},
                  {"actor_id", kMoneyBoundAdmin},
                  {"id_member", nullptr},
                  {"total_harga", total},
                  {"diskon", diskon},
                  {"bayar", bayar},
                  {"diterima", diterima},
                  {"items", Json::array({line(10'000, 10'000)})}}}};
  }
  Json purchase_item(const Json& harga_beli, const Json& harga_jual, const Json& subtotal) const {
    return Json{{"id_produk", produk_},
                {"nama_produk", "Kopi Susu"},
                {"id_satuan", 1},
                {"nama_satuan", "PCS"},
                {"konversi", 1},
                {"qty", 1},
                {"harga_beli", harga_beli},
                {"harga_jual", harga_jual},
                {"subtotal", subtotal},
                {"id_produk_satuan", nullptr}};
  }
  // A purchase worth 2^53 − 1 in full: a unit's buying price stops at the
  // product writer's 9,999,999,999, so it takes two lines (900,719 units at
  // that price and one at the rest).
  Json purchase_in_full(const std::string& faktur, const Json& diskon, const Json& bayar) {
    constexpr std::int64_t kHarga = 9'999'999'999, kQty = 900'719, kRest = kLargest - kHarga * kQty;
    Json bulk = purchase_item(kHarga, 0, kHarga * kQty);
    bulk["qty"] = kQty;
    Json args = purchase(faktur, diskon, bayar, kRest, 0);
    args["items"].insert(args["items"].begin(), bulk);
    return args;
  }
  // A purchase of one unit; a fresh invoice number each call.
  Json purchase(const std::string& faktur, const Json& diskon, const Json& bayar, const Json& harga_beli,
                const Json& harga_jual) {
    Json subtotal = harga_beli.is_number_integer() ? harga_beli : Json(0);
    return Json{{"idSupplier", supplier_},
                {"noFaktur", faktur + "-" + std::to_string(++faktur_)},
                {"diskon", diskon},
                {"bayar", bayar},
                {"items", Json::array({purchase_item(harga_beli, harga_jual, subtotal)})},
                {"actorId", kMoneyBoundAdmin},
                {"jatuhTempo", "2025-04-10"}};
  }
  static Json point_setting(const Json& nominal, const Json& nilai) {
    return Json{{"data",
                 {{"is_active", 1},
                  {"nominal_per_point", nominal},
                  {"allow_diskon", 1},
                  {"nilai_per_point", nilai},
                  {"min_redeem_diskon", 10},
                  {"allow_hadiah", 1},
                  {"min_redeem_hadiah", 50},
                  {"expired_hari", 365},
                  {"point_saat_diskon", 1}}}};
  }
  Json promo_diskon(const Json& value) const {
    Json rule{
        {"id_produk", produk_}, {"id_satuan", 1}, {"beli_qty", 1}, {"tipe_diskon", "nominal"}, {"diskon_value", value}};
    return Json{{"actorId", kMoneyBoundAdmin},
                {"data", {{"nama", "Potongan " + std::to_string(++faktur_)}, {"tipe", "diskon"}, {"rules", {rule}}}}};
  }
  Json promo_tebus(const Json& harga_tebus) const {
    Json bonus{{"id_produk", produk_}, {"id_satuan", 1}, {"bonus_qty", 1}, {"harga_tebus", harga_tebus}};
    Json rule{{"id_produk", produk_}, {"id_satuan", 1}, {"beli_qty", 2}, {"bonuses", {bonus}}};
    return Json{{"actorId", kMoneyBoundAdmin},
                {"data", {{"nama", "Tebus " + std::to_string(++faktur_)}, {"tipe", "buy_get"}, {"rules", {rule}}}}};
  }

  std::vector<std::string> whole_db() {
    Db db = app_.open();
    return test::dump_all_tables(db);
  }

  test::PinnedClock clock_;
  test::AppFixture app_;
  std::int64_t produk_ = 0;
  std::int64_t unit_ = 0;
  std::int64_t supplier_ = 0;
  std::int64_t member_ = 0;
  std::string sale_;
  std::int64_t cash_purchase_ = 0;
  std::int64_t owed_purchase_ = 0;
  mutable int faktur_ = 0;
};

TEST_F(MoneyBound, EveryMoneyFieldTakesTheLargestAndRefusesOneMore) {
  struct Case {
    std::string what;
    std::string command;
    std::function<Json(const Json&)> args;
    std::string refusal;
    // Read as a number with a fraction allowed; an integer field refuses 1e300
    // in the argument decoder.
    bool fractional = false;
    // Whether 2^53 − 1 alone makes a valid call.
    bool largest_passes = true;
  };
  std::vector<Case> cases = {
      {"checkout total", "db_checkout",
       [&](const Json& v) {
         return Json{{"data", checkout(v, 0, v, v, v.is_number_integer() ? v : Json(10'000))}};
       },
       "Total tidak valid", true},
      {"checkout diskon", "db_checkout",
       [&](const Json& v) {
         return Json{{"data", checkout(10'000, v, 10'000, 10'000, 10'000)}};
       },
       "Diskon tidak valid", true},
      {"checkout bayar", "db_checkout",
       [&](const Json& v) {
         return Json{{"data", checkout(10'000, 0, v, 10'000, 10'000)}};
       },
       "Bayar tidak valid", true},
      {"checkout diterima", "db_checkout",
       [&](const Json& v) {
         return Json{{"data", checkout(10'000, 0, 10'000, v, 10'000)}};
       },
       "Uang diterima tidak valid", true},
      {"checkout line price", "db_checkout",
       [&](const Json& v) {
         return Json{{"data", two_lines(v, v)}};
       },
       "Item #1: harga tidak valid"},
      {"checkout line subtotal", "db_checkout",
       [&](const Json& v) {
         return Json{{"data", two_lines(kLargest, v)}};
       },
       "Item #1: subtotal tidak valid"},
      {"checkout point discount", "db_checkout",
       [&](const Json& v) {
         return Json{{"data", checkout(10'000, 0, 10'000, 10'000, 10'000, v)}};
       },
       "Pemakaian point tidak valid", false, false},
      {"sale edit total", "db_update_penjualan", [&](const Json& v) { return edit(v, 0, v, v); }, "Total tidak valid",
       true, false},
      {"sale edit diskon", "db_update_penjualan", [&](const Json& v) { return edit(10'000, v, 10'000, 10'000); },
       "Diskon tidak valid", true},
      {"sale edit bayar", "db_update_penjualan", [&](const Json& v) { return edit(10'000, 0, v, 10'000); },
       "Bayar tidak valid", true},
      {"sale edit diterima", "db_update_penjualan", [&](const Json& v) { return edit(10'000, 0, 10'000, v); },
       "Uang diterima tidak valid", true},
      {"purchase diskon", "db_insert_pembelian", [&](const Json& v) { return purchase_in_full("F", v, 0); },
       "Diskon tidak valid"},
      {"purchase bayar", "db_insert_pembelian", [&](const Json& v) { return purchase_in_full("F", 0, v); },
       "Bayar tidak valid"},
      // A unit's buying and selling prices stop at the product writer's bound,
      // below 2^53 − 1 (the table of that bound is in the purchase posting).
      {"purchase buying price", "db_insert_pembelian", [&](const Json& v) { return purchase("F", 0, 0, v, 0); },
       "Item #1 (Kopi Susu): harga beli tidak valid", false, false},
      {"purchase selling price", "db_insert_pembelian", [&](const Json& v) { return purchase("F", 0, 0, 6'000, v); },
       "Item #1 (Kopi Susu): harga jual tidak valid"},
      {"purchase subtotal", "db_insert_pembelian",
       [&](const Json& v) {
         Json args = purchase("F", 0, 0, 6'000, 0);
         args["items"][0]["subtotal"] = v;
         return args;
       },
       "Item #1 (Kopi Susu): subtotal tidak valid", false, false},
      {"purchase edit bayar", "db_update_pembelian",
       [&](const Json& v) {
         Json args = purchase_in_full("F", 0, v);
         args["idPembelian"] = cash_purchase_;
         return args;
       },
       "Bayar tidak valid"},
      {"sell price update", "db_update_harga_satuan",
       [&](const Json& v) {
         return Json{{"items", Json::array({{{"id_produk_satuan", unit_}, {"harga_jual", v}}})},
                     {"actorId", kMoneyBoundAdmin}};
       },
       "Harga jual tidak valid", false, false},
      {"bill payment", "db_bayar_tagihan",
       [&](const Json& v) {
         return Json{{"actorId", kMoneyBoundAdmin},
                     {"jenis", "hutang"},
                     {"idRef", std::to_string(owed_purchase_)},
                     {"jumlah", v},
                     {"tanggal", nullptr},
                     {"catatan", nullptr}};
       },
       "Jumlah pembayaran tidak valid"},
      {"promotion nominal discount", "db_save_promo", [&](const Json& v) { return promo_diskon(v); },
       "Aturan #1: nilai diskon tidak valid", true},
      {"promotion redemption price", "db_save_promo", [&](const Json& v) { return promo_tebus(v); },
       "Aturan #1, bonus #1: harga tebus tidak valid", true},
      {"reward price", "db_save_point_hadiah",
       [&](const Json& v) {
         return Json{{"data",
                      {{"nama_hadiah", "Payung"},
                       {"deskripsi", nullptr},
                       {"foto", nullptr},
                       {"harga_point", v},
                       {"stok", 1},
                       {"is_active", 1}}}};
       },
       "Harga point tidak valid"},
      {"points per rupiah", "db_save_point_setting", [&](const Json& v) { return point_setting(v, 100); },
       "Nominal per point tidak valid"},
      {"rupiah per point", "db_save_point_setting", [&](const Json& v) { return point_setting(10'000, v); },
       "Nilai per point tidak valid"},
      {"sale point base", "db_tambah_point_penjualan",
       [&](const Json& v) {
         return Json{{"idPenjualan", sale_}, {"idMember", member_}, {"totalDasar", v}, {"adaDiskon", false}};
       },
       "Total dasar tidak valid"},
  };
  // The settings' other figures, each in its own words.
  for (const auto& [field, refusal] : std::vector<std::pair<std::string, std::string>>{
           {"is_active", "Status sistem point tidak valid"},
           {"allow_diskon", "Izin tukar point jadi diskon tidak valid"},
           {"min_redeem_diskon", "Minimal point untuk redeem diskon tidak valid"},
           {"allow_hadiah", "Izin tukar point jadi hadiah tidak valid"},
           {"min_redeem_hadiah", "Minimal point untuk redeem hadiah tidak valid"},
           {"expired_hari", "Masa kadaluarsa point tidak valid"},
           {"point_saat_diskon", "Point saat pakai diskon tidak valid"}}) {
    cases.push_back({"point setting " + field, "db_save_point_setting",
                     [field](const Json& v) {
                       Json args = point_setting(10'000, 100);
                       args["data"][field] = v;
                       return args;
                     },
                     refusal});
  }
  cases.push_back({"reward stock", "db_save_point_hadiah",
                   [](const Json& v) {
                     return Json{{"data",
                                  {{"nama_hadiah", "Payung"},
                                   {"deskripsi", nullptr},
                                   {"foto", nullptr},
                                   {"harga_point", 10},
                                   {"stok", v},
                                   {"is_active", 1}}}};
                   },
                   "Stok tidak valid"});
  std::int64_t past_days = 0;
  for (const Case& c : cases) {
    for (const Json& amount : {Json(kLargest + 1), Json(1e300)}) {
      std::vector<std::string> before = whole_db();
      auto r = app_.run(c.command, c.args(amount));
      ASSERT_FALSE(r.ok()) << c.what << " " << amount.dump();
      if (c.fractional || amount.is_number_integer()) {
        EXPECT_EQ(r.error(), c.refusal) << c.what << " " << amount.dump();
      } else {
        EXPECT_EQ(r.error().rfind("invalid args `", 0), 0U) << c.what << ": " << r.error();
      }
      EXPECT_EQ(whole_db(), before) << c.what << " " << amount.dump();
    }
    if (c.largest_passes) {
      // A day's kept totals stay within the bound too: the sales so far move
      // to a day of their own, so the largest sale is the day's only one.
      {
        Db db = app_.open();
        db.query(
              "UPDATE penjualan SET created_at = date('now','localtime','-' || ?1 || ' days') || ' 12:00:00' "
              "WHERE created_at >= date('now','localtime')")
            .bind_all(++past_days)
            .run();
      }
      auto r = app_.run(c.command, c.args(kLargest));
      EXPECT_TRUE(r.ok()) << c.what << ": " << r.error();
    }
  }
}

TEST_F(MoneyBound, SumsOfStoredAmountsPastSixtyFourBitsSaturate) {
  // Two purchases of 5 × 10^18 each, owed in full: stored before the bound, or
  // written by an older program.
  {
    Db db = app_.open();
    for (const char* faktur : {"F-BIG-1", "F-BIG-2"}) {
      db.query(
            "INSERT INTO pembelian (id_supplier, total_item, total_harga, no_faktur, diskon, bayar, status, "
            "jatuh_tempo, created_at, updated_at) VALUES (?1, 1, 5000000000000000000, ?2, 0, 0, 'selesai', "
            "'2025-04-10', '2025-03-10 09:00:00', '2025-03-10 09:00:00')")
          .bind_all(supplier_, faktur)
          .run();
    }
  }
  constexpr std::int64_t kSaturated = std::numeric_limits<std::int64_t>::max();
  auto page = app_.run("db_get_pembelian_paginated", {{"page", 1},
                                                      {"limit", 10},
                                                      {"search", ""},
                                                      {"dateStart", "2025-03-01"},
                                                      {"dateEnd", "2025-03-31"},
                                                      {"sortDir", "desc"},
                                                      {"status", nullptr}});
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ((*page)["grand_total"], kSaturated) << page->dump();

  auto summary = app_.run("db_get_pembelian_summary", {{"dateStart", "2025-03-01"}, {"dateEnd", "2025-03-31"}});
  ASSERT_TRUE(summary.ok()) << summary.error();
  EXPECT_EQ((*summary)["total_pengeluaran"], kSaturated) << summary->dump();

  auto bills = app_.run("db_get_tagihan", {{"actorId", kMoneyBoundAdmin},
                                           {"jenis", "hutang"},
                                           {"status", "belum_lunas"},
                                           {"search", ""},
                                           {"page", 1},
                                           {"limit", 10}});
  ASSERT_TRUE(bills.ok()) << bills.error();
  EXPECT_EQ((*bills)["total_sisa"], kSaturated) << bills->dump();
}

TEST_F(MoneyBound, SumsBelowTheLimitStayExact) {
  // The split sum joins its halves exactly, negative and odd values included.
  Db db = app_.open();
  db.exec("CREATE TEMP TABLE v (x INTEGER)");
  db.exec(
      "INSERT INTO v VALUES (9007199254740991), (4294967295), (4294967296), (-4294967297), (-1), (7), (NULL), "
      "(-9007199254740991)");
  auto q = db.query_uncached("SELECT " + saturating_sum_sql("x") + " FROM v");
  ASSERT_TRUE(q.step());
  EXPECT_EQ(read_saturating_sum(q, 0), 4294967295 + 4294967296 - 4294967297 - 1 + 7);
  db.exec("DELETE FROM v");
  auto empty = db.query_uncached("SELECT " + saturating_sum_sql("x") + " FROM v");
  ASSERT_TRUE(empty.step());
  EXPECT_EQ(read_saturating_sum(empty, 0), 0);
  db.exec("INSERT INTO v VALUES (-9223372036854775807), (-9223372036854775807)");
  auto low = db.query_uncached("SELECT " + saturating_sum_sql("x") + " FROM v");
  ASSERT_TRUE(low.step());
  EXPECT_EQ(read_saturating_sum(low, 0), std::numeric_limits<std::int64_t>::min());
}

TEST_F(MoneyBound, EverySqlSumAnswersAsSqliteWithin64BitsAndSaturatesPastThem) {
  // The connection's SUM, as any statement of the program writes it.
  Db db = app_.open();
  db.exec("CREATE TEMP TABLE v (g INTEGER, x)");
  struct Case {
    const char* rows;
    const char* answer;  // the sum as SQLite writes it out (quote() of the value)
  };
  const Case cases[] = {
      {"(1, 9007199254740991), (1, 4294967296), (1, -5), (1, NULL)", "9007203549708282"},
      {"(1, NULL)", "NULL"},
      {"(1, 9223372036854775807), (1, 1)", "9223372036854775807"},
      {"(1, -9223372036854775807), (1, -9223372036854775807)", "-9223372036854775808"},
      {"(1, 9223372036854775807), (1, 9223372036854775807), (1, -9223372036854775807)", "9223372036854775807"},
      {"(1, 9223372036854775807), (1, 1), (1, -1)", "9223372036854775807"},
      {"(1, 2), (1, 0.5)", "2.5"},
      {"(1, '12'), (1, 3)", "15"},
  };
  for (const Case& c : cases) {
    db.exec("DELETE FROM v");
    db.exec(std::string("INSERT INTO v VALUES ") + c.rows);
    EXPECT_EQ(db.query_uncached("SELECT quote(SUM(x)) FROM v").first_text(), c.answer) << c.rows;
  }
  // 1,100 quantities at the largest figure stored: the sum stops at the limit,
  // and a running sum over them too.
  db.exec("DELETE FROM v");
  db.exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1100) "
      "INSERT INTO v SELECT i, 9007199254740991 FROM n");
  EXPECT_EQ(db.query_uncached("SELECT SUM(x) FROM v").single_int64(), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(db.query_uncached("SELECT MAX(s) FROM (SELECT SUM(x) OVER (ORDER BY g) AS s FROM v)").single_int64(),
            std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(db.query_uncached("SELECT s FROM (SELECT g, SUM(x) OVER (ORDER BY g ROWS 1 PRECEDING) AS s FROM v) "
                              "WHERE g = 1100")
                .single_int64(),
            2 * 9007199254740991);
}

}  // namespace
}  // namespace orven::db
