/*
 * Writes members straight into the table and checks what the member search returns for them. add
 * opens a connection for each row, and names runs the search command on the same application and
 * keeps just the names in reply order. The cases cover matching, sorting, the row's fields, NULL
 * columns and the limit of twenty.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "db/kasir.h"
#include "test_support/app_fixture.h"

namespace orven::db {
namespace {

class KasirMember : public ::testing::Test {
 protected:
  std::int64_t add(std::optional<std::string> kode, std::optional<std::string> nama, std::optional<std::string> telepon,
                   std::optional<std::string> alamat = std::nullopt) {
    Db db = app_.open();
    db.query("INSERT INTO member (kode_member, nama, telepon, alamat) VALUES (?1, ?2, ?3, ?4)")
        .bind_all(kode, nama, telepon, alamat)
        .run();
    return db.last_insert_id();
  }
  std::vector<std::string> names(const std::string& search) {
    auto r = app_.run("db_search_member", {{"search", search}});
    EXPECT_TRUE(r.ok()) << r.error();
    std::vector<std::string> out;
    // A NULL name becomes the word "null", so such a row would show up in a comparison.
    for (const Json& row : *r) out.push_back(row["nama"].is_null() ? "null" : row["nama"].get<std::string>());
    return out;
  }
  test::AppFixture app_;
};

TEST_F(KasirMember, SearchMatchesNameCodeOrTelephoneSortedByName) {
  add("MBR-000001", "Siti Rani", "081234567");
  add("MBR-000002", "ANI Lestari", "0899");
  add("MBR-000003", "Budi", "0812 3000");
  add("VIP-9", "Dewi", std::nullopt);
  EXPECT_EQ(names("ani"), (std::vector<std::string>{"ANI Lestari", "Siti Rani"}));
  // Unlike the product search, this one drops blanks around the text.
  EXPECT_EQ(names("  ani \t"), names("ani"));
  // Budi's number has a space after 0812, so "08123" does not occur in it.
  EXPECT_EQ(names("08123"), (std::vector<std::string>{"Siti Rani"}));
  EXPECT_EQ(names("vip"), (std::vector<std::string>{"Dewi"}));
  // "_" stands for any one character, so it matches the last digit of all three codes.
  EXPECT_EQ(names("MBR-00000_"), (std::vector<std::string>{"ANI Lestari", "Budi", "Siti Rani"}));
  EXPECT_TRUE(names("zzz").empty());
}

TEST_F(KasirMember, ARowCarriesNullsAndTotalsInItsFieldOrder) {
  std::int64_t id = add("MBR-000001", "Siti", std::nullopt);
  {
    Db db = app_.open();
    // The balance answered is the ledger's, not the kept total beside it.
    db.query("UPDATE member SET total_point = 99, total_point_earned = 20, total_point_used = 8").run();
    // The only ledger entry credits 12, so the reply must say 12 and not 99. Earned and used still
    // come from the member row.
    db.query(
          "INSERT INTO point_log (id_member, tipe, jumlah_point, created_at) "
          "VALUES (?1, 'kredit', 12, datetime('now', 'localtime'))")
        .bind_all(id)
        .run();
  }
  EXPECT_EQ(app_.run("db_search_member", {{"search", "siti"}})->dump(),
            fmt::format(R"([{{"id_member":{},"kode_member":"MBR-000001","nama":"Siti","telepon":null,"alamat":null,)"
                        R"("total_point":12,"total_point_earned":20,"total_point_used":8}}])",
                        id));
}

TEST_F(KasirMember, AtMostTwentyRowsAndABlankSearchSkipsRowsWithNothingToMatch) {
  for (int i = 1; i <= 25; ++i) add(fmt::format("MBR-{:06}", i), fmt::format("Member {:02}", i), std::nullopt);
  // NULL sorts before text in SQLite, so if the blank search took this row it would come first,
  // ahead of Member 01.
  add(std::nullopt, std::nullopt, std::nullopt);
  std::vector<std::string> all = names("member");
  ASSERT_EQ(all.size(), 20u);
  EXPECT_EQ(all.front(), "Member 01");
  EXPECT_EQ(all.back(), "Member 20");
  EXPECT_EQ(names(" "), all);
}

}  // namespace
}  // namespace orven::db
