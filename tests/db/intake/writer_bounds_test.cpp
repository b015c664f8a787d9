// The writers' own bounds, tried from both sides: each figure a writer takes,
// below, at and above each end of its stored bound and at zero (and the
// values that carry a product of two past a bound), is sent to the writer
// through the dispatcher, and brought in as a file holding the same row by the
// restore of a backup and by the online edition's import. The writer's verdict
// and each road's agree, and a record a road takes saves unchanged through its
// writer. The fields and their bounds come from the stored rules, so a bound a
// writer adds is tried here with no new line.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/actor_ticket.h"
#include "app/command_table.h"
#include "app/dispatcher.h"
#include "db/backup.h"
#include "db/fifo.h"
#include "db/store/money.h"
#include "db/stored_rules.h"
#include "db/user.h"
#include "test_support/app_fixture.h"
#include "test_support/own_path.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;

// One shop, its commands run through the dispatcher as its Admin (id 1).
struct BoundsShop {
  test::AppFixture fx;
  app::ActorTickets tickets{std::vector<std::uint8_t>(32, 7)};
  app::Dispatcher dispatcher{app::command_table(), fx.context(), &tickets};

  BoundsShop() { fx.add_user(1, LEVEL_ADMIN, true); }
  app::Reply call(const std::string& name, Json args) {
    // The ticket is made afresh: a file brought in brings the accounts.
    return dispatcher.call(app::Call{name, std::move(args), fx.ticket(tickets, 1)});
  }
  Json ok(const std::string& name, Json args) {
    app::Reply r = call(name, std::move(args));
    EXPECT_TRUE(r.ok) << name << ": " << r.body;
    return r.body;
  }
  // The figures of the table's last row, as text, in the columns' order.
  std::vector<std::string> last_row(const std::string& table, const std::vector<std::string>& columns) {
    std::string select;
    for (const std::string& c : columns) select += fmt::format("{}quote(\"{}\")", select.empty() ? "" : ", ", c);
    Db db = fx.open();
    auto q = db.query_uncached(fmt::format("SELECT {} FROM \"{}\" ORDER BY rowid DESC LIMIT 1", select, table));
    std::vector<std::string> row;
    if (!q.step()) return row;
    for (std::size_t i = 0; i < columns.size(); ++i) row.push_back(q.text(static_cast<int>(i)));
    return row;
  }
  std::int64_t last_int(const std::string& table, const std::string& column) {
    Db db = fx.open();
    // A whole figure kept as a real (a bonus's price) is read as the whole number it is.
    return db
        .query_uncached(
            fmt::format("SELECT CAST(\"{}\" AS INTEGER) FROM \"{}\" ORDER BY rowid DESC LIMIT 1", column, table))
        .single_int64();
  }
};

constexpr std::int64_t kBoundsStock = 100'000'000;

// A product of code `kode` with PCS at 1,000 and 1,500 and plenty of stock,
// and a second unit (DUS) of these figures where given.
void bounds_void_last_sale(BoundsShop& shop) {
  std::string id;
  {
    Db db = shop.fx.open();
    id = *db.query_uncached("SELECT id_penjualan FROM penjualan ORDER BY rowid DESC LIMIT 1").first_text();
  }
  shop.ok("db_void_penjualan", {{"actorId", 1}, {"idPenjualan", id}, {"alasan", "uji"}});
}

Json bounds_product(const std::string& kode, const Json& dus) {
  Json data = Json::parse(R"({"nama_produk":"Kopi","merk":"Kapal","id_kategori":1,"is_active":true,
      "satuan":[{"id":null,"id_satuan":1,"kode_produk":null,"harga_beli":1000,"harga_jual":1500,"konversi":1,
                 "diskon":0}],
      "stok_awal_id_satuan":1})");
  data["kode_produk"] = kode;
  data["stok_awal"] = kBoundsStock;
  Json unit = {{"id_satuan", 2}, {"harga_beli", 11000}, {"harga_jual", 16000}, {"konversi", 12}, {"diskon", 0}};
  if (dus.is_null()) return data;
  for (const auto& [key, value] : dus.items()) unit[key] = value;
  data["satuan"].push_back(unit);
  return data;
}

// The shop's master data: a category, a second unit, supplier 1 and product
// 1, of one unit only, so that a purchase prices no other unit.
void seed_bounds_shop(BoundsShop& shop) {
  shop.ok("db_create_kategori", {{"actorId", 1}, {"data", {{"nama_kategori", "Minuman"}}}});
  shop.ok("db_create_satuan", {{"actorId", 1}, {"data", {{"nama_satuan", "DUS"}}}});
  shop.ok("db_create_supplier", {{"actorId", 1}, {"data", {{"nama", "Sumber Jaya"}}}});
  EXPECT_EQ(shop.ok("db_create_produk", {{"actorId", 1}, {"data", bounds_product("KOPI", nullptr)}}), 1);
}

// One writer: the table it stores, the command that takes a record with one
// figure set (and the figures its writer reckons from it), and the command
// that saves the stored record back as it is.
struct BoundsWriter {
  std::string table;
  // The figures of the row to send and to store for `column` at `value`.
  std::function<Json(const std::string& column, std::int64_t value)> row;
  std::function<app::Reply(BoundsShop&, const Json& row, int n)> send;
  // Saves the table's last record back unchanged; none where no writer saves it again.
  std::function<app::Reply(BoundsShop&)> save_again;
  // The columns of a stored bound the writer copies from another writer's
  // (a sale line's conversion is its unit's): tried through that writer.
  std::vector<std::pair<std::string, std::pair<std::string, std::string>>> copied = {};
  // A value the writer refuses by a rule across its record's rows, which the
  // one row of the file does not show; none where there is no such rule.
  std::function<bool(const std::string& column, std::int64_t value)> across_rows = nullptr;
  // The writer checks each figure apart from the others, so one row may
  // hold several of the figures tried.
  bool columns_apart = false;
  // The figures of the record's rows in other tables that the writer stores
  // with the row (a sale's header and its line), by table: the file holds
  // them too, so that it is the record the writer made.
  std::function<std::map<std::string, Json>(const Json& row)> beside = nullptr;
};

// The writer's usual record with `column` at `value`; the usual one itself
// for no column.
Json with(Json base, const std::string& column, std::int64_t value) {
  if (!column.empty()) base[column] = value;
  return base;
}

std::vector<BoundsWriter> bounds_writers() {
  std::vector<BoundsWriter> writers;
  // A sale line: its subtotal is its price times its quantity.
  auto sale_row = [](const std::string& column, std::int64_t value) {
    Json row = with({{"harga_jual", 1500}, {"jumlah", 1}}, column == "subtotal" ? "harga_jual" : column, value);
    row["subtotal"] = static_cast<std::int64_t>(std::clamp<WideInt>(
        WideInt{row["harga_jual"].get<std::int64_t>()} * row["jumlah"].get<std::int64_t>(), INT64_MIN, INT64_MAX));
    return row;
  };
  auto sale_args = [](const Json& row, std::optional<std::string> id, const Json& head = Json::object()) {
    Json item{{"id_produk", 1},
              {"id_satuan", 1},
              {"harga_jual", row["harga_jual"]},
              {"jumlah", row["jumlah"]},
              {"subtotal", row["subtotal"]}};
    Json data{{"actor_id", 1},
              {"total_harga", row["subtotal"]},
              {"diskon", 0},
              {"bayar", row["subtotal"]},
              {"diterima", row["subtotal"]},
              {"items", Json::array({item})}};
    if (id)
      data = Json{{"id_penjualan", *id},
                  {"actor_id", 1},
                  {"id_member", nullptr},
                  {"total_harga", row["subtotal"]},
                  {"diskon", 0},
                  {"bayar", row["subtotal"]},
                  {"diterima", row["subtotal"]},
                  {"items", Json::array({item})}};
    for (const auto& [key, value] : head.items()) data[key] = value;
    return Json{{"data", data}};
  };
  // A return, first: its sales sell 1,000,000 pieces at no price, so no
  // day's total grows, and the writers' next sale is the file's last.
  auto retur_sale = [sale_args](BoundsShop& shop) {
    Json row{{"harga_jual", 0}, {"jumlah", 1'000'000}, {"subtotal", 0}};
    app::Reply sold = shop.call("db_checkout", sale_args(row, std::nullopt));
    EXPECT_TRUE(sold.ok) << sold.body;
    Db db = shop.fx.open();
    return *db.query_uncached("SELECT id_penjualan FROM penjualan ORDER BY rowid DESC LIMIT 1").first_text();
  };
  writers.push_back({"retur_penjualan_detail",
                     [](const std::string& column, std::int64_t value) {
                       return with({{"jumlah", 1}}, column, value);
                     },
                     [retur_sale](BoundsShop& shop, const Json& row, int) {
                       Json item{{"id_produk", 1}, {"id_satuan", 1}, {"jumlah", row["jumlah"]}};
                       return shop.call("db_create_retur", {{"data",
                                                             {{"id_penjualan", retur_sale(shop)},
                                                              {"actor_id", 1},
                                                              {"alasan", "Rusak"},
                                                              {"items", Json::array({item})}}}});
                     },
                     nullptr});
  // A sale's header, its figures reckoned from one line: its total is the
  // line's, paid in full unless the payment is below it. Each case's sale is
  // voided again, the ground's too, so the day's totals stay the next case's
  // own and the file's last sale is the lines' writer's.
  auto header_row = [](const std::string& column, std::int64_t value) {
    Json row = with({{"total_harga", 1500},
                     {"diskon", 0},
                     {"bayar", 1500},
                     {"diterima", 1500},
                     {"point_digunakan", 0},
                     {"potongan_point", 0}},
                    column, value);
    if (column == "total_harga") row["bayar"] = row["diterima"] = value;
    if (column == "bayar") row["total_harga"] = std::clamp<std::int64_t>(value, 0, 1500);
    return row;
  };
  writers.push_back({"penjualan",
                     header_row,
                     [sale_args](BoundsShop& shop, const Json& head, int) {
                       Json line{{"harga_jual", head["total_harga"]}, {"jumlah", 1}, {"subtotal", head["total_harga"]}};
                       app::Reply r = shop.call("db_checkout", sale_args(line, std::nullopt, head));
                       if (r.ok) bounds_void_last_sale(shop);
                       return r;
                     },
                     nullptr,
                     {},
                     // Points are redeemed only from a member's balance, a record of its own.
                     [](const std::string& column, std::int64_t value) {
                       return (column == "point_digunakan" || column == "potongan_point") && value > 0 &&
                              value <= kMaxRupiah;
                     },
                     false,
                     // Its one line asks its total.
                     [](const Json& head) {
                       return std::map<std::string, Json>{
                           {"penjualan_detail",
                            {{"harga_jual", head["total_harga"]}, {"jumlah", 1}, {"subtotal", head["total_harga"]}}}};
                     }});
  writers.push_back(
      {"penjualan_detail",
       sale_row,
       [sale_args](BoundsShop& shop, const Json& row, int n) {
         app::Reply r = shop.call("db_checkout", sale_args(row, std::nullopt));
         // A case's sale is voided again, so the day's totals stay the next case's own.
         if (r.ok && n > 0) {
           bounds_void_last_sale(shop);
         }
         return r;
       },

       [sale_args](BoundsShop& shop) {
         Json row{{"harga_jual", shop.last_int("penjualan_detail", "harga_jual")},
                  {"jumlah", shop.last_int("penjualan_detail", "jumlah")},
                  {"subtotal", shop.last_int("penjualan_detail", "subtotal")}};
         Db db = shop.fx.open();
         std::string id =
             *db.query_uncached("SELECT id_penjualan FROM penjualan_detail ORDER BY rowid DESC LIMIT 1").first_text();
         return shop.call("db_update_penjualan", sale_args(row, id));
       },
       {{"konversi_copy", {"data_produk_satuan", "konversi"}}},
       nullptr,
       false,
       // Its sale asks the line's subtotal and is paid it.
       [](const Json& line) {
         return std::map<std::string, Json>{
             {"penjualan",
              {{"total_harga", line["subtotal"]}, {"bayar", line["subtotal"]}, {"diterima", line["subtotal"]}}}};
       }});
  // A purchase line: its subtotal is its buying price times its quantity.
  auto purchase_row = [](const std::string& column, std::int64_t value) {
    Json row = with({{"harga_beli", 1000}, {"jumlah", 1}, {"harga_jual_copy", 1500}},
                    column == "subtotal" ? "harga_beli" : column, value);
    row["subtotal"] = static_cast<std::int64_t>(std::clamp<WideInt>(
        WideInt{row["harga_beli"].get<std::int64_t>()} * row["jumlah"].get<std::int64_t>(), INT64_MIN, INT64_MAX));
    return row;
  };
  auto purchase_args = [](const Json& row, const std::string& faktur, const Json& head = Json::object()) {
    Json item{{"id_produk", 1},
              {"nama_produk", "Kopi"},
              {"id_satuan", 1},
              {"nama_satuan", "PCS"},
              {"konversi", 1},
              {"qty", row["jumlah"]},
              {"harga_beli", row["harga_beli"]},
              {"harga_jual", row["harga_jual_copy"]},
              {"subtotal", row["subtotal"]},
              {"id_produk_satuan", nullptr}};
    Json args{{"idSupplier", 1}, {"noFaktur", faktur},   {"diskon", 0}, {"bayar", 0}, {"items", Json::array({item})},
              {"actorId", 1},    {"jatuhTempo", nullptr}};
    for (const auto& [key, value] : head.items()) args[key] = value;
    return args;
  };
  // The last purchase saved back as it is stored, its header and its line.
  auto purchase_save_again = [purchase_args](BoundsShop& shop) {
    Json row{{"harga_beli", shop.last_int("pembelian_detail", "harga_beli")},
             {"jumlah", shop.last_int("pembelian_detail", "jumlah")},
             {"harga_jual_copy", shop.last_int("pembelian_detail", "harga_jual_copy")},
             {"subtotal", shop.last_int("pembelian_detail", "subtotal")}};
    Json head{{"diskon", shop.last_int("pembelian", "diskon")},
              {"bayar", shop.last_int("pembelian", "bayar")},
              {"idPembelian", shop.last_int("pembelian", "id_pembelian")}};
    Db db = shop.fx.open();
    std::string faktur = *db.query_uncached("SELECT no_faktur FROM pembelian ORDER BY rowid DESC LIMIT 1").first_text();
    return shop.call("db_update_pembelian", purchase_args(row, faktur, head));
  };
  // A payment of a purchase's payable of 1,000, before the purchases' writers,
  // whose last purchase is then the file's: a purchase paid is not edited.
  writers.push_back(
      {"pembayaran_kredit",
       [](const std::string& column, std::int64_t value) {
         return with({{"jumlah", 1}}, column, value);
       },
       [purchase_args](BoundsShop& shop, const Json& row, int n) {
         Json line{{"harga_beli", 1000}, {"jumlah", 1}, {"harga_jual_copy", 1500}, {"subtotal", 1000}};
         app::Reply bought = shop.call("db_insert_pembelian", purchase_args(line, fmt::format("FK-{}", n)));
         EXPECT_TRUE(bought.ok) << bought.body;
         return shop.call("db_bayar_tagihan", {{"actorId", 1},
                                               {"jenis", "hutang"},
                                               {"idRef", std::to_string(shop.last_int("pembelian", "id_pembelian"))},
                                               {"jumlah", row["jumlah"]},
                                               {"tanggal", nullptr},
                                               {"catatan", nullptr}});
       },
       nullptr,
       {},
       // A payment past what its bill still owes is refused by the bill, a record of its own.
       [](const std::string&, std::int64_t value) { return value > 1000 && value <= kMaxRupiah; }});
  writers.push_back({"pembelian_detail",
                     purchase_row,
                     [purchase_args](BoundsShop& shop, const Json& row, int n) {
                       return shop.call("db_insert_pembelian", purchase_args(row, fmt::format("F-{}", n)));
                     },
                     purchase_save_again,
                     {{"konversi_copy", {"data_produk_satuan", "konversi"}}}});
  // A purchase's header: its discount and payment, on one line of 1,000.
  writers.push_back({"pembelian",
                     [](const std::string& column, std::int64_t value) {
                       return with({{"diskon", 0}, {"bayar", 0}}, column, value);
                     },
                     [purchase_args](BoundsShop& shop, const Json& head, int n) {
                       Json line{{"harga_beli", 1000}, {"jumlah", 1}, {"harga_jual_copy", 1500}, {"subtotal", 1000}};
                       return shop.call("db_insert_pembelian", purchase_args(line, fmt::format("FH-{}", n), head));
                     },
                     purchase_save_again,
                     {},
                     nullptr,
                     true});
  // A held cart.
  writers.push_back({"penjualan_pending",
                     [](const std::string& column, std::int64_t value) {
                       return with({{"total", 1500}}, column, value);
                     },
                     [](BoundsShop& shop, const Json& row, int) {
                       return shop.call(
                           "db_save_pending",
                           {{"cartJson", "[]"}, {"namaMember", ""}, {"catatan", ""}, {"total", row["total"]}});
                     },
                     nullptr});
  // An expense.
  auto expense_args = [](std::int64_t nominal) {
    return Json{{"tanggal", "2026-01-05"}, {"kategori", "Listrik"}, {"keterangan", "Token"}, {"jumlah", nominal}};
  };
  writers.push_back({"pengeluaran",
                     [](const std::string& column, std::int64_t value) {
                       return with({{"nominal", 1000}}, column, value);
                     },
                     [expense_args](BoundsShop& shop, const Json& row, int) {
                       return shop.call("db_create_biaya", {{"actorId", 1}, {"data", expense_args(row["nominal"])}});
                     },
                     [expense_args](BoundsShop& shop) {
                       return shop.call("db_update_biaya",
                                        {{"actorId", 1},
                                         {"id", shop.last_int("pengeluaran", "id_pengeluaran")},
                                         {"data", expense_args(shop.last_int("pengeluaran", "nominal"))}});
                     }});
  // A reward.
  auto reward_args = [](const Json& row, std::optional<std::int64_t> id) {
    return Json{{"actorId", 1},
                {"data",
                 {{"id", id ? Json(*id) : Json()},
                  {"nama_hadiah", "Payung"},
                  {"deskripsi", nullptr},
                  {"foto", nullptr},
                  {"harga_point", row["harga_point"]},
                  {"stok", row["stok"]},
                  {"is_active", 1}}}};
  };
  writers.push_back({"point_hadiah",
                     [](const std::string& column, std::int64_t value) {
                       return with({{"harga_point", 10}, {"stok", 5}}, column, value);
                     },
                     [reward_args](BoundsShop& shop, const Json& row, int) {
                       return shop.call("db_save_point_hadiah", reward_args(row, std::nullopt));
                     },
                     [reward_args](BoundsShop& shop) {
                       Json row{{"harga_point", shop.last_int("point_hadiah", "harga_point")},
                                {"stok", shop.last_int("point_hadiah", "stok")}};
                       return shop.call("db_save_point_hadiah", reward_args(row, shop.last_int("point_hadiah", "id")));
                     },
                     {},
                     nullptr,
                     true});
  // A product's second unit.
  writers.push_back(
      {"data_produk_satuan",
       [](const std::string& column, std::int64_t value) {
         return with({{"harga_beli", 11000}, {"harga_jual", 16000}, {"konversi", 12}, {"diskon", 0}}, column, value);
       },
       [](BoundsShop& shop, const Json& row, int n) {
         return shop.call("db_create_produk",
                          {{"actorId", 1}, {"data", bounds_product(fmt::format("KOPI-{}", n), row)}});
       },
       nullptr,
       {},
       // A second unit of conversion 1 is a second base unit.
       [](const std::string& column, std::int64_t value) { return column == "konversi" && value == 1; },
       true});
  // A promotion: one buy-and-get rule on product 1 with one bonus, its
  // figures in three tables.
  auto promo_args = [](const Json& figures, std::optional<std::int64_t> id,
                       std::optional<std::pair<std::int64_t, std::int64_t>> rule_and_bonus) {
    Json f = {{"prioritas", 1}, {"beli_qty", 2}, {"bonus_qty", 1}, {"harga_tebus", 500}};
    for (const auto& [key, value] : figures.items()) f[key] = value;
    Json bonus{{"id", rule_and_bonus ? Json(rule_and_bonus->second) : Json()},
               {"id_produk", 1},
               {"id_satuan", 1},
               {"bonus_qty", f["bonus_qty"]},
               {"harga_tebus", f["harga_tebus"]},
               {"is_multiple", false}};
    Json rule{{"id", rule_and_bonus ? Json(rule_and_bonus->first) : Json()},
              {"id_produk", 1},
              {"id_satuan", 1},
              {"beli_qty", f["beli_qty"]},
              {"tipe_diskon", "none"},
              {"diskon_value", nullptr},
              {"bonuses", Json::array({bonus})}};
    return Json{{"actorId", 1},
                {"data",
                 {{"id", id ? Json(*id) : Json()},
                  {"kode", nullptr},
                  {"nama", "Beli 2 gratis 1"},
                  {"tipe", "buy_get"},
                  {"prioritas", f["prioritas"]},
                  {"start_at", nullptr},
                  {"end_at", nullptr},
                  {"is_active", true},
                  {"rules", Json::array({rule})}}}};
  };
  for (const auto& [table, usual] : {std::pair<std::string, Json>{"promos", {{"prioritas", 1}}},
                                     {"promo_rules", {{"beli_qty", 2}}},
                                     {"promo_bonuses", {{"bonus_qty", 1}, {"harga_tebus", 500}}}}) {
    writers.push_back({table,
                       [usual](const std::string& column, std::int64_t value) { return with(usual, column, value); },
                       [promo_args](BoundsShop& shop, const Json& row, int) {
                         return shop.call("db_save_promo", promo_args(row, std::nullopt, std::nullopt));
                       },
                       [promo_args](BoundsShop& shop) {
                         Json figures{{"prioritas", shop.last_int("promos", "prioritas")},
                                      {"beli_qty", shop.last_int("promo_rules", "beli_qty")},
                                      {"bonus_qty", shop.last_int("promo_bonuses", "bonus_qty")},
                                      {"harga_tebus", shop.last_int("promo_bonuses", "harga_tebus")}};
                         return shop.call("db_save_promo", promo_args(figures, shop.last_int("promos", "id"),
                                                                      std::pair{shop.last_int("promo_rules", "id"),
                                                                                shop.last_int("promo_bonuses", "id")}));
                       },
                       {},
                       nullptr,
                       true});
  }
  // An account, through the account writers: its level is what they bound.
  writers.push_back(
      {"users",
       [](const std::string& column, std::int64_t value) {
         return with({{"level", LEVEL_KASIR}}, column, value);
       },
       [](BoundsShop& shop, const Json& row, int n) {
         return shop.call("db_create_user", {{"actorId", 1},
                                             {"data",
                                              {{"name", fmt::format("Kasir {}", n)},
                                               {"email", fmt::format("kasir{}@toko.test", n)},
                                               {"username", fmt::format("kasir{}", n)},
                                               {"password", "rahasia123"},
                                               {"level", row["level"]}}}});
       },
       [](BoundsShop& shop) {
         Json data;
         {
           Db db = shop.fx.open();
           auto q = db.query_uncached("SELECT name, email, username FROM users ORDER BY rowid DESC LIMIT 1");
           EXPECT_TRUE(q.step());
           data = {{"name", q.text(0)}, {"email", q.text(1)}, {"username", q.text(2)}};
         }
         data["level"] = shop.last_int("users", "level");
         return shop.call("db_update_user", {{"actorId", 1}, {"id", shop.last_int("users", "id")}, {"data", data}});
       }});
  // The point settings, last: the cases before them earn no points.
  auto setting_row = [](const std::string& column, std::int64_t value) {
    return with({{"is_active", 1},
                 {"nominal_per_point", 10000},
                 {"allow_diskon", 1},
                 {"nilai_per_point", 100},
                 {"min_redeem_diskon", 10},
                 {"allow_hadiah", 1},
                 {"min_redeem_hadiah", 50},
                 {"expired_hari", 365},
                 {"point_saat_diskon", 1}},
                column, value);
  };
  writers.push_back({"point_setting",
                     setting_row,
                     [](BoundsShop& shop, const Json& row, int) {
                       return shop.call("db_save_point_setting", {{"actorId", 1}, {"data", row}});
                     },
                     [setting_row](BoundsShop& shop) {
                       Json row = setting_row("", 0);
                       for (auto& [column, value] : row.items()) value = shop.last_int("point_setting", column);
                       return shop.call("db_save_point_setting", {{"actorId", 1}, {"data", row}});
                     },
                     {},
                     nullptr,
                     true});
  return writers;
}

// Below, at and above each end of the bound, and zero.
std::vector<std::int64_t> bounds_values(const StoredBound& b) {
  std::set<std::int64_t> values{b.low - 1, b.low, 0, b.high, b.high + 1};
  return {values.begin(), values.end()};
}

struct BoundsCase {
  std::string what;
  const BoundsWriter* writer;
  Json row;
  std::string column;  // the figure tried; none for a case across columns
};

std::vector<BoundsCase> bounds_cases(const std::vector<BoundsWriter>& writers) {
  std::vector<BoundsCase> cases;
  const StoredRules& rules = stored_rules();
  for (const BoundsWriter& w : writers) {
    bool tried = false;
    for (const StoredBound& b : rules.bounds) {
      if (b.table != w.table) continue;
      tried = true;
      auto copied = std::find_if(w.copied.begin(), w.copied.end(), [&](const auto& c) { return c.first == b.column; });
      if (copied != w.copied.end()) {
        // Tried through the writer it is copied from, whose bounds it keeps.
        auto source = std::find_if(rules.bounds.begin(), rules.bounds.end(), [&](const StoredBound& s) {
          return s.table == copied->second.first && s.column == copied->second.second;
        });
        if (source == rules.bounds.end()) {
          ADD_FAILURE() << b.table << "." << b.column << " is copied from a figure no writer bounds";
          continue;
        }
        EXPECT_EQ(std::make_pair(source->low, source->high), std::make_pair(b.low, b.high))
            << b.table << "." << b.column;
        continue;
      }
      for (std::int64_t v : bounds_values(b)) {
        if (w.across_rows && w.across_rows(std::string(b.column), v)) continue;
        cases.push_back({fmt::format("{}.{} at {}", b.table, b.column, v), &w, w.row(std::string(b.column), v),
                         std::string(b.column)});
      }
    }
    EXPECT_TRUE(tried) << w.table << " keeps no stored bound";
  }
  // Every table a writer bounds has its writer here.
  for (const StoredBound& b : rules.bounds) {
    EXPECT_TRUE(std::any_of(writers.begin(), writers.end(), [&](const BoundsWriter& w) { return w.table == b.table; }))
        << b.table << "." << b.column << " is bounded by a writer the table does not try";
  }
  // Across columns: a price at its bound times a quantity of two carries the
  // subtotal past its own.
  for (const BoundsWriter& w : writers) {
    for (const auto& [price, quantity] : {std::pair{"harga_jual", "jumlah"}, std::pair{"harga_beli", "jumlah"}}) {
      Json usual = w.row("", 0);
      if (usual.contains(price) && usual.contains(quantity) && usual.contains("subtotal")) {
        Json twice = w.row(price, kMaxRupiah / 2 + 1);
        twice[quantity] = 2;
        twice["subtotal"] = (kMaxRupiah / 2 + 1) * 2;
        cases.push_back({fmt::format("{}.{} at {} times 2", w.table, price, kMaxRupiah / 2 + 1), &w, twice, ""});
        Json half = w.row(price, kMaxRupiah / 2);
        half[quantity] = 2;
        half["subtotal"] = (kMaxRupiah / 2) * 2;
        cases.push_back({fmt::format("{}.{} at {} times 2", w.table, price, kMaxRupiah / 2), &w, half, ""});
      }
    }
  }
  return cases;
}

// The file: the shop's backup with the table's last row holding the case's figures.
// A file of rows brought in: the shop's backup with the last row of each
// table holding the figures given.
struct BoundsFile {
  std::vector<const BoundsCase*> cases;
  std::map<std::string, Json> rows;  // by table
  bool taken = false;                // by every writer
};

// A case the writer refuses stands alone in its file. The cases it takes are
// brought in together, one row of each table in a file, and in that row the
// figures of a writer that checks each of them apart.
std::vector<BoundsFile> bounds_files(const std::vector<BoundsCase>& cases, const std::vector<bool>& taken) {
  std::vector<BoundsFile> files;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const BoundsCase& c = cases[i];
    const std::string& table = c.writer->table;
    const std::map<std::string, Json> beside =
        c.writer->beside ? c.writer->beside(c.row) : std::map<std::string, Json>{};
    auto joins = [&](const BoundsFile& f) {
      if (!f.taken) return false;
      for (const auto& [other, row] : beside) {
        if (f.rows.contains(other)) return false;
      }
      if (!f.rows.contains(table)) return true;
      if (!c.writer->columns_apart || c.column.empty()) return false;
      return std::all_of(f.cases.begin(), f.cases.end(), [&](const BoundsCase* other) {
        return other->writer != c.writer || (!other->column.empty() && other->column != c.column);
      });
    };
    auto file = taken[i] ? std::find_if(files.begin(), files.end(), joins) : files.end();
    if (file == files.end()) {
      files.push_back({{&c}, {{table, c.row}}, taken[i]});
      files.back().rows.insert(beside.begin(), beside.end());
      continue;
    }
    file->cases.push_back(&c);
    file->rows.insert(beside.begin(), beside.end());
    if (file->rows.contains(table)) {
      file->rows[table][c.column] = c.row[c.column];
    } else {
      file->rows[table] = c.row;
    }
  }
  return files;
}

fs::path bounds_file(const fs::path& base, const fs::path& folder, int n, const BoundsFile& f) {
  fs::path file = folder / fmt::format("berkas-{}.db", n);
  fs::copy_file(base, file);
  Db db = Db::open(test::own_path(file));
  for (const auto& [table, row] : f.rows) {
    std::string set;
    for (const auto& [column, value] : row.items()) {
      set += fmt::format("{}\"{}\" = {}", set.empty() ? "" : ", ", column, value.get<std::int64_t>());
    }
    db.exec(fmt::format("UPDATE \"{0}\" SET {1} WHERE rowid = (SELECT MAX(rowid) FROM \"{0}\")", table, set));
  }
  // A purchase line's layer takes the line's price as the writer gives it
  // one, so the file is one a writer could have made (a line of no pieces
  // has no price a piece, and its layer is left).
  if (f.rows.contains("pembelian_detail")) {
    const std::string share = fmt::format(
        "(SELECT {} FROM pembelian_detail p WHERE p.id_pembelian_detail = c.id_pembelian_detail)", kFifoLineShare);
    db.exec(fmt::format(
        "UPDATE stok_batch_fifo AS c SET nilai_awal = COALESCE({0}, nilai_awal), "
        "nilai_sisa = CASE WHEN jumlah_sisa = jumlah_awal THEN COALESCE({0}, nilai_sisa) ELSE nilai_sisa END "
        "WHERE id_pembelian_detail = (SELECT id_pembelian_detail FROM pembelian_detail ORDER BY rowid DESC LIMIT 1)",
        share));
  }
  return file;
}

TEST(WriterBounds, EachWriterAndBothRoadsGiveEachFigureTheSameVerdict) {
  const std::vector<BoundsWriter> writers = bounds_writers();
  const std::vector<BoundsCase> cases = bounds_cases(writers);
  ASSERT_FALSE(cases.empty());
  // The writers' shop, where each case is sent; its backup, holding one
  // record of each writer, is the ground of every file.
  BoundsShop writer;
  seed_bounds_shop(writer);
  for (const BoundsWriter& w : writers) {
    ASSERT_TRUE(w.send(writer, w.row("", 0), 0).ok) << w.table;
  }
  fs::path folder = writer.fx.dir() / "berkas";
  fs::create_directories(folder);
  fs::path base = folder / "dasar.db";
  {
    Db db = writer.fx.open();
    ASSERT_TRUE(copy_database_to_file(db, test::own_path(folder) / "dasar.db").ok());
  }
  // The file's sale stays; the writers' shop's is voided, so the day's totals stay each case's own.
  bounds_void_last_sale(writer);
  std::vector<bool> taken;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    taken.push_back(cases[i].writer->send(writer, cases[i].row, static_cast<int>(i) + 1).ok);
  }
  BoundsShop restored;
  BoundsShop imported;
  int n = 0;
  for (const BoundsFile& f : bounds_files(cases, taken)) {
    std::string what;
    for (const BoundsCase* c : f.cases) what += fmt::format("{}{}", what.empty() ? "" : "; ", c->what);
    SCOPED_TRACE(fmt::format("{}, {} by the writer", what, f.taken ? "taken" : "refused"));
    fs::path file = bounds_file(base, folder, ++n, f);
    const std::vector<std::pair<std::string, BoundsShop*>> roads = {{"db_restore_backup", &restored},
                                                                    {"db_import_legacy_db", &imported}};
    for (const auto& [command, shop] : roads) {
      SCOPED_TRACE(command);
      app::Reply brought = shop->call(command, {{"actorId", 1}, {"path", file.string()}});
      EXPECT_EQ(brought.ok, f.taken) << brought.body;
      if (!brought.ok) continue;
      for (const BoundsWriter& w : writers) {
        if (!f.rows.contains(w.table) || !w.save_again) continue;
        std::vector<std::string> columns;
        for (const auto& [column, value] : f.rows.at(w.table).items()) columns.push_back(column);
        std::vector<std::string> before = shop->last_row(w.table, columns);
        app::Reply saved = w.save_again(*shop);
        EXPECT_TRUE(saved.ok) << w.table << ": " << saved.body;
        EXPECT_EQ(shop->last_row(w.table, columns), before) << w.table;
      }
    }
  }
}

}  // namespace
}  // namespace orven::db
