/*
 * Runs the expense commands by name and checks two things for each: the answer the caller gets,
 * and what was left in `pengeluaran` and `audit_log`. The helpers build the JSON arguments and
 * hand them to `run`, while direct SQL through `db_` sets up odd states and reads the results
 * back. The tests count on the fixture's one expense, id 1 with an amount of 1000, so the first
 * expense a test creates gets id 2.
 */
#include <gtest/gtest.h>

#include <thread>

#include "db/laporan/laporan_fixture.h"
#include "test_support/pinned_clock.h"

namespace orven::test {
namespace {

class Biaya : public LaporanTest {
 protected:
  // `jumlah` is Json rather than an integer so that a test can also send 1500.5 and see how the
  // command refuses it.
  static Json input(const std::string& tanggal, const std::string& kategori, const std::string& keterangan,
                    Json jumlah) {
    return {{"tanggal", tanggal}, {"kategori", kategori}, {"keterangan", keterangan}, {"jumlah", jumlah}};
  }
  Result<Json> create(const Json& data, std::int64_t actor = kReportAdmin) {
    return run("db_create_biaya", {{"actorId", actor}, {"data", data}});
  }
  Result<Json> update(std::int64_t id, const Json& data, std::int64_t actor = kReportAdmin) {
    return run("db_update_biaya", {{"actorId", actor}, {"id", id}, {"data", data}});
  }
  Result<Json> void_(std::int64_t id, const std::string& alasan, std::int64_t actor = kReportAdmin) {
    return run("db_void_biaya", {{"actorId", actor}, {"id", id}, {"alasan", alasan}});
  }
  // `kategori` and `status` are Json so that a test can tell null from an empty string. The actor
  // is fixed to the Admin.
  Result<Json> list(const std::string& start, const std::string& end, Json kategori, Json status, std::int64_t page = 1,
                    std::int64_t limit = 20) {
    return run("db_get_biaya_paginated", {{"actorId", kReportAdmin},
                                          {"dateStart", start},
                                          {"dateEnd", end},
                                          {"kategori", kategori},
                                          {"status", status},
                                          {"page", page},
                                          {"limit", limit}});
  }
  std::int64_t rows() { return db_.query("SELECT COUNT(*) FROM pengeluaran").single_int64(); }
  // Rows come back in the order they were written, each joined as action, reference and detail, so
  // one comparison covers content, order and the absence of extra rows.
  std::vector<std::string> audit_details() {
    std::vector<std::string> out;
    auto q = db_.query("SELECT aksi || ' ' || ref_id || ' ' || detail FROM audit_log ORDER BY id");
    while (q.step()) out.push_back(q.text(0));
    return out;
  }
  // Keeps the order of the page, so comparing the result also checks the sorting.
  static std::vector<std::int64_t> ids(const Json& page) {
    std::vector<std::int64_t> out;
    for (const Json& r : page["data"]) out.push_back(r["id_pengeluaran"].get<std::int64_t>());
    return out;
  }
};

// The case with every field bad expects the date's message, which pins the date as the first
// check.
TEST_F(Biaya, InputIsValidatedInOrderAndNothingIsWrittenOnARefusal) {
  const std::string k61(61, 'k');
  // 30 one-byte and 30 two-byte characters make 60 characters in 90 bytes. Its acceptance below
  // shows that the limit of 60 counts characters, not bytes.
  const std::string k60_wide = std::string(30, 'a') + [] {
    std::string s;
    for (int i = 0; i < 30; ++i) s += "\xC3\xA9";  // é, two bytes each
    return s;
  }();
  struct Case {
    Json data;
    std::string expected;  // empty: accepted
  };
  // The limits are tried from both sides: 1'000'000'000'000 is accepted and one more is refused,
  // 200 characters of description pass and 201 do not.
  const Case cases[] = {
      {input("2025-02-30", "Gaji", "Upah", 1), "Tanggal tidak valid"},
      {input("2025-13-01", "Gaji", "Upah", 1), "Tanggal tidak valid"},
      {input("", "", "", 0), "Tanggal tidak valid"},
      {input("2025-02-21", "  ", "Upah", 1), "Kategori wajib diisi"},
      {input("2025-02-21", k61, "Upah", 1), "Kategori maksimal 60 karakter"},
      {input("2025-02-21", "Gaji", " ", 1), "Keterangan wajib diisi"},
      {input("2025-02-21", "Gaji", std::string(201, 'x'), 1), "Keterangan maksimal 200 karakter"},
      {input("2025-02-21", "Gaji", "Upah", 0), "Jumlah harus lebih dari 0"},
      {input("2025-02-21", "Gaji", "Upah", -5), "Jumlah harus lebih dari 0"},
      {input("2025-02-21", "Gaji", "Upah", 1'000'000'000'001), "Jumlah terlalu besar"},
      {input("2025-02-21", "Gaji", "Upah", 1), ""},
      {input("2025-02-21", "Gaji", "Upah", 1'000'000'000'000), ""},
      {input("2025-02-21", k60_wide, std::string(200, 'x'), 5), ""},
  };
  std::int64_t before = rows();
  for (const Case& c : cases) {
    auto r = create(c.data);
    if (c.expected.empty()) {
      EXPECT_TRUE(r) << c.data.dump() << ": " << (r ? "" : r.error());
    } else {
      // Stops here on an unexpected success, since the next line reads the error.
      ASSERT_FALSE(r) << c.data.dump();
      EXPECT_EQ(r.error(), c.expected) << c.data.dump();
    }
  }
  // Only the three accepted cases may have added a row.
  EXPECT_EQ(rows(), before + 3);
  // A fraction fails while the arguments are being decoded, so the answer names the command and
  // the type instead of giving one of the validation messages above.
  auto fraction = create(input("2025-02-21", "Gaji", "Upah", 1500.5));
  ASSERT_FALSE(fraction);
  EXPECT_EQ(fraction.error(),
            "invalid args `data` for command `db_create_biaya`: invalid type: floating point `1500.5`, expected i64");
  EXPECT_EQ(rows(), before + 3);
}

TEST_F(Biaya, CreateNormalisesAndWritesItsAuditRow) {
  PinnedClock clock("2025-02-21 19:30:05");
  // Outer blanks are trimmed and inner runs of blanks become one space, including the em space
  // U+2003, so the category is stored as "Gaji Harian".
  auto id = create(input(" 2025-02-21 ", "  Gaji \u2003  Harian ", "Upah  harian", 250000));
  ASSERT_TRUE(id) << id.error();
  auto q = db_.query(
      "SELECT tanggal, kategori, deskripsi, nominal, id_user, status, created_at || ' ' || updated_at FROM pengeluaran "
      "WHERE id_pengeluaran = ?1");
  q.bind_all(id->get<std::int64_t>());
  ASSERT_TRUE(q.step());
  EXPECT_EQ(q.text(0), "2025-02-21");
  EXPECT_EQ(q.text(1), "Gaji Harian");
  EXPECT_EQ(q.text(2), "Upah harian");
  EXPECT_EQ(q.int64(3), 250000);
  EXPECT_EQ(q.int64(4), kReportAdmin);
  EXPECT_EQ(q.text(5), "aktif");
  EXPECT_EQ(q.text(6), "2025-02-21 19:30:05 2025-02-21 19:30:05");
  // The audit detail holds the normalised values and leaves the description out.
  EXPECT_EQ(audit_details(),
            (std::vector<std::string>{
                "biaya.create 2 {\"tanggal\":\"2025-02-21\",\"kategori\":\"Gaji Harian\",\"jumlah\":250000}"}));
}

TEST_F(Biaya, EditAndVoidKeepTheirOrderOfChecksAndAuditRows) {
  PinnedClock clock("2025-02-23 08:00:00");
  // The creation time is moved to three days before the pinned clock, so an edit that rewrote it
  // would show in the next check.
  db_.exec("UPDATE pengeluaran SET created_at = '2025-02-20 09:00:00' WHERE id_pengeluaran = 1");
  ASSERT_TRUE(update(1, input("2025-02-22", "Sewa Kios", "Sewa", 1200)));
  EXPECT_EQ(db_.query("SELECT id_user || ' ' || created_at || ' ' || nominal FROM pengeluaran WHERE "
                      "id_pengeluaran = 1")
                .first_text(),
            "1 2025-02-20 09:00:00 1200");
  ASSERT_TRUE(void_(1, "  Salah   catat "));
  EXPECT_EQ(audit_details(),
            (std::vector<std::string>{
                "biaya.update 1 {\"tanggal\":\"2025-02-22\",\"kategori\":\"Sewa Kios\",\"jumlah\":1200}",
                "biaya.void 1 {\"alasan\":\"Salah catat\"}"}));

  // A voided expense answers its state whatever the input holds.
  EXPECT_EQ(update(1, input("bukan tanggal", "", "", -1)).error(), "Biaya yang sudah di-void tidak dapat diedit");
  // A missing expense is also reported ahead of the bad date, so the lookup comes before the
  // validation of the input.
  EXPECT_EQ(update(99, input("bukan tanggal", "", "", -1)).error(), "Biaya tidak ditemukan");
  EXPECT_EQ(void_(1, "Lagi").error(), "Biaya sudah di-void");
  EXPECT_EQ(void_(99, "Lagi").error(), "Biaya tidak ditemukan");
  // The reason is checked before the expense is looked up.
  EXPECT_EQ(void_(99, "  ").error(), "Alasan void wajib diisi");
  // Expense 1 is already void, yet the answer is about the length: both checks of the reason come
  // before the state.
  EXPECT_EQ(void_(1, std::string(201, 'x')).error(), "Alasan void maksimal 200 karakter");
  // Still the two rows from the successful edit and void; none of the refusals added one.
  EXPECT_EQ(audit_details().size(), 2u);
  EXPECT_EQ(db_.query("SELECT void_reason || ' ' || voided_by || ' ' || voided_at || ' ' || updated_at FROM "
                      "pengeluaran WHERE id_pengeluaran = 1")
                .first_text(),
            "Salah catat 1 2025-02-23 08:00:00 2025-02-23 08:00:00");

  // Expense 1 is void by now, so getting the role message for its edit and void shows that the
  // actor is checked before the state.
  for (std::int64_t actor : {kReportKasir, kReportInactiveAdmin, std::int64_t{0}}) {
    EXPECT_EQ(create(input("2025-02-21", "Gaji", "Upah", 1), actor).error(), "Aksi ini hanya untuk Admin");
    EXPECT_EQ(update(1, input("2025-02-21", "Gaji", "Upah", 1), actor).error(), "Aksi ini hanya untuk Admin");
    EXPECT_EQ(void_(1, "x", actor).error(), "Aksi ini hanya untuk Admin");
  }
}

// The first trigger aborts updates only, so the later create still reaches its insert and fails at
// the audit row instead.
TEST_F(Biaya, AFailedPostingLeavesNoRowAndNoAuditRow) {
  db_.exec("CREATE TRIGGER no_change BEFORE UPDATE ON pengeluaran BEGIN SELECT RAISE(ABORT, 'disk penuh'); END");
  EXPECT_EQ(void_(1, "Salah").error(), "disk penuh");
  EXPECT_EQ(update(1, input("2025-02-21", "Gaji", "Upah", 5)).error(), "disk penuh");
  EXPECT_EQ(db_.query("SELECT status || nominal FROM pengeluaran WHERE id_pengeluaran = 1").first_text(), "aktif1000");
  // An audit row that takes the whole transaction down takes the expense with it.
  db_.exec("CREATE TRIGGER no_audit BEFORE INSERT ON audit_log BEGIN SELECT RAISE(ROLLBACK, 'audit gagal'); END");
  auto created = create(input("2025-02-21", "Gaji", "Upah", 5));
  ASSERT_FALSE(created);
  // RAISE(ROLLBACK) has already ended the transaction, so the error the caller sees is the
  // commit's and not the trigger's own text.
  EXPECT_EQ(created.error(), "cannot commit: the transaction was rolled back by SQLite");
  EXPECT_EQ(rows(), 1);
  EXPECT_EQ(audit_details().size(), 0u);
}

// Two voids of the same expense from two connections: exactly one wins, and the
// loser neither overwrites the winner's reason nor writes a second audit row.
TEST_F(Biaya, TwoConcurrentVoidsLeaveTheWinnersRecord) {
  // A second user who may void, so that `voided_by` tells which thread won.
  fixture_.add_user(4, 1, true);
  // One round may happen to run the two voids one after the other, so the race is repeated on a
  // fresh expense each time.
  for (int round = 0; round < 20; ++round) {
    auto id = create(input("2025-02-21", "Gaji", "Upah", 100));
    ASSERT_TRUE(id);
    std::int64_t expense = id->get<std::int64_t>();
    // Each thread writes only its own slot and the slots are read after the joins, so no lock is
    // needed.
    Status results[2] = {ok(), ok()};
    std::thread threads[2];
    for (int t = 0; t < 2; ++t) {
      // `t` is captured by value because the loop changes it while the thread runs. The other
      // captures are references, which stay valid because both threads are joined within the
      // round.
      threads[t] = std::thread([&, t] {
        db::Db db = fixture_.open();
        results[t] = db::void_expense(db, t == 0 ? kReportAdmin : 4, expense, t == 0 ? "Alasan satu" : "Alasan dua");
      });
    }
    // Both joins must come before the assertion below: a failed ASSERT returns, and destroying a
    // joinable thread ends the program.
    for (auto& th : threads) th.join();
    // Unequal flags mean exactly one success; two wins or two refusals both fail here.
    ASSERT_NE(results[0].ok(), results[1].ok()) << "round " << round;
    int winner = results[0].ok() ? 0 : 1;
    EXPECT_EQ(results[1 - winner].error(), "Biaya sudah di-void");
    auto q = db_.query("SELECT void_reason, voided_by FROM pengeluaran WHERE id_pengeluaran = ?1");
    q.bind_all(expense);
    ASSERT_TRUE(q.step());
    EXPECT_EQ(q.text(0), winner == 0 ? "Alasan satu" : "Alasan dua");
    EXPECT_EQ(q.int64(1), winner == 0 ? kReportAdmin : 4);
    auto audits = db_.query("SELECT COUNT(*) FROM audit_log WHERE aksi = 'biaya.void' AND ref_id = ?1");
    audits.bind_all(std::to_string(expense));
    EXPECT_EQ(audits.single_int64(), 1);
  }
}

TEST_F(Biaya, TheListFiltersByStatusCategoryAndPeriodAndPages) {
  ASSERT_TRUE(create(input("2025-02-20", "Gaji", "A", 10)));     // 2
  ASSERT_TRUE(create(input("2025-02-25", "Gaji", "B", 20)));     // 3
  ASSERT_TRUE(create(input("2025-02-25", "Listrik", "C", 40)));  // 4
  ASSERT_TRUE(void_(3, "Batal"));
  // The row must stay in the list, with a null `nama_user`.
  db_.exec("UPDATE pengeluaran SET id_user = 77 WHERE id_pengeluaran = 4");  // a recorder no longer there

  struct Case {
    Json kategori, status;
    std::vector<std::int64_t> ids;
    std::int64_t total, total_nominal;
  };
  // Null, "selesai" and "" all leave voided expenses out, while "semua" lists them. `total` counts
  // the listed rows, but `total_nominal` adds only active ones: with "semua" it is 1000 + 10 + 40
  // = 1050, without the voided 20. The category is trimmed, a blank one means no filter, and case
  // matters, so "gaji" finds nothing.
  const Case cases[] = {
      {nullptr, nullptr, {4, 2, 1}, 3, 1050},    {nullptr, "selesai", {4, 2, 1}, 3, 1050},
      {nullptr, "", {4, 2, 1}, 3, 1050},         {nullptr, "void", {3}, 1, 0},
      {nullptr, "semua", {4, 3, 2, 1}, 4, 1050}, {"  ", "semua", {4, 3, 2, 1}, 4, 1050},
      {" Gaji ", "semua", {3, 2}, 2, 10},        {"gaji", "semua", {}, 0, 0},
  };
  for (const Case& c : cases) {
    auto r = list("2025-02-01", "2025-02-28", c.kategori, c.status);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(ids(*r), c.ids) << c.kategori << " " << c.status;
    EXPECT_EQ((*r)["total"], c.total) << c.kategori << " " << c.status;
    EXPECT_EQ((*r)["total_nominal"], c.total_nominal) << c.kategori << " " << c.status;
  }
  auto all = list("2025-02-01", "2025-02-28", nullptr, "semua");
  EXPECT_EQ((*all)["data"][0].dump(),
            R"({"id_pengeluaran":4,"tanggal":"2025-02-25","kategori":"Listrik","keterangan":"C","jumlah":40,)"
            R"("nama_user":null,"status":"aktif","void_reason":null})");
  EXPECT_EQ((*all)["data"][1]["void_reason"], "Batal");

  // A limit of 0 acts as 1, and pages 0 and -3 act as page 1. Page 2 with a limit of 3 holds the
  // one row left of four.
  EXPECT_EQ(ids(*list("2025-02-01", "2025-02-28", nullptr, "semua", 1, 0)), (std::vector<std::int64_t>{4}));
  EXPECT_EQ(ids(*list("2025-02-01", "2025-02-28", nullptr, "semua", 0, 2)), (std::vector<std::int64_t>{4, 3}));
  EXPECT_EQ(ids(*list("2025-02-01", "2025-02-28", nullptr, "semua", -3, 2)), (std::vector<std::int64_t>{4, 3}));
  EXPECT_EQ(ids(*list("2025-02-01", "2025-02-28", nullptr, "semua", 2, 3)), (std::vector<std::int64_t>{1}));
  EXPECT_EQ(ids(*list("2025-02-01", "2025-02-28", nullptr, "semua", 1, 1000)).size(), 4u);

  // A period that ends before it starts is answered with an empty page, not an error.
  auto backwards = list("2025-02-28", "2025-02-01", nullptr, "semua");
  ASSERT_TRUE(backwards);
  EXPECT_EQ(backwards->dump(), R"({"data":[],"total":0,"total_nominal":0})");
  EXPECT_EQ(list("2025-02-30", "2025-02-28", nullptr, nullptr).error(), "Tanggal awal tidak valid");
  EXPECT_EQ(list("2025-02-01", "28-02-2025", nullptr, nullptr).error(), "Tanggal akhir tidak valid");
}

TEST_F(Biaya, CategorySuggestionsStartWithTheDefaults) {
  // These rows are void and still give suggestions. "gaji" is dropped because it differs from a
  // default only in case, and "bensin" and "Bensin" become one entry. " Sewa " keeps its blanks
  // and so stands beside the default "Sewa".
  for (const char* k : {"gaji", "Zakat", "bensin", "Bensin", "Parkir"}) {
    db_.query(
           "INSERT INTO pengeluaran (deskripsi, nominal, tanggal, kategori, status) VALUES ('x', 1, '2025-01-01', ?1, "
           "'void')")
        .bind_all(k)
        .run();
  }
  auto r = run("db_get_kategori_biaya", {{"actorId", kReportAdmin}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->dump(), R"(["Gaji","Sewa","Listrik / Air / Internet","Transportasi","Perlengkapan","Pajak & Retribusi",)"
                       R"("Lain-lain"," Sewa ","Bensin","Parkir","Zakat"])");
  EXPECT_EQ(run("db_get_kategori_biaya", {{"actorId", kReportKasir}}).error(), "Aksi ini hanya untuk Admin");
}

}  // namespace
}  // namespace orven::test
