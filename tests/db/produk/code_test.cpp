/*
 * Tests the rules for product codes: how the next automatic code is chosen, who already holds a
 * code, which characters and lengths are allowed, and how a unique-constraint error becomes a
 * message for the user. Product codes and unit barcodes share one namespace, so the generator and
 * the owner lookup consult both tables. The helpers insert rows directly, past the checks of the
 * create command, which allows codes that the format check would refuse.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "db/store/planner_statistics.h"
#include "db/produk.h"
#include "db/produk/produk_fixture.h"

namespace orven::db {
namespace {

using test::kBox;
using test::kPcs;

class ProdukCode : public test::ProdukTest {
 protected:
  // The code is bound to both columns, so a product's name equals its code. That is why the owner
  // lookups below, which answer with a name, expect a code.
  void codes(std::initializer_list<const char*> kode) {
    for (const char* k : kode) {
      db_.query("INSERT INTO data_produk (kode_produk, nama_produk) VALUES (?1, ?1)").bind_all(k).run();
    }
  }
  void barcode(std::int64_t id_produk, const char* kode) {
    db_.query("INSERT INTO data_produk_satuan (id_produk, id_satuan, kode_produk) VALUES (?1, 1, ?2)")
        .bind_all(id_produk, kode)
        .run();
  }
  // On failure this records the error and returns an empty string, so the caller's comparison
  // fails as well.
  std::string next() {
    auto r = generate_product_code(db_);
    EXPECT_TRUE(r) << (r ? "" : r.error());
    return r ? *r : "";
  }
};

TEST_F(ProdukCode, TheGeneratorTakesOneMoreThanTheLargestNumberedCode) {
  EXPECT_EQ(next(), "PRD-000001");
  // Suffixes are compared as numbers and need no padding: 7 and 12 give 13.
  codes({"PRD-000007", "PRD-12"});
  EXPECT_EQ(next(), "PRD-000013");
  // Not numbered: letters, nothing, or more after the digits; the prefix matches in any case.
  codes({"PRD-00A1", "PRD-", "PRD-12-B", "XPRD-99", "prd-000050"});
  EXPECT_EQ(next(), "PRD-000051");
  // Six digits are a minimum width. A seven-digit number is neither cut nor ignored.
  codes({"PRD-1234567"});
  EXPECT_EQ(next(), "PRD-1234568");
}

TEST_F(ProdukCode, TheGeneratorSkipsCodesHeldAsBarcodes) {
  codes({"PRD-000013"});
  // 13 + 1 = 14 is already a barcode, in lower case, so the generator moves on to 15.
  barcode(1, "prd-000014");
  EXPECT_EQ(next(), "PRD-000015");
}

TEST_F(ProdukCode, SuffixesThatDoNotFitOrWouldWrapAreIgnored) {
  // The second suffix is 2^64, one more than an unsigned 64-bit number can hold. Only the 3
  // counts.
  codes({"PRD-000003", "PRD-18446744073709551616", "PRD-99999999999999999999999"});
  EXPECT_EQ(next(), "PRD-000004");
  // The largest 64-bit number itself: one more would wrap to zero.
  codes({"PRD-18446744073709551615"});
  EXPECT_EQ(next(), "PRD-000004");
  // This suffix is accepted as the largest, but its successor is already stored above and no
  // number follows that one, so the generator reports that the codes are used up.
  codes({"PRD-18446744073709551614"});
  auto r = generate_product_code(db_);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Kode produk otomatis habis, isi kode produk secara manual");
}

TEST_F(ProdukCode, TheOwnerOfACodeIsFoundInAnyCaseProductCodesFirst) {
  codes({"KODE-A", "KODE-B"});
  barcode(2, "kode-a");  // product B carries A's code as a barcode
  barcode(2, "899100");
  // Both products match here, one by its code and the other by its barcode, and the product code
  // wins. An id of 0 excludes nobody.
  EXPECT_EQ(find_code_owner(db_, "Kode-A", 0), "KODE-A");
  // Excluding product 1 uncovers the barcode on product 2.
  EXPECT_EQ(find_code_owner(db_, "Kode-A", 1), "KODE-B");
  EXPECT_EQ(find_code_owner(db_, "899100", 0), "KODE-B");
  EXPECT_EQ(find_code_owner(db_, "899100", 2), std::nullopt);
  EXPECT_EQ(find_code_owner(db_, "kode-c", 0), std::nullopt);
  // NOCASE folds ASCII only.
  codes({"ÉCLAIR"});
  EXPECT_EQ(find_code_owner(db_, "éclair", 0), std::nullopt);
}

// A young shop's six units carry no barcode, so the statistics the program
// itself takes say a barcode matches every unit. The owner check still seeks
// each code in both code indexes rather than scanning every unit per row of a
// CSV import.
TEST_F(ProdukCode, TheOwnerCheckSeeksBothCodeIndexesUnderAYoungShopsStatistics) {
  for (int i = 1; i <= 6; ++i)
    create(test::product(fmt::format("MUDA-{}", i), fmt::format("Muda {}", i), {test::unit(kPcs, 1)}));
  // The statement is captured from a real lookup, so the plan below belongs to the query in use
  // and not to a copy kept in this test.
  std::vector<std::string> statements = traced([&] { find_code_owner(db_, "899-BARU", 0); });
  ASSERT_EQ(statements.size(), 1u);
  refresh_planner_statistics(db_);
  // SQLite writes the row count and then the average rows per distinct key. Six units without a
  // barcode share one key, hence 6 and 6.
  ASSERT_EQ(rows("SELECT stat FROM sqlite_stat1 WHERE idx = 'idx_ps_kode_nc'"), std::vector<std::string>{"6 6"});

  std::string plan;
  // Asked after the statistics were refreshed, since those are what could lead the planner to a
  // scan. Column 3 holds the readable plan step.
  auto q = db_.query_uncached("EXPLAIN QUERY PLAN " + statements[0]);
  while (q.step()) plan += q.text(3) + "\n";
  EXPECT_TRUE(has(plan, "SEARCH p USING INDEX idx_produk_kode_nc (kode_produk=?)")) << plan;
  EXPECT_TRUE(has(plan, "SEARCH ps USING INDEX idx_ps_kode_nc (kode_produk=?)")) << plan;
  EXPECT_FALSE(has(plan, "SCAN")) << plan;
}

TEST_F(ProdukCode, TheCheckCommandTrimsAndAnswersTheOwnersName) {
  create(test::product("KOPI-1", "Kopi Bubuk", {test::unit(kPcs, 1, 0, 0, "899-KOPI"), test::unit(kBox, 10)}));
  // A blank code has no owner, a null excludeId counts as none given, and a product does not
  // collide with itself when its own id is excluded.
  const std::pair<Json, Json> cases[] = {
      {{{"kode", "   "}}, nullptr},
      {{{"kode", " kopi-1 "}}, "Kopi Bubuk"},
      {{{"kode", "899-kopi"}, {"excludeId", nullptr}}, "Kopi Bubuk"},
      {{{"kode", "899-KOPI"}, {"excludeId", 1}}, nullptr},
      {{{"kode", "TEH-1"}}, nullptr},
  };
  for (const auto& [args, expected] : cases) {
    auto r = fixture_.run("db_check_kode_produk", args);
    ASSERT_TRUE(r) << args.dump();
    EXPECT_EQ(*r, expected) << args.dump();
  }
  // KOPI-1 does not have the automatic prefix, so numbering still starts at 1.
  EXPECT_EQ(fixture_.run("db_generate_kode_produk", Json::object()).value(), "PRD-000001");
}

TEST(ProdukCodeFormat, ChecksLengthBeforeCharactersAndTrims) {
  EXPECT_EQ(check_code_format("  A-z_0.9/x ", "Kode produk").value(), "A-z_0.9/x");
  EXPECT_EQ(check_code_format(std::string(50, 'k'), "Barcode").value(), std::string(50, 'k'));
  EXPECT_EQ(check_code_format(std::string(51, 'k'), "Barcode").error(), "Barcode maksimal 50 karakter");
  // After trimming this has 49 + 1 + 1 = 51 characters and also an inner space. The length message
  // proves which check runs first.
  EXPECT_EQ(check_code_format(std::string(49, 'k') + " k", "Barcode").error(), "Barcode maksimal 50 karakter");
  for (const char* bad : {"a b", "a+b", "a\\b", "ä", "a:b", "a\tb"}) {
    EXPECT_EQ(check_code_format(bad, "Barcode").error(),
              "Barcode hanya boleh berisi huruf, angka, strip, garis bawah, titik, atau garis miring (tanpa spasi)")
        << bad;
  }
  EXPECT_EQ(format_product_code(42), "PRD-000042");
  EXPECT_EQ(map_product_write_error(DbError("UNIQUE constraint failed: data_produk.kode_produk", 2067)),
            "Kode produk sudah dipakai produk lain");
  // An error that is not a unique violation keeps its own text.
  EXPECT_EQ(map_product_write_error(DbError("database is locked", 5)), "database is locked");
}

}  // namespace
}  // namespace orven::db
