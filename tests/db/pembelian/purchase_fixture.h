#pragma once
// A data folder with an active Admin (1), a Kasir (2) and one supplier, and
// builders for purchase requests and readers of the tables a posting touches.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "db/pembelian.h"
#include "test_support/app_fixture.h"
#include "test_support/test_db.h"

namespace orven::test {

inline constexpr std::int64_t kPurchaseAdmin = 1;
inline constexpr std::int64_t kPurchaseKasir = 2;

// Every table a purchase, its edit or void, or a payment may change.
inline const std::vector<std::string> kPostingTables = {
    "pembelian",          "pembelian_detail", "stok_masuk",       "stok_keluar",     "data_produk",
    "data_produk_satuan", "audit_harga_beli", "audit_harga_jual", "stok_batch_fifo", "stok_batch_keluar",
    "stok_batch_retur",   "audit_log",        "pembayaran_kredit"};

// The product writer's arguments that save the product `detail` shows (as
// db_get_produk_detail answers it) unchanged but for its category.
inline Json unchanged_product_args(std::int64_t id, const Json& detail, std::int64_t kategori) {
  Json satuan = Json::array();
  for (const Json& u : detail["satuan"]) {
    satuan.push_back({{"id", u["id"]},
                      {"id_satuan", u["id_satuan"]},
                      {"kode_produk", u["kode_produk"]},
                      {"harga_beli", u["harga_beli"]},
                      {"harga_jual", u["harga_jual"]},
                      {"konversi", u["konversi"]},
                      {"diskon", u["diskon"]}});
  }
  return Json{{"actorId", kPurchaseAdmin},
              {"id", id},
              {"data",
               {{"kode_produk", detail["kode_produk"]},
                {"nama_produk", detail["nama_produk"]},
                {"id_kategori", kategori},
                {"merk", detail["merk"]},
                {"is_active", true},
                {"satuan", satuan},
                {"stok_awal", nullptr},
                {"stok_awal_id_satuan", nullptr}}}};
}

class PurchaseTest : public ::testing::Test {
 protected:
  PurchaseTest() : db_(app_.open()) {
    app_.add_user(kPurchaseAdmin, 1, true);
    app_.add_user(kPurchaseKasir, 2, true);
    supplier_ = add_supplier("PT Sumber Rejeki", "0812345");
  }

  std::int64_t add_supplier(const std::string& nama, const std::string& telepon = "") {
    db_.query("INSERT INTO supplier (nama, telepon) VALUES (?1, NULLIF(?2, ''))").bind_all(nama, telepon).run();
    return db_.last_insert_id();
  }

  static db::PembelianDetailItem item(std::int64_t id_produk, std::int64_t id_satuan, std::int32_t qty,
                                      std::int64_t harga_beli, const std::string& nama = "Barang") {
    db::PembelianDetailItem it;
    it.id_produk = id_produk;
    it.nama_produk = nama;
    it.id_satuan = id_satuan;
    it.nama_satuan = "-";
    it.qty = qty;
    it.harga_beli = harga_beli;
    it.harga_jual = 0;
    it.subtotal = static_cast<std::int64_t>(qty) * harga_beli;
    return it;
  }

  db::PurchaseRequest request(const std::string& no_faktur, std::vector<db::PembelianDetailItem> items,
                              std::int64_t diskon = 0, std::int64_t bayar = 0) const {
    db::PurchaseRequest r;
    r.id_supplier = supplier_;
    r.no_faktur = no_faktur;
    r.diskon = diskon;
    r.bayar = bayar;
    r.items = std::move(items);
    return r;
  }

  // Posts and answers the id; the test stops when the posting is refused.
  std::int64_t post(const db::PurchaseRequest& r, std::optional<std::int64_t> actor = kPurchaseAdmin) {
    auto id = db::create_purchase(db_, r, actor);
    if (!id) ADD_FAILURE() << id.error();
    return id ? *id : 0;
  }

  // An item as the page sends it.
  static Json item_json(std::int64_t id_produk, std::int64_t id_satuan, std::int64_t qty, std::int64_t harga_beli) {
    return Json{{"id_produk", id_produk},     {"nama_produk", "Barang"}, {"id_satuan", id_satuan},
                {"nama_satuan", "PCS"},       {"konversi", 1},           {"qty", qty},
                {"harga_beli", harga_beli},   {"harga_jual", 0},         {"subtotal", qty * harga_beli},
                {"id_produk_satuan", nullptr}};
  }

  Result<Json> run(std::string_view name, const Json& args) { return app_.run(name, args); }

  std::vector<std::string> rows(const std::string& sql) { return dump_rows(db_, sql); }
  std::int64_t count(const std::string& sql) { return db_.query(sql).single_int64(); }
  std::int64_t stock(std::int64_t id_produk) {
    return db_.query("SELECT stok_dasar FROM data_produk WHERE id_produk = ?1").bind_all(id_produk).single_int64();
  }

  // Every row of every posting table, to prove a refusal changed nothing.
  std::vector<std::string> snapshot() {
    std::vector<std::string> out;
    for (const std::string& table : kPostingTables) {
      out.push_back("## " + table);
      for (std::string& row : rows("SELECT * FROM " + table + " ORDER BY 1")) out.push_back(std::move(row));
    }
    return out;
  }

  AppFixture app_;
  db::Db db_;
  std::int64_t supplier_ = 0;
};

}  // namespace orven::test
