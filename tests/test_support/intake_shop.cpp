/*
 * Builds a shop by sending calls through the program's bridge, and judges a file of rows on the
 * restore and import roads. The argument builders make JSON that seed_intake_shop sends in a fixed
 * order, with the answers checked by intake_answered and some of the ids they give used in later
 * calls. The product, supplier and member are referred to as id 1, so the seed needs a program
 * where none has been made yet.
 */
#include "test_support/intake_shop.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <ctime>

#include "db/intake.h"
#include "db/online_import.h"
#include "db/store/front_door.h"
#include "db/store/own_files.h"
#include "db/stored_rules.h"
#include "test_support/own_path.h"
#include "test_support/sale_args.h"

namespace orven::test {

namespace fs = std::filesystem;

std::optional<std::string> declared_form_text(std::string_view table, std::string_view column) {
  const db::StoredDomain* domain = db::stored_domain(table, column);
  if (domain == nullptr) return std::nullopt;
  switch (domain->form) {
    case db::StoredForm::Set:
      return std::string(domain->values.front());
    case db::StoredForm::Time:
      return "2026-12-17 10:00:00";
    case db::StoredForm::Date:
      return "2026-12-17";
    default:
      return std::nullopt;
  }
}

Json intake_product_data(std::int64_t id_kategori, std::int64_t id_dus, const std::string& kode,
                         const std::string& nama) {
  Json data = Json::parse(R"({"nama_produk":"Kopi","merk":"Kapal","is_active":true,
      "satuan":[{"id":null,"id_satuan":1,"kode_produk":null,"harga_beli":1000,"harga_jual":1500,"konversi":1,
                 "diskon":0},
                {"id_satuan":null,"harga_beli":11000,"harga_jual":16000,"konversi":12}],
      "stok_awal":10,"stok_awal_id_satuan":1})");
  data["kode_produk"] = kode;
  data["nama_produk"] = nama;
  data["id_kategori"] = id_kategori;
  // Index 1 is the DUS entry, whose id_satuan the template leaves null because the unit's id is
  // known only at run time.
  data["satuan"][1]["id_satuan"] = id_dus;
  return data;
}

Json intake_answered(const Answer& a, const std::string& what) {
  // EXPECT_EQ records a failure without stopping, so the body is returned for any status and the
  // caller goes on with it.
  EXPECT_EQ(a.status, 200) << what << ": " << a.body;
  return a.body;
}

std::string intake_year_end() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900, so 126 gives 2026-12-31.
  return fmt::format("{}-12-31", local.tm_year + 1900);
}

Json intake_credit_sale_args(std::int64_t actor_id) {
  Json credit = cash_sale_args(actor_id, kIntakeKopi, 1500, 2);
  credit["data"]["id_member"] = 1;
  credit["data"]["kredit"] = true;
  credit["data"]["jatuh_tempo"] = intake_year_end();
  credit["data"]["bayar"] = 1000;
  credit["data"]["diterima"] = 1000;
  return credit;
}

Json intake_point_setting_data() {
  return {{"is_active", 1},         {"nominal_per_point", 1000}, {"allow_diskon", 1},
          {"nilai_per_point", 100}, {"min_redeem_diskon", 10},   {"allow_hadiah", 1},
          {"min_redeem_hadiah", 1}, {"expired_hari", 365},       {"point_saat_diskon", 1}};
}

Json intake_purchase_args() {
  Json item{{"id_produk", kIntakeKopi},   {"nama_produk", "Kopi"}, {"id_satuan", 1},
            {"nama_satuan", "PCS"},       {"konversi", 1},         {"qty", 10},
            {"harga_beli", 1000},         {"harga_jual", 1500},    {"subtotal", 10000},
            {"id_produk_satuan", nullptr}};
  return {{"idSupplier", 1},
          {"noFaktur", "F-1"},
          {"diskon", 0},
          {"bayar", 0},
          {"items", Json::array({item})},
          {"jatuhTempo", intake_year_end()}};
}

// The window sees only counted rows and takes from each row's limit (0 when NULL) the amounts of
// the earlier rows of its group, by rowid. With a limit of 5 and rows of 2 and 1, the rows get 5
// and 3, and LIMIT 1 answers the 5. TOTAL gives 0.0 for the first row's empty frame, where SUM
// would give NULL and lose the limit.
std::optional<std::pair<std::int64_t, double>> first_counted_within(db::Db& db, const db::StoredWithin& within) {
  // The texts and the names are the writers' own.
  db::Query row = db.query_uncached(fmt::format(
      "SELECT w.r, w.lim - w.before FROM (SELECT c.rowid AS r, COALESCE(({0}), 0) AS lim,\n"
      "  TOTAL({1}) OVER (PARTITION BY {2} ORDER BY c.rowid ROWS BETWEEN UNBOUNDED PRECEDING AND 1 PRECEDING)"
      " AS before\n"
      "  FROM main.\"{3}\" c {4} WHERE {5}) w ORDER BY w.r LIMIT 1",
      db::stored_link_sql(within.limit, "main"), db::stored_link_sql(within.amount, "main"),
      db::stored_link_sql(within.group, "main"), within.table, db::stored_link_sql(within.joins, "main"),
      within.counted.empty() ? "1" : db::stored_link_sql(within.counted, "main")));
  if (!row.step()) return std::nullopt;
  return std::pair{row.int64(0), row.real(1)};
}

std::int64_t seed_intake_shop(const Program& program, const std::string& admin, std::int64_t id) {
  auto call = [&](const std::string& name, Json args) {
    args["actorId"] = id;
    return intake_answered(program.call(name, args.dump(), admin), name);
  };
  // Sends the arguments as they are: the return names its actor inside data, and the credit sale's
  // arguments were built with the actor's id.
  auto post = [&](const std::string& name, const Json& args) {
    return intake_answered(program.call(name, args.dump(), admin), name);
  };
  call("db_create_kategori", {{"data", {{"nama_kategori", "Minuman"}}}});
  std::int64_t dus = call("db_create_satuan", {{"data", {{"nama_satuan", "DUS"}}}}).get<std::int64_t>();
  // Later arguments name the product by this constant, so another id here would spoil the sales
  // and the purchase.
  EXPECT_EQ(call("db_create_produk", {{"data", intake_product_data(1, dus, "KOPI-1", "Kopi")}}), kIntakeKopi);
  call("db_create_supplier", {{"data", {{"nama", "Sumber Jaya"}}}});
  call("db_create_member", {{"data", {{"nama", "Ani"}}}});
  intake_answered(post_sale(program, admin, kIntakeKopi, 1500, 1), "the seed's sale");
  Json pembelian = call("db_insert_pembelian", intake_purchase_args());
  // dump() turns the purchase's answer into text for idRef; paying 1,000 leaves 9,000 of the
  // 10,000 owed.
  call("db_bayar_tagihan", {{"jenis", "hutang"}, {"idRef", pembelian.dump()}, {"jumlah", 1000}});
  std::string three = intake_answered(post_sale(program, admin, kIntakeKopi, 1500, 3), "a sale of 3")["id_penjualan"];
  for (int n = 0; n < 2; ++n) {
    post("db_create_retur",
         {{"data",
           {{"id_penjualan", three},
            {"actor_id", id},
            {"alasan", "Rusak"},
            {"items", Json::array({{{"id_produk", kIntakeKopi}, {"id_satuan", 1}, {"jumlah", 1}}})}}}});
  }
  std::string kredit = post("db_checkout", intake_credit_sale_args(id))["id_penjualan"];
  // 3,000 less the 1,000 down and this 500 leaves 1,500 owed, so the bill is still open.
  call("db_bayar_tagihan", {{"jenis", "piutang"}, {"idRef", kredit}, {"jumlah", 500}});
  return dus;
}

IntakeRoadVerdicts::IntakeRoadVerdicts(const fs::path& dir) : tmp_(dir / "tmp") { fs::create_directories(tmp_); }

std::pair<Status, Status> IntakeRoadVerdicts::verdicts(const fs::path& file) {
  // The lambda closes this connection before the door copies the same file.
  Status restore = [&] {
    db::Db restored = db::Db::open(own_path(file));
    return db::check_intake(restored, "main", db::IntakeRoad::Restore);
  }();
  db::OwnFiles own(app_.app());
  Result<db::ForeignCopy> copy = db::copy_legacy_source(db::Road::LegacyImport, own, file, own_path(tmp_));
  // A refusal at the door counts as the import's verdict, as there is then nothing to attach.
  if (!copy) return {restore, copy.failure()};
  // Declared after the copy, so the shop that has it attached is destroyed first.
  db::Db shop = db::Db::open_memory();
  db::attach_foreign_copy(shop, *copy, "legacy");
  return {restore, db::check_intake(shop, "legacy", db::IntakeRoad::Import)};
}

}  // namespace orven::test
