/*
 * Checks what the purchase reads answer: the two detail shapes, the proposed invoice number,
 * supplier and product searches, units and stock, the paged list and its summary. Many rows are
 * inserted straight into the tables, so that a test can choose their times, statuses and gaps, and
 * later deletions show what a read falls back to. The final test does not look at results but at
 * the query plans SQLite picks for the list and search statements.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "db/pembelian.h"
#include "db/pembelian/purchase_fixture.h"
#include "db/pembelian/purchase_internal.h"
#include "db/transaksi.h"
#include "test_support/test_db.h"

namespace orven::db {
namespace {

using Rows = std::vector<std::string>;
using Names = std::vector<std::string>;

// The helpers keep rows in the order a read returns them, because order is part of what the tests
// check.
class PurchaseReads : public test::PurchaseTest {
 protected:
  // A purchase header alone, at a chosen time.
  std::int64_t add_header(const std::string& no_faktur, const std::string& created_at, std::int64_t total = 10'000,
                          const std::string& status = "selesai", std::int64_t bayar = 0,
                          std::optional<std::int64_t> supplier = std::nullopt) {
    // The item count is fixed at 2, so an expected item total is twice the number of purchases
    // counted. No detail lines are written.
    db_.query(
           "INSERT INTO pembelian (id_supplier, total_item, total_harga, no_faktur, bayar, status, created_at) "
           "VALUES (?1, 2, ?2, ?3, ?4, ?5, ?6)")
        .bind_all(supplier.value_or(supplier_), total, no_faktur, bayar, status, created_at)
        .run();
    return db_.last_insert_id();
  }
  // The prefix carries the local day without its hyphens: 2024-03-01 would give PBL/20240301/.
  std::string today_prefix() {
    std::string d = local_today_text();
    d.erase(std::remove(d.begin(), d.end(), '-'), d.end());
    return "PBL/" + d + "/";
  }
  Names product_names(std::string_view search) {
    Names out;
    auto rows = search_purchase_products(db_, search).value();
    for (const auto& r : rows) out.push_back(r.nama_produk);
    return out;
  }
  PembelianPage page(PembelianListRequest r) { return get_purchase_page(db_, r).value(); }
  // The limit of 100 is above the number of headers the list test adds, so paging cuts nothing
  // unless a test sets its own limit.
  static PembelianListRequest range(std::string from, std::string to) {
    PembelianListRequest r;
    r.limit = 100;
    r.date_start = std::move(from);
    r.date_end = std::move(to);
    r.sort_dir = "desc";
    return r;
  }
  static Names numbers(const PembelianPage& p) {
    Names out;
    for (const auto& r : p.data) out.push_back(r.no_faktur);
    return out;
  }
  // The plan SQLite chooses for a statement, its detail lines joined by "; ".
  std::string plan(const std::string& sql, const std::vector<std::string>& params) {
    // Statistics have to be in place before the statement is prepared, because SQLite chooses its
    // plan at that moment.
    test::carry_planner_statistics(db_);
    // EXPLAIN QUERY PLAN describes the statement without running it, and its column 3 holds the
    // readable detail. Parameters count from 1, the vector from 0.
    auto q = db_.query_uncached("EXPLAIN QUERY PLAN " + sql);
    for (std::size_t i = 0; i < params.size(); ++i) q.bind(static_cast<int>(i + 1), params[i]);
    std::string out;
    while (q.step()) out += q.text(3) + "; ";
    return out;
  }
};

TEST_F(PurchaseReads, TheTwoDetailShapesCarryTheStoredLines) {
  std::int64_t p = test::add_product(db_, "P-1", "Gula", 0, {{1, 1, 1'000}, {2, 12, 12'000}});
  auto r = request("F-1", {item(p, 2, 1, 12'000), item(p, 1, 3, 1'000)}, 500, 1'000);
  // This id is sent with the request but reads back as null below, so the detail does not return
  // it.
  r.items[0].id_produk_satuan = 9;
  r.items[0].harga_jual = 15'000;
  r.jatuh_tempo = "2030-02-01";
  std::int64_t id = post(r);
  Json full = to_json(get_purchase_detail(db_, id).value());
  // The creation time differs from run to run, so a fixed text replaces it before the comparison.
  full["created_at"] = "t";
  // The JSON is compared as text, so key order and number form count: the conversion must read
  // 12.0, not 12. The total is 12,000 + 3 × 1,000 = 15,000, before the discount of 500.
  EXPECT_EQ(
      full.dump(),
      fmt::format(R"({{"id_pembelian":{},"id_supplier":{},"nama_supplier":"PT Sumber Rejeki","no_faktur":"F-1",)"
                  R"("total_item":2,"total_harga":15000,"diskon":500,"bayar":1000,"status":"selesai",)"
                  R"("void_reason":null,"created_at":"t","detail":[)"
                  R"({{"id_produk":{},"nama_produk":"Gula","id_satuan":2,"nama_satuan":"SATUAN-2","konversi":12.0,)"
                  R"("qty":1,"harga_beli":12000,"harga_jual":15000,"subtotal":12000,"id_produk_satuan":null}},)"
                  R"({{"id_produk":{},"nama_produk":"Gula","id_satuan":1,"nama_satuan":"PCS","konversi":1.0,)"
                  R"("qty":3,"harga_beli":1000,"harga_jual":0,"subtotal":3000,"id_produk_satuan":null}}],)"
                  R"("jatuh_tempo":"2030-02-01"}})",
                  id, supplier_, p, p));
  Json lines = Json::array();
  auto stored = get_purchase_lines(db_, id).value();
  for (const auto& row : stored) lines.push_back(to_json(row));
  ASSERT_EQ(lines.size(), 2u);
  // The row id is generated, so it is taken out before the text comparison.
  lines[0].erase("id_pembelian_detail");
  // This shape calls the quantity jumlah where the other calls it qty, and it carries no unit id.
  EXPECT_EQ(lines[0].dump(), fmt::format(R"({{"id_produk":{},"nama_produk":"Gula","nama_satuan":"SATUAN-2",)"
                                         R"("konversi":12.0,"harga_beli":12000,"harga_jual":15000,"jumlah":1,)"
                                         R"("subtotal":12000}})",
                                         p));

  // Empty copies: the form shape stays empty, the line shape falls back.
  db_.query("UPDATE pembelian_detail SET nama_produk_copy = '', nama_satuan_copy = NULL").run();
  EXPECT_EQ(get_purchase_detail(db_, id)->detail[0].nama_produk, "");
  EXPECT_EQ(get_purchase_lines(db_, id)->at(0).nama_satuan, "SATUAN-2");
  // With the product and unit rows gone as well, nothing is left to fall back to but fixed texts.
  // The lines themselves must still be returned.
  db_.query("DELETE FROM data_produk").run();
  db_.query("DELETE FROM data_satuan WHERE id_satuan = 2").run();
  EXPECT_EQ(get_purchase_lines(db_, id)->at(0).nama_produk, "Produk Dihapus");
  EXPECT_EQ(get_purchase_lines(db_, id)->at(0).nama_satuan, "-");

  // The purchase must stay readable without its supplier. Here the name is empty, while the list
  // shows a placeholder for the same gap.
  db_.query("DELETE FROM supplier").run();
  db_.query("UPDATE pembelian SET status = 'void', void_reason = 'salah'").run();
  auto voided = get_purchase_detail(db_, id).value();
  EXPECT_EQ(voided.nama_supplier, "");
  EXPECT_EQ(voided.status, "void");
  EXPECT_EQ(voided.void_reason, "salah");
  EXPECT_EQ(get_purchase_detail(db_, 999).error(), "Pembelian #999 tidak ditemukan");
  // An unknown purchase is an error for the detail but an empty list for the lines.
  EXPECT_TRUE(get_purchase_lines(db_, 999)->empty());
}

// Each case stores a set of numbers and expects the next one, padded to at least four digits.
TEST_F(PurchaseReads, TheNumberProposalFollowsTheDaysLargestRunningNumber) {
  std::string prefix = today_prefix();
  std::string lower = prefix;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return std::tolower(c); });
  // Numbers compare by value, so 10000 follows 9999. Only leading digits count: 12B reads as 12
  // and gives 0013, ABC gives 0001. A sign or blank after the prefix is ignored, as are other
  // days. A value too large for 64 bits is ignored, and so is the largest 64-bit value, which has
  // no successor; with 0007 beside them the answer is 0008. One below that maximum still proposes
  // the maximum.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, "0001"},
      {{prefix + "0009"}, "0010"},
      {{prefix + "9999"}, "10000"},
      {{prefix + "10000"}, "10001"},
      {{lower + "0041"}, "0042"},
      {{"PBL/19991231/0500", prefix + "0003"}, "0004"},
      {{prefix + "ABC"}, "0001"},
      {{prefix + "12B", prefix + "0002"}, "0013"},
      {{prefix + "-50", prefix + "+70", prefix + " 80", prefix + "0005"}, "0006"},
      {{prefix + "99999999999999999999", prefix + "9223372036854775807", prefix + "0007"}, "0008"},
      {{prefix + "9223372036854775806"}, "9223372036854775807"},
  };
  for (const auto& [stored, next] : cases) {
    db_.query("DELETE FROM pembelian").run();
    // The headers are voided to show that their numbers still count; a voided purchase keeps its
    // number, so proposing it again would clash.
    for (const auto& no : stored) add_header(no, "2024-01-01 10:00:00", 1, "void");
    EXPECT_EQ(next_purchase_number(db_).value(), prefix + next) << (stored.empty() ? "(none)" : stored.front());
  }
}

TEST_F(PurchaseReads, SuppliersAreFoundByNameOrTelephone) {
  add_supplier("", "");
  // Three suppliers now lack a name, and two of them come back for the blank search below.
  db_.query("INSERT INTO supplier (nama, telepon) VALUES (NULL, NULL), (NULL, '0899')").run();
  add_supplier("CV Abadi", "0812777");
  add_supplier("abadi jaya");
  auto names = [&](std::string_view s) {
    Names out;
    auto rows = search_suppliers(db_, s).value();
    for (const auto& r : rows) out.push_back(r.nama + "/" + r.telepon.value_or("-"));
    return out;
  };
  // Sorting puts capitals before small letters, so 'abadi jaya' comes last, although the match
  // itself ignores case.
  EXPECT_EQ(names("  "), (Names{"/0899", "/-", "CV Abadi/0812777", "PT Sumber Rejeki/0812345", "abadi jaya/-"}));
  EXPECT_EQ(names("ABADI"), (Names{"CV Abadi/0812777", "abadi jaya/-"}));
  // The telephone matches on any part of it, here its end.
  EXPECT_EQ(names("2777"), (Names{"CV Abadi/0812777"}));
  for (int i = 0; i < 40; ++i) add_supplier(fmt::format("S{:02}", i));
  // More than 40 suppliers are stored, and a search returns at most 30.
  EXPECT_EQ(names("").size(), 30u);
}

// A search of digits alone matches the start of product or unit codes; other text is looked for
// inside names.
TEST_F(PurchaseReads, ProductsAreFoundByCodesForDigitsAndByNameOtherwise) {
  // Without a unit code the unit keeps the one the product helper gave it.
  auto add = [&](const std::string& kode, const std::string& nama, std::optional<std::string> unit_code = {},
                 bool active = true) {
    std::int64_t id = test::add_product(db_, kode, nama, 0, {{1, 1, 0}});
    if (unit_code) {
      db_.query("UPDATE data_produk_satuan SET kode_produk = ?1 WHERE id_produk = ?2").bind_all(*unit_code, id).run();
    }
    if (!active) db_.query("UPDATE data_produk SET is_active = 0 WHERE id_produk = ?1").bind_all(id).run();
    return id;
  };
  add("8991", "susu", std::string("8990001"));
  add("PRD-1", "Zebra 89 biskuit", std::string("89555"));
  add("8992", "apel", std::nullopt, false);
  add("1234", "Kopi 8a");
  add("5", "Teh_hijau");
  // The product 'susu' matches by its own code and by its unit's code but is listed once. 'Zebra
  // 89 biskuit' is found by its unit code 89555, and the inactive 'apel' is left out despite its
  // code 8992.
  EXPECT_EQ(product_names(" 89 "), (Names{"Zebra 89 biskuit", "susu"}));
  EXPECT_EQ(product_names("8a"), (Names{"Kopi 8a"}));
  // The blank inside makes this a name search, and no name contains it.
  EXPECT_EQ(product_names("8 9"), Names{});
  // A blank search finds no products, whereas the supplier search answers a blank with its list.
  EXPECT_EQ(product_names("  "), Names{});
  // The percent sign works as a LIKE wildcard here, so it matches each active product, with or
  // without that sign in its name.
  EXPECT_EQ(product_names("%"), (Names{"Kopi 8a", "Teh_hijau", "Zebra 89 biskuit", "susu"}));
  // The underscore stands for one character: the match is the 'hij' in the name, which does not
  // contain 'h_j' itself.
  EXPECT_EQ(product_names("h_j"), (Names{"Teh_hijau"}));
  // 555 ends the code 89555, but codes match from their start.
  EXPECT_EQ(product_names("555"), Names{});
  auto row = search_purchase_products(db_, "89555").value();
  ASSERT_EQ(row.size(), 1u);
  EXPECT_EQ(row[0].kode_produk, "PRD-1");  // the product's own code, not the unit's
  // Names run against the codes: 7700 is 'Barang 39' and 7739 is 'Barang 00'. Getting names 00 to
  // 29 shows that the 30 rows are cut after sorting by name, not by code.
  for (int i = 0; i < 40; ++i) add(fmt::format("77{:02}", i), fmt::format("Barang {:02}", 39 - i));
  Names cut = product_names("77");
  ASSERT_EQ(cut.size(), 30u);
  EXPECT_EQ(cut.front(), "Barang 00");
  EXPECT_EQ(cut.back(), "Barang 29");
}

TEST_F(PurchaseReads, UnitsComeSmallestFirstAndStockOfAnUnknownProductFails) {
  // The pack of 12 is added before the single piece, so insertion order would not give the
  // expected result.
  std::int64_t p = test::add_product(db_, "P-1", "Gula", 7, {{5, 12, 12'000, 15'000}, {1, 1, 1'000, 1'500}});
  db_.exec("PRAGMA foreign_keys = OFF");  // a unit row whose unit is gone
  db_.query("DELETE FROM data_satuan WHERE id_satuan = 5").run();
  db_.exec("PRAGMA foreign_keys = ON");
  Json units = Json::array();
  auto rows = get_purchase_units(db_, p).value();
  for (const auto& u : rows) {
    Json j = to_json(u);
    j.erase("id_produk_satuan");
    units.push_back(j);
  }
  // The unit whose name is gone stays in the list with an empty name, so its prices and conversion
  // can still be read.
  EXPECT_EQ(units.dump(), R"([{"id_satuan":1,"nama_satuan":"PCS","konversi":1.0,"harga_beli":1000,"harga_jual":1500},)"
                          R"({"id_satuan":5,"nama_satuan":"","konversi":12.0,"harga_beli":12000,"harga_jual":15000}])");
  EXPECT_TRUE(get_purchase_units(db_, 999)->empty());
  EXPECT_EQ(to_json(get_product_stock(db_, p).value()).dump(), fmt::format(R"({{"id_produk":{},"stok_dasar":7}})", p));
  // An unknown product has an empty list of units, but asking for its stock is an error.
  EXPECT_EQ(get_product_stock(db_, 999).error(), "Query returned no rows");
}

TEST_F(PurchaseReads, TheListFiltersByDayRangeSearchAndStatus) {
  std::int64_t gone = add_supplier("Toko Lama");
  // The times sit on the edges of the day: 00:00:00 and 23:59:59 belong to 1 March, and the next
  // midnight does not.
  add_header("F-A", "2024-03-01 00:00:00", 10'000);
  add_header("F-B", "2024-03-01 23:59:59", 10'000, "selesai", 12'000);
  add_header("F-C", "2024-03-02 00:00:00", 10'001);
  add_header("F-V", "2024-03-01 12:00:00", 50'000, "void");
  add_header("X-9", "2024-03-01 13:00:00", 7'000, "selesai", 0, gone);
  db_.query("DELETE FROM supplier WHERE id_supplier = ?1").bind_all(gone).run();

  auto day = page(range("2024-03-01", " 2024-03-01 "));
  EXPECT_EQ(numbers(day), (Names{"F-B", "X-9", "F-V", "F-A"}));
  EXPECT_EQ(day.total, 4);
  EXPECT_EQ(day.filtered, 4);
  // The voided purchase is listed and counted in the total of 4, but its 50,000 stays out of the
  // sum: 10,000 + 10,000 + 7,000. The items are 3 × 2 for the same reason.
  EXPECT_EQ(day.grand_total, 27'000);
  EXPECT_EQ(day.grand_item, 6);
  // 10,000 less the 12,000 paid: an overpaid purchase shows a negative remainder, not zero.
  EXPECT_EQ(day.data[0].sisa, -2'000);
  EXPECT_EQ(day.data[1].nama_supplier, "Supplier Dihapus");

  auto asc = range("2024-03-01", "2024-03-02");
  asc.sort_dir = "AsC";
  EXPECT_EQ(numbers(page(asc)), (Names{"F-A", "F-V", "X-9", "F-B", "F-C"}));
  // Only asc, in any case, sorts oldest first; empty, DESC and unknown values all give the newest
  // first.
  for (const char* dir : {"", "DESC", "up"}) {
    auto r = range("2024-03-01", "2024-03-02");
    r.sort_dir = dir;
    EXPECT_EQ(numbers(page(r)).front(), "F-C") << dir;
  }
  EXPECT_EQ(page(range("2024-03-02", "2024-03-01")).total, 0);
  // The two empty bounds differ: an empty end date matches nothing, while an empty start date
  // leaves the range open downwards.
  EXPECT_EQ(page(range("2024-03-01", "")).total, 0);
  EXPECT_EQ(page(range("", "2024-03-01")).total, 4);

  // The status is matched exactly as written, so VOID is no known status and filters nothing, like
  // a null or 'semua'.
  const std::pair<std::optional<std::string>, Names> statuses[] = {{"selesai", {"F-B", "X-9", "F-A"}},
                                                                   {"void", {"F-V"}},
                                                                   {std::nullopt, {"F-B", "X-9", "F-V", "F-A"}},
                                                                   {"semua", {"F-B", "X-9", "F-V", "F-A"}},
                                                                   {"VOID", {"F-B", "X-9", "F-V", "F-A"}}};
  for (const auto& [status, expected] : statuses) {
    auto r = range("2024-03-01", "2024-03-01");
    r.status = status;
    auto p = page(r);
    EXPECT_EQ(numbers(p), expected) << status.value_or("null");
    if (status == "void") {
      // Voided purchases add nothing to either sum, so a list of them alone sums to zero.
      EXPECT_EQ(p.grand_total + p.grand_item, 0);
    }
  }
  auto searched = range("2024-03-01", "2024-03-02");
  searched.search = " sumber ";
  EXPECT_EQ(page(searched).total, 4);  // by the supplier's name; the one whose supplier is gone is not
  searched.search = "x-9";
  EXPECT_EQ(numbers(page(searched)), Names{"X-9"});

  auto paged = range("2024-03-01", "2024-03-02");
  paged.limit = 2;
  // Page 0 reads as the first page.
  paged.page = 0;
  EXPECT_EQ(numbers(page(paged)), (Names{"F-C", "F-B"}));
  paged.page = 3;
  // Five rows at two a page leave one for the third.
  EXPECT_EQ(numbers(page(paged)), (Names{"F-A"}));
  paged.limit = 0;
  EXPECT_TRUE(page(paged).data.empty());
  paged.limit = -1;
  EXPECT_EQ(page(paged).data.size(), 5u);  // no limit, and an offset below zero reads as none
  paged.limit = 1'000'000;
  // The offset for this page would be far beyond 64 bits. The page must come back empty with the
  // total still correct.
  paged.page = std::numeric_limits<std::int64_t>::max();
  auto past = page(paged);
  EXPECT_TRUE(past.data.empty());
  EXPECT_EQ(past.total, 5);

  auto summary = get_purchase_summary(db_, "2024-03-01", "2024-03-02").value();
  // Without the voided purchase the sum is 10,000 + 10,000 + 10,001 + 7,000 = 37,001. Divided by 4
  // that is 9,250.25, given as 9,250.
  EXPECT_EQ(to_json(summary).dump(),
            R"({"total_transaksi":4,"total_pengeluaran":37001,"total_item":8,"rata_rata":9250})");
  // A period without purchases gives an average of 0 instead of a division by zero.
  EXPECT_EQ(to_json(get_purchase_summary(db_, "2025-01-01", "2025-01-01").value()).dump(),
            R"({"total_transaksi":0,"total_pengeluaran":0,"total_item":0,"rata_rata":0})");
}

TEST_F(PurchaseReads, StatementsWalkTheirIndexes) {
  // The statement's text depends on the status filter and on searching, so each of the four
  // combinations is planned separately.
  for (const std::optional<std::string>& status : {std::optional<std::string>(), std::optional<std::string>("void")}) {
    for (bool searching : {false, true}) {
      // The last argument is the next free parameter number: the two dates take 1 and 2, and a
      // search pattern takes 3.
      std::string sql =
          purchase::list_page_statement(purchase::list_filter(searching, status), false, searching ? 4 : 3);
      std::vector<std::string> params = {"2024-01-01 00:00:00", "2024-01-31 23:59:59"};
      if (searching) params.push_back("%x%");
      std::string p = plan(sql, params);
      EXPECT_NE(p.find("idx_pembelian_created"), std::string::npos) << p;
      // SQLite names a temporary B-tree when it has to sort rows itself. Its absence shows that
      // the order comes from the index, so a page need not sort the whole range.
      EXPECT_EQ(p.find("TEMP B-TREE"), std::string::npos) << p;
      // The payments of each listed purchase are found by their reference, not scanned.
      EXPECT_NE(p.find("USING INDEX idx_pembayaran_kredit_ref (jenis=? AND id_ref=? AND status=?)"), std::string::npos)
          << p;
    }
  }
  // A pattern with a fixed start, such as 89%, can be looked up as a range of a code index. The
  // name pattern begins with a wildcard and cannot, but walking a name index still delivers the
  // rows already sorted.
  std::string code = plan(std::string(purchase::kSearchProductCode), {"89%"});
  EXPECT_NE(code.find("idx_produk_kode_nc"), std::string::npos) << code;
  std::string unit = plan(std::string(purchase::kSearchUnitCode), {"89%"});
  EXPECT_NE(unit.find("idx_ps_kode_nc"), std::string::npos) << unit;
  std::string name = plan(std::string(purchase::kSearchProductName), {"%gula%"});
  // The name index, or the one of active products by name.
  EXPECT_TRUE(name.find("idx_produk_nama") != std::string::npos ||
              name.find("idx_produk_aktif_nama") != std::string::npos)
      << name;
  EXPECT_EQ(name.find("TEMP B-TREE"), std::string::npos) << name;
}

}  // namespace
}  // namespace orven::db
