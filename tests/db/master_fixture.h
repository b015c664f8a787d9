/*
 * Gives a test an open database with three known users and short helpers that write supporting
 * rows with plain SQL, past the module's own checks. The data folder is set up first, the database
 * is opened from it, and the users are then added or come with a prepared copy. The inserting
 * helpers build on each other, so a sale line brings its own sale and a bonus its own rule, and
 * they share one counter for their codes. The readers fetch audit rows, counts and single texts
 * back for the assertions.
 */
#pragma once
// A migrated pos.db with an active Admin (1), an active Kasir (2) and a
// deactivated Admin (3), and a reader of the audit rows written into it.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/store/database.h"
#include "test_support/app_fixture.h"
#include "test_support/prepared_data_folder.h"

namespace orven::test {

inline constexpr std::int64_t kAdmin = 1;
inline constexpr std::int64_t kKasir = 2;
inline constexpr std::int64_t kInactiveAdmin = 3;

// The defaulted comparison lets a test match whole rows at once. The id of the audit_log row is
// not carried; it only decides the order in audit_rows.
struct AuditRow {
  std::int64_t user_id = 0;
  std::string aksi;
  std::string tabel;
  std::string ref_id;
  std::string detail;
  bool operator==(const AuditRow&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// AuditRow; a failed comparison then prints the fields.
inline void PrintTo(const AuditRow& r, std::ostream* os) {
  *os << "{" << r.user_id << ", " << r.aksi << ", " << r.tabel << ", " << r.ref_id << ", " << r.detail << "}";
}

class MasterTest : public ::testing::Test {
 protected:
  MasterTest() : db_(fixture_.open()) { add_users(fixture_); }
  // Starts from a copy of a folder that add_users (and more) wrote once.
  explicit MasterTest(const PreparedDataFolder& prepared) : fixture_(prepared), db_(fixture_.open()) {}

  // The second argument is the role and the third the active flag, so user 3 has role 1 like the
  // Admin but is switched off.
  static void add_users(const AppFixture& fixture) {
    fixture.add_user(kAdmin, 1, true);
    fixture.add_user(kKasir, 2, true);
    fixture.add_user(kInactiveAdmin, 1, false);
  }

  std::vector<AuditRow> audit_rows() {
    std::vector<AuditRow> out;
    auto q = db_.query("SELECT user_id, aksi, tabel, ref_id, detail FROM audit_log ORDER BY id");
    while (q.step()) out.push_back({q.int64(0), q.text(1), q.text(2), q.text(3), q.text(4)});
    return out;
  }

  std::int64_t count(const std::string& sql) { return db_.query(sql).single_int64(); }

  // An empty result has two causes that look alike to the caller: no row has this id, or the
  // column is NULL.
  std::optional<std::string> text(const std::string& sql, std::int64_t id) {
    auto q = db_.query(sql);
    q.bind_all(id);
    if (!q.step()) return std::nullopt;
    return q.opt_text(0);
  }

  // Rows of other subsystems that keep a master record in use.
  std::int64_t add_product(std::optional<std::int64_t> id_kategori, bool active = true) {
    db_.query(
           "INSERT INTO data_produk (id_kategori, kode_produk, nama_produk, is_active) VALUES (?1, ?2, 'Produk', ?3)")
        .bind_all(id_kategori, "P" + std::to_string(++serial_), std::int64_t{active ? 1 : 0})
        .run();
    return db_.last_insert_id();
  }
  void add_product_unit(std::int64_t id_satuan) {
    std::int64_t product = add_product(std::nullopt);
    db_.query("INSERT INTO data_produk_satuan (id_produk, id_satuan) VALUES (?1, ?2)")
        .bind_all(product, id_satuan)
        .run();
  }
  std::string add_sale(std::optional<std::int64_t> id_member) {
    std::string id = "TRX" + std::to_string(++serial_);
    db_.query("INSERT INTO penjualan (id_penjualan, id_member, total_item, total_harga) VALUES (?1, ?2, 1, 1000)")
        .bind_all(id, id_member)
        .run();
    return id;
  }
  void add_sale_line(std::int64_t id_satuan) {
    // The line names product 1 without creating it, as the purchase line and promo helpers do;
    // only the unit passed in is the caller's.
    db_.query(
           "INSERT INTO penjualan_detail (id_penjualan, id_produk, id_satuan, harga_jual, jumlah, subtotal) "
           "VALUES (?1, 1, ?2, 1000, 1, 1000)")
        .bind_all(add_sale(std::nullopt), id_satuan)
        .run();
  }
  std::int64_t add_purchase(std::int64_t id_supplier) {
    db_.query("INSERT INTO pembelian (id_supplier, total_item, total_harga, no_faktur) VALUES (?1, 1, 1000, ?2)")
        .bind_all(id_supplier, "F" + std::to_string(++serial_))
        .run();
    return db_.last_insert_id();
  }
  void add_purchase_line(std::int64_t id_satuan) {
    db_.query(
           "INSERT INTO pembelian_detail (id_pembelian, id_produk, konversi_copy, harga_copy, id_satuan, harga_beli, "
           "jumlah, subtotal) VALUES (?1, 1, 1, 1000, ?2, 1000, 1, 1000)")
        .bind_all(add_purchase(1), id_satuan)
        .run();
  }
  std::int64_t add_promo_rule(std::int64_t id_satuan) {
    db_.query("INSERT INTO promos (kode, nama) VALUES (?1, 'Promo')").bind_all("PR" + std::to_string(++serial_)).run();
    // The id bound here is the promo's, read before this insert runs; the same call after it
    // returns the id of the rule.
    db_.query("INSERT INTO promo_rules (promo_id, id_produk, id_satuan, beli_qty) VALUES (?1, 1, ?2, 1)")
        .bind_all(db_.last_insert_id(), id_satuan)
        .run();
    return db_.last_insert_id();
  }
  void add_promo_bonus(std::int64_t id_satuan) {
    // The rule gets a unit of its own that nobody uses, so the unit under test is held by the
    // bonus alone.
    std::int64_t rule = add_promo_rule(kNoUnit);
    db_.query("INSERT INTO promo_bonuses (promo_rule_id, id_produk, id_satuan, bonus_qty) VALUES (?1, 1, ?2, 1)")
        .bind_all(rule, id_satuan)
        .run();
  }
  void add_point_log(std::int64_t id_member) {
    db_.query("INSERT INTO point_log (id_member, tipe, jumlah_point) VALUES (?1, 'kredit', 10)")
        .bind_all(id_member)
        .run();
  }

  static constexpr std::int64_t kNoUnit = 999;  // a unit id no test creates

  // db_ is opened from fixture_ in the constructors, and members are initialised in declaration
  // order, so fixture_ has to stay first.
  AppFixture fixture_;
  db::Db db_;
  // One counter serves all code prefixes: a product followed by a sale gives P1 and TRX2.
  int serial_ = 0;
};

}  // namespace orven::test
