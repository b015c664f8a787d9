/*
 * Checks the category, unit, supplier and member lists at three levels: the page arithmetic alone,
 * the read functions called directly on a database, and the commands called through the
 * dispatcher. The direct tests mostly insert their rows with SQL, which lets them store NULLs and
 * odd values that the lists must cope with. The command tests send JSON with a signed-in user, so
 * decoding, permission checks, audit rows and reply shapes come into play. Each test starts from
 * its own database, in which the unit PCS already exists.
 */
#include "db/kategori.h"
#include "db/master_data.h"
#include "db/member.h"
#include "db/satuan.h"
#include "db/store/page_offset.h"
#include "db/supplier.h"

#include <gtest/gtest.h>

#include <limits>

#include "app/command_table.h"
#include "app/dispatcher.h"
#include "db/master_fixture.h"

namespace orven::db {
namespace {

constexpr std::int64_t kMasterMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMasterMax = std::numeric_limits<std::int64_t>::max();

// The cases follow (page - 1) * limit: page -4 with limit 10 gives -50. Where the true result
// leaves the 64-bit range, it stops at the nearer end: the lowest page times -1 would be one past
// the maximum or more, so it gives the maximum.
TEST(PageOffset, IsPageMinusOneTimesLimitAndSaturatesInsteadOfOverflowing) {
  struct Case {
    std::int64_t page, limit, offset;
  };
  // The last two cases sit on either side of the limit. Page 2^62 with limit 2 gives 2^63 - 2, one
  // below the maximum, and still fits; page 2^62 + 2 gives 2^63 + 2 and is held at the maximum.
  const Case cases[] = {
      {1, 10, 0},
      {3, 10, 20},
      {0, 250, -250},
      {-4, 10, -50},
      {2, -1, -1},
      {kMasterMax, kMasterMax, kMasterMax},
      {kMasterMax, 2, kMasterMax},
      {kMasterMin, 1, kMasterMin},
      {kMasterMin, -1, kMasterMax},
      {kMasterMin, 0, 0},
      {2, kMasterMin, kMasterMin},
      {0, kMasterMin, kMasterMax},
      {kMasterMax, -2, kMasterMin},
      {1, kMasterMin, 0},
      {4611686018427387906, 2, kMasterMax},
      {4611686018427387904, 2, kMasterMax - 1},
  };
  for (const Case& c : cases) EXPECT_EQ(page_offset(c.page, c.limit), c.offset) << c.page << " x " << c.limit;
}

// Writes suppliers and members straight into the tables and reduces a page to one column, so a
// test can compare the order of rows as a plain list.
class MasterLists : public test::MasterTest {
 protected:
  // A null pointer is stored as SQL NULL, which the list treats differently from text in searching
  // and sorting.
  void add_supplier(const char* nama, const char* alamat, const char* telepon) {
    db_.query("INSERT INTO supplier (nama, alamat, telepon) VALUES (?1, ?2, ?3)")
        .bind_all(std::optional<std::string>(nama ? std::optional<std::string>(nama) : std::nullopt),
                  alamat ? std::optional<std::string>(alamat) : std::nullopt,
                  telepon ? std::optional<std::string>(telepon) : std::nullopt)
        .run();
  }
  void add_member(const char* kode, const char* nama, const char* alamat, const char* telepon) {
    auto opt = [](const char* s) { return s ? std::optional<std::string>(s) : std::nullopt; };
    db_.query("INSERT INTO member (kode_member, nama, alamat, telepon, total_point) VALUES (?1, ?2, ?3, ?4, 500)")
        .bind_all(opt(kode), opt(nama), opt(alamat), opt(telepon))
        .run();
  }
  std::vector<std::string> supplier_names(const PageRequest& r) {
    std::vector<std::string> out;
    // A NULL name is shown as a marker, so such a row keeps its visible place in the expected
    // order.
    for (const SupplierRow& row : get_supplier_paginated(db_, r).data) out.push_back(row.nama.value_or("<null>"));
    return out;
  }
  std::vector<std::string> member_codes(const PageRequest& r) {
    std::vector<std::string> out;
    for (const MemberRow& row : get_member_paginated(db_, r).data) out.push_back(row.kode_member.value_or("<null>"));
    return out;
  }
  // Search and sort come first here because most tests vary only those; PageRequest itself takes
  // page and limit first.
  static PageRequest request(std::string search, std::string field = "nama", std::string dir = "asc",
                             std::int64_t page = 1, std::int64_t limit = 10) {
    return PageRequest{page, limit, std::move(search), std::move(field), std::move(dir)};
  }
};

TEST_F(MasterLists, CategoriesListByPositionThenNameAndThePickListByNameInByteOrder) {
  db_.exec(
      "INSERT INTO kategori (nama_kategori, urutan) VALUES ('alat', 2), ('Zat', 2), ('Minuman', 1), "
      "('Kopi 100%', 3), ('Tanpa Urutan', NULL)");
  std::vector<std::string> names;
  for (const KategoriRow& r : get_kategori_all(db_, "")) names.push_back(r.nama_kategori);
  // A NULL position comes first. Zat and alat share position 2 and fall to the name, where byte
  // order puts capitals before small letters.
  EXPECT_EQ(names, (std::vector<std::string>{"Tanpa Urutan", "Minuman", "Zat", "alat", "Kopi 100%"}));
  EXPECT_EQ(get_kategori_all(db_, "").front().urutan, 0);  // a stored NULL reads as 0

  std::vector<std::string> picks;
  for (const KategoriPick& k : get_kategori_list(db_)) picks.push_back(k.nama_kategori);
  // The pick list ignores the position, so alat moves to the end behind the capitals.
  EXPECT_EQ(picks, (std::vector<std::string>{"Kopi 100%", "Minuman", "Tanpa Urutan", "Zat", "alat"}));

  // The no-break space is trimmed like an ordinary one, which leaves a blank search and the full
  // list.
  EXPECT_EQ(get_kategori_all(db_, "  \u00A0").size(), 5u);
  EXPECT_EQ(get_kategori_all(db_, "%").size(), 5u);  // the user's % stays a wildcard
  EXPECT_EQ(get_kategori_all(db_, " MINUM ").size(), 1u);
  EXPECT_EQ(get_kategori_all(db_, "0%").size(), 1u);
  EXPECT_TRUE(get_kategori_all(db_, "tidak ada").empty());
}

TEST_F(MasterLists, UnitsSearchInAnyAsciiCaseOrderedByPositionThenName) {
  db_.exec(
      "INSERT INTO data_satuan (nama_satuan, urutan) VALUES ('kg', 5), ('KG Besar', 5), ('Lusin', 2), "
      "('Ons', NULL)");
  std::vector<std::string> names;
  // Both units hold position 5, so the name decides, and the capital K sorts before the small one.
  for (const SatuanRow& r : get_satuan_all(db_, " kg ")) names.push_back(r.nama_satuan);
  EXPECT_EQ(names, (std::vector<std::string>{"KG Besar", "kg"}));
  auto all = get_satuan_all(db_, "");
  // Four units were inserted; the fifth is the PCS that the database already had.
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[0].nama_satuan, "Ons");
  EXPECT_EQ(all[0].urutan, 0);
  EXPECT_EQ(all[1].nama_satuan, "PCS");
}

TEST_F(MasterLists, ARowThatDoesNotFitTheRecordFailsTheReadWithTheDatabaseText) {
  // Ids and positions are read at 64 bits.
  db_.exec("INSERT INTO data_satuan (id_satuan, nama_satuan, urutan) VALUES (4294967296, 'Besar', 3000000000)");
  auto all = get_satuan_all(db_, "");
  ASSERT_EQ(all.size(), 2u);
  // The id is 2^32, which would read as 0 in 32 bits, and the position 3000000000 is above the
  // 32-bit maximum of 2147483647.
  EXPECT_EQ(all[1].id_satuan, 4294967296);
  EXPECT_EQ(all[1].urutan, 3000000000);
  // SQLite keeps 2.5 as a REAL even in an integer column. One such row makes the whole read fail
  // instead of being skipped or rounded.
  db_.exec("INSERT INTO data_satuan (nama_satuan, urutan) VALUES ('Sedang', 2.5)");
  try {
    (void)get_satuan_all(db_, "");
    FAIL() << "no error";
  } catch (const DbError& e) {
    // The index in the message counts from 0, so 2 is the third column read.
    EXPECT_STREQ(e.what(), "Invalid column type Real at index: 2, name: urutan");
  }
}

TEST_F(MasterLists, SuppliersSearchNameTelephoneAndAddressWithCounts) {
  EXPECT_EQ(get_supplier_paginated(db_, request("")).total, 0);
  add_supplier("BUDI JAYA", "Pasar Baru", "0811");
  add_supplier("Sari", "Jl. Budi Utomo", nullptr);
  add_supplier("abc", nullptr, nullptr);
  add_supplier("Toko 0812", nullptr, "0812555");
  add_supplier(nullptr, nullptr, nullptr);

  // Total counts all five suppliers, while filtered counts the two hits: one by its name, the
  // other by its address.
  auto found = get_supplier_paginated(db_, request(" budi "));
  EXPECT_EQ(found.total, 5);
  EXPECT_EQ(found.filtered, 2);
  EXPECT_EQ(supplier_names(request("budi")), (std::vector<std::string>{"BUDI JAYA", "Sari"}));
  EXPECT_EQ(supplier_names(request("a_c")), (std::vector<std::string>{"abc"}));
  EXPECT_EQ(get_supplier_paginated(db_, request("%")).filtered, 4);  // the row without any text never matches
  // A blank search applies no LIKE filter at all, so it also counts the row of NULLs that "%"
  // leaves out.
  EXPECT_EQ(get_supplier_paginated(db_, request("   ")).filtered, 5);
  EXPECT_EQ(supplier_names(request("0812")), (std::vector<std::string>{"Toko 0812"}));
}

TEST_F(MasterLists, SupplierSortGoesThroughAFixedListOfColumns) {
  add_supplier("alpha", "Z", "3");
  add_supplier("Zeta", "A", "1");
  add_supplier("beta", "M", nullptr);
  // Only the names give this order. Sorting by address would yield Zeta, beta, alpha, so the
  // alamat case below shows the fallback to the name.
  const std::vector<std::string> by_name = {"Zeta", "alpha", "beta"};
  EXPECT_EQ(supplier_names(request("", "nama")), by_name);
  EXPECT_EQ(supplier_names(request("", "alamat")), by_name);
  EXPECT_EQ(supplier_names(request("", "Nama")), by_name);
  EXPECT_EQ(supplier_names(request("", "")), by_name);
  EXPECT_EQ(supplier_names(request("", "nama; DROP TABLE supplier")), by_name);
  EXPECT_EQ(supplier_names(request("", "nama", "DESC")), (std::vector<std::string>{"beta", "alpha", "Zeta"}));
  // The direction is compared in any letter case but not trimmed: the leading space makes it
  // unknown, and the sort stays ascending.
  EXPECT_EQ(supplier_names(request("", "nama", " desc")), by_name);
  EXPECT_EQ(supplier_names(request("", "nama", "desc; DROP TABLE supplier")), by_name);
  // The supplier without a telephone comes first going up and last going down, because SQLite
  // ranks NULL below all text.
  EXPECT_EQ(supplier_names(request("", "telepon")), (std::vector<std::string>{"beta", "Zeta", "alpha"}));
  EXPECT_EQ(supplier_names(request("", "telepon", "desc")), (std::vector<std::string>{"alpha", "Zeta", "beta"}));
  // The sort texts carrying SQL above were never run as part of a statement: the table and its
  // three rows are still there.
  EXPECT_EQ(count("SELECT COUNT(*) FROM supplier"), 3);
}

TEST_F(MasterLists, PagesFollowSqliteLimitAndOffsetWithoutOverflow) {
  for (int i = 0; i < 7; ++i) add_supplier(("S" + std::to_string(i)).c_str(), nullptr, nullptr);
  // Page 2 of 3 rows skips (2 - 1) * 3 = 3 names, so it starts at S3; page 3 skips six and has
  // only S6 left.
  EXPECT_EQ(supplier_names(request("", "nama", "asc", 2, 3)), (std::vector<std::string>{"S3", "S4", "S5"}));
  EXPECT_EQ(supplier_names(request("", "nama", "asc", 3, 3)), (std::vector<std::string>{"S6"}));
  EXPECT_EQ(supplier_names(request("", "nama", "asc", 0, 250)).size(), 7u);
  // Page -3 with limit 2 gives the offset -8, which SQLite treats as 0, so the first two rows
  // return.
  EXPECT_EQ(supplier_names(request("", "nama", "asc", -3, 2)), (std::vector<std::string>{"S0", "S1"}));
  EXPECT_EQ(supplier_names(request("", "nama", "asc", 2, -1)).size(), 7u);
  // A limit of 0 returns no rows but leaves both counts intact, as does a page past the end.
  auto none = get_supplier_paginated(db_, request("", "nama", "asc", 1, 0));
  EXPECT_TRUE(none.data.empty());
  EXPECT_EQ(none.total, 7);
  EXPECT_EQ(none.filtered, 7);
  auto past_end = get_supplier_paginated(db_, request("s", "nama", "asc", 99, 10));
  EXPECT_TRUE(past_end.data.empty());
  EXPECT_EQ(past_end.filtered, 7);
  EXPECT_TRUE(supplier_names(request("", "nama", "asc", kMasterMax, kMasterMax)).empty());
  // The offset saturates at the lowest value, which again reads from the start, and the limit of 5
  // still holds.
  EXPECT_EQ(supplier_names(request("", "nama", "asc", kMasterMin, 5)).size(), 5u);
  EXPECT_EQ(member_codes(request("", "nama", "asc", kMasterMax, 1000)).size(), 0u);
}

TEST_F(MasterLists, MembersSearchNameCodeAndTelephoneButNeverTheAddress) {
  add_member("MBR-000012", "Ani", "Jl. Kenanga", "081299");
  add_member("VIP-1", "Budi", "Kenanga Indah", "0812 33");
  add_member(nullptr, "Citra", nullptr, nullptr);
  add_member("A-1", nullptr, nullptr, "0999");
  EXPECT_EQ(member_codes(request("mbr-0000")), (std::vector<std::string>{"MBR-000012"}));
  EXPECT_EQ(member_codes(request("0812")), (std::vector<std::string>{"MBR-000012", "VIP-1"}));
  // Two members have Kenanga in their address, so an empty result shows that the address is not
  // searched.
  EXPECT_TRUE(member_codes(request("Kenanga")).empty());
  auto all = get_member_paginated(db_, request("", "kode_member"));
  EXPECT_EQ(all.total, 4);
  EXPECT_EQ(member_codes(request("", "kode_member")),
            (std::vector<std::string>{"<null>", "A-1", "MBR-000012", "VIP-1"}));
  EXPECT_EQ(member_codes(request("", "kode_member", "Desc")),
            (std::vector<std::string>{"VIP-1", "MBR-000012", "A-1", "<null>"}));
  // alamat is not a sort key for members, so the name decides: the NULL name of A-1 leads,
  // followed by Ani, Budi and Citra, who has no code.
  EXPECT_EQ(member_codes(request("", "alamat")), (std::vector<std::string>{"A-1", "MBR-000012", "VIP-1", "<null>"}));
}

// ---- through the dispatcher, as the page calls ----

class MasterCommands : public test::MasterTest {
 protected:
  MasterCommands()
      : tickets_(std::vector<std::uint8_t>(32, 9)), dispatcher_(app::command_table(), fixture_.context(), &tickets_) {}

  // Two identities are kept apart: actorId in the body says who claims to act, and the ticket says
  // who is signed in. Passing no user sends the call without a ticket.
  app::Reply call(std::string name, const std::string& body, std::optional<std::int64_t> signed_in = test::kAdmin) {
    app::Call c{std::move(name), Json::parse(body), std::nullopt};
    if (signed_in) c.actor_ticket = fixture_.ticket(tickets_, *signed_in);
    return dispatcher_.call(std::move(c));
  }
  // Calls as the signed-in Admin and expects success. A failure is recorded with its text, but the
  // test goes on with the error body as the result.
  Json ok(std::string name, const std::string& body) {
    app::Reply r = call(std::move(name), body);
    EXPECT_TRUE(r.ok) << r.body.dump();
    return r.body;
  }
  // Returns the error text without JSON quotes when the body is a string, so tests can compare it
  // with the plain message.
  std::string refused(std::string name, const std::string& body, std::optional<std::int64_t> signed_in = test::kAdmin) {
    app::Reply r = call(std::move(name), body, signed_in);
    EXPECT_FALSE(r.ok) << r.body.dump();
    return r.body.is_string() ? r.body.get<std::string>() : r.body.dump();
  }

  // The dispatcher receives a pointer to tickets_, so tickets_ is declared first: it is then built
  // before the dispatcher and destroyed after it.
  app::ActorTickets tickets_;
  app::Dispatcher dispatcher_;
};

TEST_F(MasterCommands, AnAdminKeepsCategoriesAndUnitsThroughTheCommands) {
  Json id = ok("db_create_kategori", R"({"actorId":1,"data":{"nama_kategori":"  Kopi  Susu ","urutan":null}})");
  ASSERT_TRUE(id.is_number_integer());
  // The unknown field "lain" in the record is ignored rather than refused.
  EXPECT_EQ(ok("db_update_kategori",
               R"({"actorId":1,"id":)" + id.dump() + R"(,"data":{"nama_kategori":"Kopi","urutan":4,"lain":1}})"),
            Json());
  Json all = ok("db_get_kategori_all", R"({"search":""})");
  ASSERT_EQ(all.size(), 1u);
  EXPECT_TRUE(all[0]["created_at"].is_string());
  // The time of creation differs on each run. Once known to be a string it is replaced by a fixed
  // text, so the whole record can be compared.
  all[0]["created_at"] = "t";
  EXPECT_EQ(all[0].dump(),
            R"({"id_kategori":)" + id.dump() + R"(,"nama_kategori":"Kopi","slug":"kopi","urutan":4,"created_at":"t"})");
  EXPECT_EQ(ok("db_get_kategori_list", "{}").dump(),
            R"([{"id_kategori":)" + id.dump() + R"(,"nama_kategori":"Kopi"}])");
  EXPECT_EQ(ok("db_delete_kategori", R"({"actorId":1,"id":)" + id.dump() + "}"), Json());

  Json unit = ok("db_create_satuan", R"({"actorId":1,"data":["Lusin",3]})");  // a record may come as an array
  Json units = ok("db_get_satuan_all", R"({"search":"lus"})");
  ASSERT_EQ(units.size(), 1u);
  EXPECT_EQ(units[0]["id_satuan"], unit);
  EXPECT_EQ(units[0].size(), 4u);
  EXPECT_EQ(units[0].begin().key(), "id_satuan");
  // Unit 1 is the built-in PCS and is refused even to an Admin.
  EXPECT_EQ(refused("db_delete_satuan", R"({"actorId":1,"id":1})"),
            "Satuan \"PCS\" adalah satuan bawaan sistem dan tidak bisa dihapus");
  // Four changes succeeded: a category created, updated and deleted, and a unit created. The
  // refused deletion left no audit row.
  EXPECT_EQ(audit_rows().size(), 4u);
}

TEST_F(MasterCommands, ArgumentsAreDecodedBeforeAnyWork) {
  EXPECT_EQ(refused("db_create_kategori", R"({"actorId":1,"data":{"nama_kategori":"Kopi","urutan":1.5}})"),
            "invalid args `data` for command `db_create_kategori`: invalid type: floating point `1.5`, expected i64");
  EXPECT_EQ(refused("db_create_supplier", R"({"actorId":1,"data":{"alamat":"x"}})"),
            "invalid args `data` for command `db_create_supplier`: missing field `nama`");
  EXPECT_EQ(refused("db_create_member", R"({"actorId":1,"data":{"nama":null}})"),
            "invalid args `data` for command `db_create_member`: invalid type: null, expected a string");
  // A missing argument of the command itself is worded differently from a missing field inside a
  // record, as in the supplier case above.
  EXPECT_EQ(refused("db_get_supplier_paginated", R"({"page":1,"limit":10,"search":"","sortField":"nama"})"),
            "invalid args `sortDir` for command `db_get_supplier_paginated`: command db_get_supplier_paginated "
            "missing required key sortDir");
  EXPECT_EQ(refused("db_get_kategori_all", R"({"search":null})"),
            "invalid args `search` for command `db_get_kategori_all`: invalid type: null, expected a string");
  // None of the refused creations left a category or supplier behind.
  EXPECT_EQ(count("SELECT COUNT(*) FROM kategori") + count("SELECT COUNT(*) FROM supplier"), 0);
}

TEST_F(MasterCommands, AKasirReadsThePickListsButNeitherWritesNorReadsTheAdminLists) {
  EXPECT_TRUE(call("db_get_kategori_list", "{}", test::kKasir).ok);
  EXPECT_TRUE(call("db_get_kategori_all", R"({"search":""})", test::kKasir).ok);
  EXPECT_TRUE(call("db_get_satuan_all", R"({"search":""})", test::kKasir).ok);
  // The page arguments are complete and valid, so the refusals below come from the role and not
  // from decoding.
  const std::string page = R"({"page":1,"limit":10,"search":"","sortField":"nama","sortDir":"asc"})";
  for (const char* name : {"db_get_supplier_paginated", "db_get_member_paginated"}) {
    EXPECT_EQ(refused(name, page, test::kKasir), "Aksi ini hanya untuk Admin") << name;
  }
  EXPECT_EQ(refused("db_generate_kode_member", "{}", test::kKasir), "Aksi ini hanya untuk Admin");
  // Here actorId 2 agrees with the signed-in Kasir, so the identity check passes and the role is
  // what stops the call.
  EXPECT_EQ(refused("db_create_member", R"({"actorId":2,"data":{"nama":"Ani"}})", test::kKasir),
            "Aksi ini hanya untuk Admin");
  // An actorId of 0 is answered with the role message and not with the session message that the
  // mismatched id below receives.
  EXPECT_EQ(refused("db_delete_supplier", R"({"actorId":0,"id":1})", test::kKasir), "Aksi ini hanya untuk Admin");
  // An acting user that is not the signed-in one is refused before anything runs.
  EXPECT_EQ(refused("db_create_satuan", R"({"actorId":1,"data":{"nama_satuan":"KG"}})", test::kKasir),
            "Sesi login tidak valid. Silakan login ulang.");
  EXPECT_EQ(refused("db_get_kategori_all", R"({"search":""})", std::nullopt),
            "Sesi login tidak valid. Silakan login ulang.");
  // The one row counted is the unit PCS; no member and no KG were written.
  EXPECT_EQ(count("SELECT COUNT(*) FROM member") + count("SELECT COUNT(*) FROM data_satuan"), 1);
}

TEST_F(MasterCommands, SuppliersAndMembersRoundTripWithTheirPagesAndCodes) {
  // Empty sort texts are accepted and fall back to the defaults, and an empty table answers with
  // an empty array and zero counts.
  EXPECT_EQ(ok("db_get_supplier_paginated", R"({"page":1,"limit":10,"search":"","sortField":"","sortDir":""})").dump(),
            R"({"data":[],"total":0,"filtered":0})");
  // The telephone is stored as digits alone: "(021) 555-1234" reads back as "0215551234".
  Json sid = ok("db_create_supplier", R"({"actorId":1,"data":{"nama":"Budi Jaya","telepon":"(021) 555-1234"}})");
  Json page =
      ok("db_get_supplier_paginated", R"({"page":1,"limit":10,"search":"budi","sortField":"nama","sortDir":"asc"})");
  EXPECT_EQ(page["total"], 1);
  EXPECT_EQ(page["filtered"], 1);
  EXPECT_TRUE(page["data"][0]["created_at"].is_string());
  page["data"][0]["created_at"] = "t";
  EXPECT_EQ(page["data"][0].dump(),
            R"({"id_supplier":)" + sid.dump() +
                R"(,"nama":"Budi Jaya","alamat":null,"telepon":"0215551234","created_at":"t"})");

  // Generating a code does not reserve it. The member created next without a code receives the
  // same MBR-000001, and only then does the generator move on to MBR-000002.
  EXPECT_EQ(ok("db_generate_kode_member", "{}"), Json("MBR-000001"));
  Json mid = ok("db_create_member", R"({"actorId":1,"data":{"kode_member":null,"nama":"Ani"}})");
  EXPECT_EQ(ok("db_generate_kode_member", "{}"), Json("MBR-000002"));
  // An empty code in an update keeps the stored one, as the MBR-000001 read back below shows,
  // while the name does change.
  EXPECT_EQ(
      ok("db_update_member", R"({"actorId":1,"id":)" + mid.dump() + R"(,"data":{"nama":"Ani W","kode_member":""}})"),
      Json());
  Json members =
      ok("db_get_member_paginated", R"({"page":1,"limit":10,"search":"","sortField":"kode_member","sortDir":"asc"})");
  ASSERT_EQ(members["data"].size(), 1u);
  Json row = members["data"][0];
  std::vector<std::string> keys;
  for (auto it = row.begin(); it != row.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id_member", "kode_member", "nama", "alamat", "telepon", "created_at"}));
  EXPECT_EQ(row["kode_member"], "MBR-000001");
  EXPECT_EQ(row["nama"], "Ani W");
  EXPECT_EQ(ok("db_delete_member", R"({"actorId":1,"id":)" + mid.dump() + "}"), Json());
  // The empty name is not what gets reported: the missing supplier is answered first.
  EXPECT_EQ(refused("db_update_supplier", R"({"actorId":1,"id":999,"data":{"nama":""}})"), "Supplier tidak ditemukan");
}

TEST_F(MasterCommands, ADatabaseFailureAnswersWithItsOwnText) {
  // Creating a member works without this table but deleting one reads it, so only the deletion
  // fails, with SQLite's own message.
  db_.exec("DROP TABLE point_log");
  Json mid = ok("db_create_member", R"({"actorId":1,"data":{"nama":"Ani"}})");
  EXPECT_EQ(refused("db_delete_member", R"({"actorId":1,"id":)" + mid.dump() + "}"), "no such table: point_log");
  // The failed deletion leaves the member in place.
  EXPECT_EQ(count("SELECT COUNT(*) FROM member"), 1);
}

TEST_F(MasterCommands, AFailedAuditWriteStillAnswersSuccess) {
  // With the audit table gone, the write of the audit row cannot succeed; the command still
  // returns the new id and the unit stays stored.
  db_.exec("DROP TABLE audit_log");
  EXPECT_TRUE(ok("db_create_satuan", R"({"actorId":1,"data":{"nama_satuan":"KG"}})").is_number_integer());
  EXPECT_EQ(count("SELECT COUNT(*) FROM data_satuan WHERE nama_satuan = 'KG'"), 1);
}

}  // namespace
}  // namespace orven::db
