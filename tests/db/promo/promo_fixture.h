/*
 * Prepares the users, units and products that promotion tests start from and gives them one way to
 * call commands and look at the tables. GoogleTest builds a new fixture object for each test, so
 * the constructor's rows are in place before a test body runs. The builders return plain JSON that
 * a test may alter before handing it to save, which goes through run like any other command. rows,
 * exec and promo_state go round the commands and open the database themselves, to check what was
 * stored or to plant values.
 */
#pragma once
// A data folder with an Admin, a Kasir and an inactive Admin, three products
// (one of them inactive) with their units, and builders of the records the
// promotion form sends.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "base/json_body.h"
#include "test_support/app_fixture.h"
#include "test_support/test_db.h"
#include "test_support/unit_ids.h"

namespace orven::test {

inline constexpr std::int64_t kPromoAdmin = 1;
inline constexpr std::int64_t kPromoKasir = 2;
inline constexpr std::int64_t kPromoInactiveAdmin = 3;
// Units: 1 PCS (built in), 2 BOX, 3 DUS (kPcs and kBox in support/unit_ids.h).
inline constexpr std::int64_t kDus = 3;

class PromoTest : public ::testing::Test {
 protected:
  PromoTest() {
    app_.add_user(kPromoAdmin, 1, true);
    app_.add_user(kPromoKasir, 2, true);
    app_.add_user(kPromoInactiveAdmin, 1, false);
    db::Db db = app_.open();
    db.exec("INSERT INTO data_satuan (id_satuan, nama_satuan) VALUES (2, 'BOX'), (3, 'DUS')");
    kopi_ = add_product(db, "KP-1", "Kopi Susu", 100, {UnitPrices{kPcs, 1, 0, 5000}, UnitPrices{kBox, 10, 0, 48000}});
    teh_ = add_product(db, "TH-1", "Teh Manis", 100, {UnitPrices{kPcs, 1, 0, 3000}});
    gula_ = add_product(db, "GL-1", "Gula Aren", 100, {UnitPrices{kPcs, 1, 0, 12000}});
    // Switched off only after its unit row exists, so a test that meets Gula Aren sees an inactive
    // product and not one without units.
    db.query("UPDATE data_produk SET is_active = 0 WHERE id_produk = ?1").bind_all(gula_).run();
  }

  Result<Json> run(std::string_view name, const Json& args) { return app_.run(name, args); }
  std::string refusal(std::string_view name, const Json& args) {
    auto r = run(name, args);
    // An unexpected success comes back as text too, so a comparison with the expected message
    // fails and prints the answer.
    if (r) return "answered " + r->dump();
    return r.error();
  }
  // A call whose body is parsed as the bridge parses it, repeated keys noted.
  std::string refusal_of_body(std::string_view name, std::string_view body) {
    app::ParsedBody parsed = app::parse_json_body(body);
    for (const CommandRow& row : app::command_table()) {
      if (row.name != name) continue;
      try {
        // The handler is called directly because the list of repeated keys has to travel beside
        // the parsed value into Args.
        auto r =
            row.handler(Args(std::string(name), std::move(parsed.value), std::move(parsed.repeated)), app_.context());
        return r ? "answered " + r->dump() : r.error();
      } catch (const std::exception& e) {
        return e.what();
      }
    }
    return "no such command";
  }
  std::vector<std::string> rows(const std::string& sql) {
    db::Db db = app_.open();
    return dump_rows(db, sql);
  }
  void exec(const std::string& sql) { app_.open().exec(sql); }
  // The three promotion tables and the audit log, whole.
  std::vector<std::string> promo_state() {
    std::vector<std::string> all;
    for (const char* sql : {"SELECT * FROM promos ORDER BY id", "SELECT * FROM promo_rules ORDER BY id",
                            "SELECT * FROM promo_bonuses ORDER BY id", "SELECT * FROM audit_log ORDER BY id"}) {
      for (std::string& row : rows(sql)) all.push_back(std::move(row));
      // The marker closes each table's rows, so two states compare equal only when every table
      // holds the same rows.
      all.emplace_back("--");
    }
    return all;
  }

  static Json bonus(std::int64_t id_produk, std::int64_t id_satuan, std::int64_t qty = 1) {
    return Json{{"id_produk", id_produk}, {"id_satuan", id_satuan}, {"bonus_qty", qty}};
  }
  // The quantity to buy is 2 unless given; the bonus list is taken as it is, even when empty or
  // invalid.
  static Json rule(std::int64_t id_produk, std::int64_t id_satuan, Json bonuses, std::int64_t beli = 2) {
    return Json{
        {"id_produk", id_produk}, {"id_satuan", id_satuan}, {"beli_qty", beli}, {"bonuses", std::move(bonuses)}};
  }
  // Has no bonuses key at all, as a discount rule that carries a bonus is refused.
  static Json diskon_rule(std::int64_t id_produk, std::int64_t id_satuan, const std::string& jenis, double value) {
    return Json{{"id_produk", id_produk},
                {"id_satuan", id_satuan},
                {"beli_qty", 1},
                {"tipe_diskon", jenis},
                {"diskon_value", value}};
  }
  // A valid buy-get promotion: two Kopi Susu PCS earn one Teh Manis.
  Json buy_get(const std::string& nama = "Beli 2 gratis 1") const {
    return Json{{"nama", nama}, {"tipe", "buy_get"}, {"rules", Json::array({rule(kopi_, kPcs, {bonus(teh_, kPcs)})})}};
  }
  Result<Json> save(const Json& data, std::int64_t actor = kPromoAdmin) {
    return run("db_save_promo", {{"actorId", actor}, {"data", data}});
  }
  std::int64_t saved(const Json& data) {
    auto r = save(data);
    EXPECT_TRUE(r.ok()) << r.error();
    // EXPECT_TRUE does not stop the test, so a refused save goes on with id 0.
    return r ? r->get<std::int64_t>() : 0;
  }
  Json detail(std::int64_t id) {
    auto r = run("db_get_promo_detail", {{"promoId", id}});
    EXPECT_TRUE(r.ok()) << r.error();
    return r ? *r : Json();
  }

  AppFixture app_;
  std::int64_t kopi_ = 0;
  std::int64_t teh_ = 0;
  std::int64_t gula_ = 0;
};

}  // namespace orven::test
