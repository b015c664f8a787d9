#pragma once
// The master-data fixture with units of measure PCS (1), BOX (2) and PAK (3),
// the category "Sembako" (1), and builders of product input records.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/master_fixture.h"
#include "db/produk.h"
#include "test_support/test_db.h"
#include "test_support/unit_ids.h"

namespace orven::test {

inline constexpr std::int64_t kPak = 3;
inline constexpr std::int64_t kSembako = 1;

inline db::ProdukSatuanInput unit(std::int64_t id_satuan, std::int64_t konversi, std::int64_t harga_beli = 0,
                                  std::int64_t harga_jual = 0, std::optional<std::string> barcode = std::nullopt) {
  db::ProdukSatuanInput u;
  u.id_satuan = id_satuan;
  u.konversi = konversi;
  u.harga_beli = harga_beli;
  u.harga_jual = harga_jual;
  u.kode_produk = std::move(barcode);
  return u;
}

inline db::ProdukInput product(std::string kode, std::string nama, std::vector<db::ProdukSatuanInput> satuan) {
  db::ProdukInput p;
  p.kode_produk = std::move(kode);
  p.nama_produk = std::move(nama);
  p.id_kategori = kSembako;
  p.satuan = std::move(satuan);
  return p;
}

class ProdukTest : public MasterTest {
 protected:
  ProdukTest() { add_units_and_category(db_); }
  explicit ProdukTest(const PreparedDataFolder& prepared) : MasterTest(prepared) {}

  static void add_units_and_category(db::Db& db) {
    db.exec("INSERT INTO data_satuan (id_satuan, nama_satuan, urutan) VALUES (2, 'BOX', 2), (3, 'PAK', 3)");
    db.exec("INSERT INTO kategori (id_kategori, nama_kategori, slug) VALUES (1, 'Sembako', 'sembako')");
  }

  // The folder a case of a suite starts from when all its cases start from
  // the same costly data: what a new ProdukTest holds, then what `fill`
  // writes. Written once; each case gets its own copy to change.
  static std::unique_ptr<PreparedDataFolder> prepare_shop(const std::function<void(db::Db&)>& fill) {
    return std::make_unique<PreparedDataFolder>([&](const AppFixture& fixture) {
      add_users(fixture);
      db::Db db = fixture.open();
      add_units_and_category(db);
      fill(db);
    });
  }

  // Creates the product as the Admin; fails the test when refused.
  std::int64_t create(const db::ProdukInput& input) {
    auto r = db::create_product(db_, kAdmin, input);
    EXPECT_TRUE(r) << (r ? "" : r.error());
    return r ? *r : 0;
  }

  db::ProdukDetail detail(std::int64_t id) {
    auto r = db::load_product_detail(db_, id);
    EXPECT_TRUE(r) << (r ? "" : r.error());
    return r ? *r : db::ProdukDetail{};
  }

  // The product as the form sends it back for an edit: every unit with its row id.
  db::ProdukInput as_input(const db::ProdukDetail& d) {
    db::ProdukInput p = product(d.kode_produk, d.nama_produk, {});
    p.id_kategori = d.id_kategori.value_or(0);
    p.merk = d.merk;
    for (const auto& s : d.satuan) {
      db::ProdukSatuanInput u = unit(s.id_satuan, s.konversi, s.harga_beli, s.harga_jual, s.kode_produk);
      u.id = s.id;
      u.diskon = s.diskon;
      p.satuan.push_back(u);
    }
    return p;
  }

  // The statements the connection ran during body, as SQLite expanded them.
  std::vector<std::string> traced(const std::function<void()>& body) {
    std::vector<std::string> statements;
    // Statements run inside another (shown as "-- ...") and the word index's
    // own reads of its tables (named with their schema, 'main'.) are not the
    // program's.
    auto record = [](unsigned, void* ctx, void* stmt, void* text) -> int {
      std::string_view unexpanded = static_cast<const char*>(text);
      if (unexpanded.starts_with("--") || unexpanded.find("'main'.") != std::string_view::npos) return 0;
      char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(stmt));
      static_cast<std::vector<std::string>*>(ctx)->push_back(sql ? sql : "");
      sqlite3_free(sql);
      return 0;
    };
    sqlite3_trace_v2(db_.raw(), SQLITE_TRACE_STMT, record, &statements);
    body();
    sqlite3_trace_v2(db_.raw(), 0, nullptr, nullptr);
    return statements;
  }

  // A shop of n products, every ninth inactive, each with a barcoded PCS unit
  // and every third with a BOX of 12 besides.
  static void generate_shop(db::Db& db, int n) {
    db.query(
          "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?1) "
          "INSERT INTO data_produk (id_kategori, kode_produk, nama_produk, stok_dasar, is_active) "
          "SELECT 1, printf('PRD-%06d', x), printf('Produk %d', (x * 7919) % ?1), x % 50, x % 9 != 0 FROM n")
        .bind_all(n)
        .run();
    db.exec(
        "INSERT INTO data_produk_satuan (id_produk, id_satuan, kode_produk, harga_beli, harga_jual, konversi) "
        "SELECT id_produk, 1, printf('899%09d', id_produk), 1000, 1500, 1 FROM data_produk");
    db.exec(
        "INSERT INTO data_produk_satuan (id_produk, id_satuan, kode_produk, harga_beli, harga_jual, konversi) "
        "SELECT id_produk, 2, NULL, 12000, 17000, 12 FROM data_produk WHERE id_produk % 3 = 0");
  }

  // The plan of each statement body ran, one text per statement.
  std::vector<std::string> plans(const std::function<void()>& body) {
    std::vector<std::string> out;
    std::vector<std::string> statements = traced(body);
    test::carry_planner_statistics(db_);
    for (const std::string& sql : statements) {
      std::string plan;
      auto q = db_.query_uncached("EXPLAIN QUERY PLAN " + sql);
      while (q.step()) plan += q.text(3) + "\n";
      out.push_back(plan);
    }
    return out;
  }
  static bool has(const std::string& plan, const std::string& part) { return plan.find(part) != std::string::npos; }

  std::vector<std::string> rows(const std::string& sql) { return dump_rows(db_, sql); }

  // Every row this subsystem writes, to prove that a refusal wrote nothing.
  std::vector<std::string> written() {
    std::vector<std::string> out;
    for (const char* table : {"data_produk", "data_produk_satuan", "audit_harga_beli", "audit_harga_jual", "stok_masuk",
                              "stok_keluar", "stok_batch_fifo", "audit_log"}) {
      for (auto& row : rows(std::string("SELECT * FROM ") + table)) out.push_back(std::string(table) + ":" + row);
    }
    return out;
  }

  // A sale line naming the product in a unit, in a live or voided sale.
  void add_sale_line_of(std::int64_t id_produk, std::int64_t id_satuan, bool voided = false) {
    std::string id = add_sale(std::nullopt);
    if (voided) db_.query("UPDATE penjualan SET status = 'void' WHERE id_penjualan = ?1").bind_all(id).run();
    db_.query(
           "INSERT INTO penjualan_detail (id_penjualan, id_produk, id_satuan, harga_jual, jumlah, subtotal) "
           "VALUES (?1, ?2, ?3, 1000, 1, 1000)")
        .bind_all(id, id_produk, id_satuan)
        .run();
  }
  void add_purchase_line_of(std::int64_t id_produk, std::int64_t id_satuan) {
    db_.query(
           "INSERT INTO pembelian_detail (id_pembelian, id_produk, konversi_copy, harga_copy, id_satuan, harga_beli, "
           "jumlah, subtotal) VALUES (?1, ?2, 1, 1000, ?3, 1000, 1, 1000)")
        .bind_all(add_purchase(1), id_produk, id_satuan)
        .run();
  }
  std::int64_t add_promo_rule_of(std::int64_t id_produk, std::int64_t id_satuan) {
    db_.query("INSERT INTO promos (kode, nama) VALUES (?1, 'Promo')").bind_all("PR" + std::to_string(++serial_)).run();
    db_.query("INSERT INTO promo_rules (promo_id, id_produk, id_satuan, beli_qty) VALUES (?1, ?2, ?3, 1)")
        .bind_all(db_.last_insert_id(), id_produk, id_satuan)
        .run();
    return db_.last_insert_id();
  }
  void add_promo_bonus_of(std::int64_t id_produk, std::int64_t id_satuan) {
    std::int64_t rule = add_promo_rule_of(999, 999);
    db_.query("INSERT INTO promo_bonuses (promo_rule_id, id_produk, id_satuan, bonus_qty) VALUES (?1, ?2, ?3, 1)")
        .bind_all(rule, id_produk, id_satuan)
        .run();
  }
};

}  // namespace orven::test
