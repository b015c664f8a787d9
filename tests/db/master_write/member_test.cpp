/*
 * Runs member creation, editing and deletion against the fixture's database and compares error
 * texts, stored columns and audit rows. Rows made with the create helper pass through the normal
 * checks and are audited. Rows made with insert_raw skip both, which gives the tests older or
 * incomplete data such as missing codes, lower-case codes and null names. The difference matters
 * wherever audit rows are counted or picked by index.
 */
#include <gtest/gtest.h>

#include "db/master_data.h"
#include "db/master_fixture.h"
#include "db/member.h"

namespace orven::db {
namespace {

using test::kAdmin;

class Member : public test::MasterTest {
 protected:
  std::int64_t create(MemberInput input) {
    auto r = create_member(db_, kAdmin, input);
    EXPECT_TRUE(r) << r.error();
    return r ? *r : 0;
  }
  // An empty optional is stored as NULL, for the code and the name alike.
  void insert_raw(std::int64_t id, std::optional<std::string> code, std::optional<std::string> nama) {
    db_.query("INSERT INTO member (id_member, kode_member, nama) VALUES (?1, ?2, ?3)").bind_all(id, code, nama).run();
  }
  std::string code_of(std::int64_t id) {
    return text("SELECT kode_member FROM member WHERE id_member = ?1", id).value_or("<null>");
  }
  // The column name is joined into the SQL, so pass literals only. A NULL value reads as "<null>".
  std::string stored(const char* column, std::int64_t id) {
    return text(std::string("SELECT ") + column + " FROM member WHERE id_member = ?1", id).value_or("<null>");
  }
};

TEST_F(Member, CreateNumbersAMemberWithoutACodeAndUpperCasesATypedOne) {
  // Each field is cleaned in its own way: runs of spaces in the name shrink to one, the address is
  // trimmed, and the phone number loses its inner spaces.
  std::int64_t first = create({std::nullopt, "  Ani   Wijaya ", " Jl. Mawar ", "0812 3456 789"});
  EXPECT_EQ(code_of(first), "MBR-000001");
  EXPECT_EQ(stored("nama", first), "Ani Wijaya");
  EXPECT_EQ(stored("alamat", first), "Jl. Mawar");
  EXPECT_EQ(stored("telepon", first), "08123456789");
  // A blank or empty code counts as no code, so these two take numbers 2 and 3.
  EXPECT_EQ(code_of(create({"  \t", "Budi", std::nullopt, std::nullopt})), "MBR-000002");
  EXPECT_EQ(code_of(create({"", "Budi", std::nullopt, std::nullopt})), "MBR-000003");
  std::int64_t vip = create({"  vip-007 ", "Citra", std::nullopt, std::nullopt});
  EXPECT_EQ(code_of(vip), "VIP-007");
  EXPECT_EQ(count("SELECT COUNT(*) FROM member WHERE nama = 'Budi'"), 2);  // names may repeat
  EXPECT_EQ(count("SELECT SUM(total_point + total_point_earned + total_point_used) FROM member"), 0);
  auto rows = audit_rows();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], (test::AuditRow{kAdmin, "member.create", "member", std::to_string(first),
                                     R"({"kode":"MBR-000001","nama":"Ani Wijaya"})"}));
  EXPECT_EQ(rows[3].detail, R"({"kode":"VIP-007","nama":"Citra"})");
}

TEST_F(Member, RefusalsComeInOrder) {
  // Stored in lower case so that the last case below, typed in upper case, collides only if case
  // is ignored.
  insert_raw(10, "mbr-000005", "Lama");
  struct Case {
    std::int64_t actor;
    MemberInput input;
    const char* message;
  };
  // Moving down the list, earlier faults are mended while later ones stay, so each message shows
  // which check comes next: actor, name, address, phone, code format, code already taken. The code
  // "ab" is too short from the first row on, yet it is reported only once the phone number is no
  // longer at fault.
  const std::vector<Case> cases = {
      {test::kInactiveAdmin, {"ab", "", "", ""}, "Aksi ini hanya untuk Admin"},
      {kAdmin, {"ab", " ", std::string(256, 'a'), "x"}, "Nama member wajib diisi"},
      {kAdmin, {"ab", std::string(101, 'm'), std::string(256, 'a'), "x"}, "Nama member maksimal 100 karakter"},
      {kAdmin, {"ab", "Dewi", std::string(256, 'a'), "x"}, "Alamat maksimal 255 karakter"},
      {kAdmin, {"ab", "Dewi", "ok", "08x"}, "Nomor telepon hanya boleh berisi angka (boleh diawali +)"},
      {kAdmin, {"ab", "Dewi", "ok", "0812"}, "Nomor telepon harus 6–16 digit"},
      {kAdmin,
       {"ab", "Dewi", "ok", std::nullopt},
       "Kode member 3–30 karakter: huruf, angka, strip, garis bawah, atau titik (tanpa spasi)"},
      {kAdmin,
       {"VIP 007", "Dewi", "ok", std::nullopt},
       "Kode member 3–30 karakter: huruf, angka, strip, garis bawah, atau titik (tanpa spasi)"},
      {kAdmin, {"MBR-000005", "Dewi", "ok", std::nullopt}, "Kode member \"MBR-000005\" sudah dipakai member lain"},
  };
  for (const Case& c : cases) EXPECT_EQ(create_member(db_, c.actor, c.input).error(), c.message);
  EXPECT_EQ(count("SELECT COUNT(*) FROM member"), 1);
  // insert_raw writes no audit row, so even a single entry would come from a refused create.
  EXPECT_TRUE(audit_rows().empty());
}

TEST_F(Member, AnEditWithoutACodeKeepsTheStoredOneOrNumbersAMemberThatHasNone) {
  std::int64_t id = create({"VIP-001", "Ani", std::nullopt, std::nullopt});
  insert_raw(20, std::nullopt, "Tanpa Kode");
  ASSERT_TRUE(update_member(db_, kAdmin, id, {std::nullopt, "Ani W", std::nullopt, std::nullopt}));
  EXPECT_EQ(code_of(id), "VIP-001");
  ASSERT_TRUE(update_member(db_, kAdmin, id, {" ", "Ani W", std::nullopt, std::nullopt}));
  EXPECT_EQ(code_of(id), "VIP-001");
  // VIP-001 does not count towards the MBR- numbers, so this member gets number 1.
  ASSERT_TRUE(update_member(db_, kAdmin, 20, {std::nullopt, "Tanpa Kode", std::nullopt, std::nullopt}));
  EXPECT_EQ(code_of(20), "MBR-000001");
  auto rows = audit_rows();
  // Row 0 is the create of VIP-001, and the raw insert left no row. An update records old and new
  // values even where the code did not change.
  EXPECT_EQ(rows[1], (test::AuditRow{kAdmin, "member.update", "member", std::to_string(id),
                                     R"({"kode_lama":"VIP-001","kode":"VIP-001","nama_lama":"Ani","nama":"Ani W"})"}));
  EXPECT_EQ(rows.back().detail,
            R"({"kode_lama":null,"kode":"MBR-000001","nama_lama":"Tanpa Kode","nama":"Tanpa Kode"})");
}

TEST_F(Member, AStoredOlderCodeSentBackUnchangedIsKeptWithoutTheRule) {
  insert_raw(1, "MBR-000001", "Asli");
  insert_raw(2, "MBR-000001-dup1", "Kembar");
  // Once trimmed, the input equals the stored code exactly, so it is kept as it is. Under the rule
  // for new codes it would have been upper-cased.
  ASSERT_TRUE(update_member(db_, kAdmin, 2, {" MBR-000001-dup1 ", "Kembar", std::nullopt, std::nullopt}));
  EXPECT_EQ(code_of(2), "MBR-000001-dup1");
  // This differs from the stored code in case, so it is treated as a new code and saved in upper
  // case. The member's own row must be left out of the duplicate test, or it would clash with
  // itself.
  ASSERT_TRUE(update_member(db_, kAdmin, 2, {"MBR-000001-DUP1", "Kembar", std::nullopt, std::nullopt}));
  EXPECT_EQ(code_of(2), "MBR-000001-DUP1");
  ASSERT_TRUE(update_member(db_, kAdmin, 2, {"vip-2", "Kembar", std::nullopt, std::nullopt}));
  EXPECT_EQ(code_of(2), "VIP-2");
}

TEST_F(Member, AnUnchangedCodeThatAnotherMemberHoldsInOtherCaseIsStillRefused) {
  insert_raw(1, "MBR-000007", "Satu");
  // The table accepts both codes because they differ in case, but the duplicate check treats them
  // as equal.
  insert_raw(2, "mbr-000007", "Dua");
  // Keeping the stored code skips the format rule, not the duplicate check. Sending no code at
  // all, as in the next call, ends the same way, so this member can be saved only with a different
  // code.
  EXPECT_EQ(update_member(db_, kAdmin, 2, {"mbr-000007", "Dua", std::nullopt, std::nullopt}).error(),
            "Kode member \"mbr-000007\" sudah dipakai member lain");
  EXPECT_EQ(update_member(db_, kAdmin, 2, {std::nullopt, "Dua", std::nullopt, std::nullopt}).error(),
            "Kode member \"mbr-000007\" sudah dipakai member lain");
}

TEST_F(Member, UpdateAndDeleteOfAMissingIdAnswerNotFoundBeforeTheInput) {
  // The code is too short and the name empty, but the missing id is reported first. For the
  // cashier below, the actor check comes even before that.
  EXPECT_EQ(update_member(db_, kAdmin, 77, {"a", "", "", ""}).error(), "Member tidak ditemukan");
  EXPECT_EQ(delete_member(db_, kAdmin, 77).error(), "Member tidak ditemukan");
  EXPECT_EQ(delete_member(db_, test::kKasir, 77).error(), "Aksi ini hanya untuk Admin");
}

TEST_F(Member, DeleteIsRefusedWithSalesFirstThenPointRows) {
  std::int64_t a = create({std::nullopt, "Ani", std::nullopt, std::nullopt});
  add_sale(a);  // voided or not, a sale names the member
  // With no point rows yet, that part is left out of the message instead of being shown as 0.
  EXPECT_EQ(delete_member(db_, kAdmin, a).error(),
            "Member \"Ani\" sudah punya 1 transaksi penjualan, sehingga tidak bisa dihapus.");
  for (int i = 0; i < 12; ++i) add_point_log(a);
  add_sale(a);
  add_sale(a);
  // One sale from before plus two new ones makes 3. Sales are named first and the 12 point rows
  // follow after a comma.
  EXPECT_EQ(delete_member(db_, kAdmin, a).error(),
            "Member \"Ani\" sudah punya 3 transaksi penjualan, 12 catatan point, sehingga tidak bisa dihapus.");
  std::int64_t b = create({std::nullopt, "Budi", std::nullopt, std::nullopt});
  add_point_log(b);
  EXPECT_EQ(delete_member(db_, kAdmin, b).error(),
            "Member \"Budi\" sudah punya 1 catatan point, sehingga tidak bisa dihapus.");
}

TEST_F(Member, DeleteWritesTheCodeOrNullAndTheNameOrEmpty) {
  std::int64_t id = create({std::nullopt, "Ani", std::nullopt, std::nullopt});
  // Neither code nor name is set. In the audit detail the missing code stays null, while the
  // missing name becomes an empty string.
  insert_raw(30, std::nullopt, std::nullopt);
  ASSERT_TRUE(delete_member(db_, kAdmin, id));
  ASSERT_TRUE(delete_member(db_, kAdmin, 30));
  auto rows = audit_rows();
  // One create and two deletes; member 30 was inserted raw and has no create row.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1], (test::AuditRow{kAdmin, "member.delete", "member", std::to_string(id),
                                     R"({"kode":"MBR-000001","nama":"Ani"})"}));
  EXPECT_EQ(rows[2], (test::AuditRow{kAdmin, "member.delete", "member", "30", R"({"kode":null,"nama":""})"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM member"), 0);
}

}  // namespace
}  // namespace orven::db
