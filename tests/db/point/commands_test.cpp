/*
 * Exercises the point commands end to end: each test seeds a database through raw SQL or the
 * commands themselves, calls a command by name, and compares both the answer and the rows left
 * behind. Seeded ledger rows bypass the commands, so the cached totals on a member and the balance
 * worked out from the ledger can be set apart on purpose. The clock is pinned, which makes expiry
 * dates and timestamps exact strings. Most tests follow one member's ledger through several calls,
 * so the order of statements within a test matters.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <map>
#include <thread>

#include "app/command_table.h"
#include "base/json_body.h"
#include "db/point.h"
#include "test_support/app_fixture.h"
#include "test_support/pinned_clock.h"
#include "test_support/test_db.h"

namespace orven::db {
namespace {

// The helpers open their own connection for each call and seed rows directly, so a test can build
// ledgers the commands would not book themselves. The pinned date, 2025-03-10, is the "today" that
// every expiry date below is measured against.
class PointCommands : public ::testing::Test {
 protected:
  PointCommands() : clock_("2025-03-10 10:00:00") {}

  Result<Json> run(std::string_view name, const Json& args = Json::object()) { return app_.run(name, args); }
  // Turns either outcome into text: the error message of a refusal, or "answered " plus the JSON
  // of a success. A command that unexpectedly succeeds therefore shows its answer in the failed
  // comparison, and a test can also expect "answered null".
  std::string refusal(std::string_view name, const Json& args) {
    auto r = run(name, args);
    if (r) return "answered " + r->dump();
    return r.error();
  }
  // Gives one string per row, with columns joined by '|' and SQL nulls written as NULL, which is
  // the form the expected values below use.
  std::vector<std::string> rows(const std::string& sql) {
    Db db = app_.open();
    return test::dump_rows(db, sql);
  }
  void exec(const std::string& sql) { app_.open().exec(sql); }

  // The total goes into the member's cached total_point only; no ledger row is written, so the
  // balance stays 0 until a credit is added. The name also forms kode_member.
  std::int64_t add_member(const std::string& nama, std::int64_t total = 0) {
    Db db = app_.open();
    db.query("INSERT INTO member (kode_member, nama, telepon, total_point) VALUES (?1, ?2, '0812', ?3)")
        .bind_all("MBR-" + nama, nama, total)
        .run();
    return db.last_insert_id();
  }
  void add_sale(const std::string& id, std::int64_t id_member) {
    Db db = app_.open();
    db.query("INSERT INTO penjualan (id_penjualan, id_member, total_item, total_harga) VALUES (?1, ?2, 1, 1000)")
        .bind_all(id, id_member)
        .run();
  }
  // Writes a bare credit: the member's totals and the sale's point_didapat are left alone, and the
  // row's saldo columns are not supplied. No expiry date means the points do not lapse.
  std::int64_t add_credit(std::int64_t id_member, std::int64_t n, const std::string& created,
                          std::optional<std::string> expired = std::nullopt,
                          std::optional<std::string> sale = std::nullopt) {
    Db db = app_.open();
    db.query(
          "INSERT INTO point_log (id_member, id_penjualan, tipe, jumlah_point, keterangan, expired_at, created_at) "
          "VALUES (?1, ?2, 'kredit', ?3, 'Point dari pembelian', ?4, ?5)")
        .bind_all(id_member, sale, n, expired, created + " 10:00:00")
        .run();
    return db.last_insert_id();
  }
  // The counterpart of add_credit, with the same limits: nothing is checked against the balance
  // and the member's totals do not move.
  void add_debit(std::int64_t id_member, std::int64_t n, const std::string& created,
                 std::optional<std::string> jenis = "diskon", std::string keterangan = "Redeem diskon transaksi") {
    Db db = app_.open();
    db.query(
          "INSERT INTO point_log (id_member, tipe, jumlah_point, keterangan, jenis_redeem, created_at) "
          "VALUES (?1, 'debit', ?2, ?3, ?4, ?5)")
        .bind_all(id_member, n, keterangan, jenis, created + " 10:00:00")
        .run();
  }
  // Goes through the save command rather than SQL, so the reward must pass its checks, such as a
  // price of at least 1. A stok of -1 means no stock limit.
  std::int64_t add_hadiah(const std::string& nama, std::int64_t harga, std::int64_t stok, std::int64_t active = 1) {
    auto id = run("db_save_point_hadiah", {{"data",
                                            {{"nama_hadiah", nama},
                                             {"deskripsi", nullptr},
                                             {"harga_point", harga},
                                             {"stok", stok},
                                             {"is_active", active}}}});
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(id.ok()) << id.error();
    return id->get<std::int64_t>();
  }

  // Declared before app_ so that the time is already pinned while the application is set up, and
  // stays pinned until it is torn down.
  test::PinnedClock clock_;
  test::AppFixture app_;
};

// ---- Settings ------------------------------------------------------------------

TEST_F(PointCommands, SettingsReadTheSeededRowInKeyOrder) {
  // Compares the dumped text instead of single fields, so a change in key order fails as well as a
  // change in value.
  EXPECT_EQ(run("db_get_point_setting")->dump(),
            R"({"id":1,"is_active":1,"nominal_per_point":10000,"allow_diskon":1,"nilai_per_point":100,)"
            R"("min_redeem_diskon":10,"allow_hadiah":1,"min_redeem_hadiah":50,"expired_hari":365,)"
            R"("point_saat_diskon":1})");
  // The settings live in one row and nothing stands in for it: without the row the read is
  // refused.
  exec("DELETE FROM point_setting");
  EXPECT_EQ(refusal("db_get_point_setting", Json::object()), "Query returned no rows");
}

// The odd values (-5 for a nominal, 2 for a flag) show that saving does no range check; readers
// have to cope with whatever is stored.
TEST_F(PointCommands, SettingsSaveStoresAnyNumbersAndIgnoresAnExtraKey) {
  Json data = {{"is_active", 0},         {"nominal_per_point", -5}, {"allow_diskon", 2},      {"nilai_per_point", 250},
               {"min_redeem_diskon", 0}, {"allow_hadiah", 0},       {"min_redeem_hadiah", 7}, {"expired_hari", 0},
               {"point_saat_diskon", 0}, {"catatan", "abaikan"}};
  auto saved = run("db_save_point_setting", {{"data", data}});
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_TRUE(saved->is_null());
  // created_at is read back from the table, since saving is not meant to set it; the last column,
  // the update time, must be the pinned clock's.
  EXPECT_EQ(rows("SELECT * FROM point_setting"),
            std::vector<std::string>{fmt::format("1|0|-5|2|250|0|0|7|0|0|{}|2025-03-10 10:00:00",
                                                 rows("SELECT created_at FROM point_setting")[0])});
}

// Three bad inputs in turn: a missing field, a fraction where an integer belongs, and a repeated
// key. The rows are compared once at the end, so that single check covers all three.
TEST_F(PointCommands, SettingsSaveRefusesAMissingOrRepeatedFieldAndWritesNothing) {
  std::vector<std::string> before = rows("SELECT * FROM point_setting");
  Json data = {{"is_active", 0},         {"nominal_per_point", 5}, {"allow_diskon", 0},      {"nilai_per_point", 5},
               {"min_redeem_diskon", 5}, {"allow_hadiah", 0},      {"min_redeem_hadiah", 5}, {"expired_hari", 5}};
  EXPECT_EQ(refusal("db_save_point_setting", {{"data", data}}),
            "invalid args `data` for command `db_save_point_setting`: missing field `point_saat_diskon`");
  data["point_saat_diskon"] = 1.5;
  // The first 55 characters are exactly the part naming the argument and the command; the parser's
  // own wording after it is left open.
  EXPECT_EQ(refusal("db_save_point_setting", {{"data", data}}).substr(0, 55),
            "invalid args `data` for command `db_save_point_setting`");

  // A Json object holds one value per key, so a repeated key cannot be expressed through run().
  // The test parses raw text instead and calls the handler directly, passing the repeated keys on
  // beside the parsed value.
  const CommandRow* row = nullptr;
  for (const CommandRow& r : app::command_table()) {
    if (r.name == "db_save_point_setting") row = &r;
  }
  ASSERT_NE(row, nullptr);
  app::ParsedBody body = app::parse_json_body(
      R"({"data": {"is_active": 0, "is_active": 1, "nominal_per_point": 5, "allow_diskon": 0, "nilai_per_point": 5,
          "min_redeem_diskon": 5, "allow_hadiah": 0, "min_redeem_hadiah": 5, "expired_hari": 5,
          "point_saat_diskon": 0}})");
  std::string text;
  // If the handler does not throw, text stays empty and the comparison below fails.
  try {
    (void)row->handler(Args("db_save_point_setting", std::move(body.value), std::move(body.repeated)), app_.context());
  } catch (const ArgError& e) {
    text = e.what();
  }
  EXPECT_EQ(text, "invalid args `data` for command `db_save_point_setting`: duplicate field `is_active`");
  EXPECT_EQ(rows("SELECT * FROM point_setting"), before);
}

// ---- One balance for every reader ------------------------------------------------

TEST_F(PointCommands, EveryReaderAnswersTheSameBalanceForTheSameLedger) {
  // 100 earned (expired yesterday) of which 80 spent, then 50 that expire tomorrow: 50.
  std::int64_t m = add_member("Ani", 70);
  // The remaining 20 of these 100 points lapsed on 2025-03-09. A plain sum of credits less debits
  // would give 100 - 80 + 50 = 70, the same as the cached total set above, so a reader that
  // ignores expiry answers 70 instead of 50.
  add_credit(m, 100, "2025-01-01", "2025-03-09");
  add_debit(m, 80, "2025-02-01");
  add_credit(m, 50, "2025-03-01", "2025-03-11");
  std::int64_t payung = add_hadiah("Payung", 60, 5);
  const Json member = {{"idMember", m}};

  // From here each command that reports or relies on a balance is asked in turn. The calls up to
  // the refused redemption must book nothing, or the later ones would see a different ledger.
  EXPECT_EQ(run("db_get_saldo_point_aktif", member).value(), 50);
  EXPECT_EQ(run("db_get_point_info_member", member)->at("saldo_point"), 50);
  EXPECT_EQ(run("db_preview_point_diskon", {{"idMember", m}, {"jumlahPoint", 1000}})->at("saldo_sebelum"), 50);
  EXPECT_EQ(run("db_get_point_stat_member", member)->at("saldo_aktif"), 50);
  EXPECT_EQ(run("db_get_point_riwayat", {{"idMember", m}, {"page", 1}})->at("saldo_aktif"), 50);
  // The reward costs 60, so 60 - 50 = 10 points are lacking.
  EXPECT_EQ(run("db_get_point_hadiah_list", member)->at(0).at("kekurangan_point"), 10);
  // Too few points is an answered outcome, not an error, and the balance it reports is the
  // unchanged 50.
  EXPECT_EQ(run("db_tukar_point_hadiah", {{"idMember", m}, {"idHadiah", payung}})->at("saldo_sesudah"), 50);
  EXPECT_EQ(refusal("db_redeem_point_diskon", {{"idPenjualan", "S1"}, {"idMember", m}, {"jumlahPoint", 51}}),
            "Saldo point tidak cukup. Saldo: 50, diminta: 51");
  add_sale("S2", m);
  // 10000 at the seeded 10000 per point earns 1 point, which takes the balance from 50 to 51.
  ASSERT_TRUE(run("db_tambah_point_penjualan",
                  {{"idPenjualan", "S2"}, {"idMember", m}, {"totalDasar", 10000}, {"adaDiskon", false}}));
  EXPECT_EQ(rows("SELECT saldo_sebelum FROM point_log WHERE id_penjualan = 'S2'"), std::vector<std::string>{"50"});
  ASSERT_TRUE(run("db_clean_expired_point"));
  // The clean-up books the lapsed 20 as a debit, yet the balance stays 51 because those points had
  // already stopped counting.
  EXPECT_EQ(rows("SELECT saldo_sesudah FROM point_log WHERE keterangan LIKE 'EXPIRE:%'"),
            std::vector<std::string>{"51"});
  EXPECT_EQ(run("db_get_saldo_point_aktif", member).value(), 51);
}

// A balance past 64 bits (1,100 credits each at the row bound) reads saturated,
// and an exchange against it leaves it saturated: the balance after is
// reckoned from the true balance, not from the limit less the price.
TEST_F(PointCommands, AnExchangeAgainstASaturatedBalanceLeavesItSaturated) {
  // 1,100 credits of 9007199254740991 come to about 9.91e18, above the 64-bit limit of about
  // 9.22e18. Taking 60 off the true sum still leaves it far above the limit, whereas taking 60 off
  // the saturated value would wrongly give the limit less 60.
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  std::int64_t m = add_member("Budi");
  // The recursive query generates the 1,100 rows in one statement. No expiry is written, so all of
  // them count towards the balance.
  exec(
      fmt::format("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1100) "
                  "INSERT INTO point_log (id_member, tipe, jumlah_point, keterangan, created_at) "
                  "SELECT {}, 'kredit', 9007199254740991, 'Point dari pembelian', '2025-03-01 10:00:00' FROM n",
                  m));
  std::int64_t payung = add_hadiah("Payung", 60, 5);
  const Json member = {{"idMember", m}};
  EXPECT_EQ(run("db_get_saldo_point_aktif", member).value(), kMax);
  auto tukar = run("db_tukar_point_hadiah", {{"idMember", m}, {"idHadiah", payung}});
  ASSERT_TRUE(tukar) << tukar.error();
  EXPECT_EQ(tukar->at("saldo_sesudah"), kMax) << tukar->dump();
  EXPECT_EQ(rows("SELECT saldo_sebelum, saldo_sesudah FROM point_log WHERE jenis_redeem = 'hadiah'"),
            std::vector<std::string>{fmt::format("{}|{}", kMax, kMax)});
  EXPECT_EQ(run("db_get_saldo_point_aktif", member).value(), kMax);
}

// The same balance past 64 bits behind a discount preview and the expiry
// clean-up: both reckon from the exact balance. The preview leaves it
// saturated after the points; the clean-up's chain of balances runs
// saturated and down to the true balance it leaves (the live 100), each
// row's balance after being the next one's before.
TEST_F(PointCommands, APreviewAndTheCleanUpReckonFromABalancePastSixtyFourBits) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kRowBound = 9'007'199'254'740'991;
  // expired_at is pasted into the SQL as it stands, so callers pass either NULL or a date with its
  // own quotes.
  auto credits_at_bound = [&](std::int64_t m, const char* expired_at) {
    exec(
        fmt::format("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1100) "
                    "INSERT INTO point_log (id_member, tipe, jumlah_point, keterangan, expired_at, created_at) "
                    "SELECT {}, 'kredit', {}, 'Point dari pembelian', {}, '2025-01-10 10:00:00' FROM n",
                    m, kRowBound, expired_at));
  };
  std::int64_t live = add_member("Budi");
  credits_at_bound(live, "NULL");
  // 60 points at the seeded 100 each are worth 6000, while both balances read as the limit.
  auto preview = run("db_preview_point_diskon", {{"idMember", live}, {"jumlahPoint", 60}});
  ASSERT_TRUE(preview) << preview.error();
  EXPECT_EQ(preview->dump(), fmt::format(R"({{"point_digunakan":60,"potongan_rupiah":6000,"saldo_sebelum":{0},)"
                                         R"("saldo_sesudah":{0}}})",
                                         kMax));

  std::int64_t expiring = add_member("Citra");
  credits_at_bound(expiring, "'2025-03-01'");
  // The only credit of this member that does not lapse, and so the balance the chain must end on.
  add_credit(expiring, 100, "2025-03-05");
  // The answer counts the credits written off, one for each lapsed row. The other member's credits
  // have no expiry and add nothing to it.
  ASSERT_EQ(run("db_clean_expired_point").value(), 1100);
  std::vector<std::string> chain = rows(fmt::format(
      "SELECT saldo_sebelum, saldo_sesudah FROM point_log WHERE id_member = {} AND keterangan LIKE 'EXPIRE:%' "
      "ORDER BY id",
      expiring));
  // Asserted before front() and back() are used, since both need a chain that is not empty.
  ASSERT_EQ(chain.size(), 1100u);
  EXPECT_EQ(chain.front(), fmt::format("{0}|{0}", kMax));
  // The last write-off starts from one lapsed credit plus the live 100. Earlier, with 1,025
  // credits left, the sum is still over the limit, and with 1,024 it is 9223372036854774884, just
  // below it; from that point the exact values show.
  EXPECT_EQ(chain.back(), fmt::format("{}|100", kRowBound + 100));
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
    // The part after '|' is the balance after, the part before it the balance before; the texts
    // are compared, so no number has to be parsed.
    std::string after = chain[i].substr(chain[i].find('|') + 1);
    ASSERT_EQ(after, chain[i + 1].substr(0, chain[i + 1].find('|'))) << "row " << i;
  }
  EXPECT_EQ(run("db_get_saldo_point_aktif", {{"idMember", expiring}}).value(), 100);
}

// ---- Member queries ------------------------------------------------------------------

TEST_F(PointCommands, MemberSummaryCountsOnlyTheValueOneAsOn) {
  // The balance of 10 sits exactly on the discount minimum of 10, so redeeming is allowed at the
  // minimum itself, and it lies below the reward minimum of 50.
  std::int64_t m = add_member("Ani");
  add_credit(m, 10, "2025-03-01");
  EXPECT_EQ(run("db_get_point_info_member", {{"idMember", m}})->dump(),
            fmt::format(R"({{"id_member":{},"nama":"Ani","saldo_point":10,"nilai_diskon":1000,)"
                        R"("bisa_redeem_diskon":true,"bisa_redeem_hadiah":false,"min_redeem_diskon":10,)"
                        R"("min_redeem_hadiah":50,"nilai_per_point":100,"nominal_per_point":10000,)"
                        R"("allow_diskon":true,"allow_hadiah":true}})",
                        m));
  // A flag of 2 must read as off even though it is not zero. The huge point value makes 10 times
  // nilai_per_point overflow, which has to stop at the limit rather than wrap.
  exec("UPDATE point_setting SET allow_diskon = 2, nilai_per_point = 9223372036854775807");
  Json info = run("db_get_point_info_member", {{"idMember", m}}).value();
  EXPECT_EQ(info["allow_diskon"], false);
  EXPECT_EQ(info["bisa_redeem_diskon"], false);
  EXPECT_EQ(info["nilai_diskon"], std::numeric_limits<std::int64_t>::max()) << "saturates";
  // Only one member exists, so the next id is unknown. Here an unknown member is refused, unlike
  // in the preview and the statistics, which answer with zeros.
  EXPECT_EQ(refusal("db_get_point_info_member", {{"idMember", m + 1}}),
            "Member tidak ditemukan: Query returned no rows");
}

// 50 asked against a balance of 30 is cut to 30, and -5 is raised to 0, so a preview never refuses
// for its amount. An unknown member simply has a balance of 0.
TEST_F(PointCommands, PreviewHoldsThePointsBetweenZeroAndTheBalance) {
  std::int64_t m = add_member("Ani");
  add_credit(m, 30, "2025-03-01");
  EXPECT_EQ(run("db_preview_point_diskon", {{"idMember", m}, {"jumlahPoint", 50}})->dump(),
            R"({"point_digunakan":30,"potongan_rupiah":3000,"saldo_sebelum":30,"saldo_sesudah":0})");
  EXPECT_EQ(run("db_preview_point_diskon", {{"idMember", m}, {"jumlahPoint", -5}})->dump(),
            R"({"point_digunakan":0,"potongan_rupiah":0,"saldo_sebelum":30,"saldo_sesudah":30})");
  EXPECT_EQ(run("db_preview_point_diskon", {{"idMember", 999}, {"jumlahPoint", 5}})->at("saldo_sebelum"), 0);
}

TEST_F(PointCommands, HistoryPagesFifteenRowsNewestFirst) {
  std::int64_t m = add_member("Ani");
  // All 31 rows carry the same created_at, so the newest-first order has to be settled by
  // something other than the time. The amount equals the insertion order, which lets the checks
  // below recognise rows.
  for (int i = 1; i <= 31; ++i) add_credit(m, i, "2025-03-01");
  auto page = [&](std::int64_t p) { return run("db_get_point_riwayat", {{"idMember", m}, {"page", p}}).value(); };
  EXPECT_EQ(page(1)["data"].size(), 15u);
  EXPECT_EQ(page(1)["data"][0]["jumlah_point"], 31);
  EXPECT_EQ(page(2)["data"].size(), 15u);
  EXPECT_EQ(page(3)["data"].size(), 1u);
  EXPECT_EQ(page(3)["data"][0]["jumlah_point"], 1);
  EXPECT_EQ(page(4)["data"].size(), 0u);
  EXPECT_EQ(page(4)["total"], 31);
  // A page below 1 shows the first page's rows but is echoed back as it was asked for.
  EXPECT_EQ(page(0)["data"], page(1)["data"]);
  EXPECT_EQ(page(0)["page"], 0);
  // The offset is (page - 1) * 15, which overflows for the largest page; it must give an empty
  // page and not wrap round to real rows. The smallest value must not overflow either, and reads
  // as the first page.
  EXPECT_EQ(page(std::numeric_limits<std::int64_t>::max())["data"].size(), 0u) << "an offset past the range";
  EXPECT_EQ(page(std::numeric_limits<std::int64_t>::min())["data"], page(1)["data"]);
  Json first = page(3)["data"][0];
  // The saldo fields are 0 because add_credit does not write them; history shows what the row
  // stores and does not work them out again.
  EXPECT_EQ(first.dump(), fmt::format(R"({{"id":{},"tipe":"kredit","jumlah_point":1,"saldo_sebelum":0,)"
                                      R"("saldo_sesudah":0,"keterangan":"Point dari pembelian","jenis_redeem":null,)"
                                      R"("expired_at":null,"created_at":"2025-03-01 10:00:00"}})",
                                      first["id"].get<std::int64_t>()));
  EXPECT_EQ(page(1)["per_page"], 15);
  // 1 + 2 + ... + 31 = 496: the balance covers the whole ledger, not the page shown.
  EXPECT_EQ(page(1)["saldo_aktif"], 496);
}

// The 5 spent come off the lapsing 100, so 95 are written off. Used is then 5 + 95 = 100, earned
// 100 + 20 = 120, and the difference is the active balance of 20.
TEST_F(PointCommands, LedgerTotalsCountExpiredCreditsAndWriteOffs) {
  std::int64_t m = add_member("Ani");
  add_credit(m, 100, "2025-01-01", "2025-03-01");
  add_credit(m, 20, "2025-01-01");
  add_debit(m, 5, "2025-02-01");
  ASSERT_EQ(run("db_clean_expired_point").value(), 1);
  EXPECT_EQ(run("db_get_point_stat_member", {{"idMember", m}})->dump(),
            R"({"saldo_aktif":20,"total_earned":120,"total_used":100})");
  EXPECT_EQ(run("db_get_point_stat_member", {{"idMember", 999}})->dump(),
            R"({"saldo_aktif":0,"total_earned":0,"total_used":0})");
}

// ---- Sale point commands --------------------------------------------------------------

TEST_F(PointCommands, SaleCreditIsBookedOncePerSaleAndMember) {
  std::int64_t ani = add_member("Ani");
  std::int64_t budi = add_member("Budi");
  add_sale("S1", ani);
  // The sale is fixed to S1, so the calls differ only in member, total and discount, and their
  // order decides which of them finds a credit already booked.
  auto credit = [&](std::int64_t member, std::int64_t total, bool diskon = false) {
    return run("db_tambah_point_penjualan",
               {{"idPenjualan", "S1"}, {"idMember", member}, {"totalDasar", total}, {"adaDiskon", diskon}})
        .value();
  };
  // Points are whole multiples of 10000: 9999 earns 0, 25999 earns 2, and a negative total earns 0
  // rather than taking points away. A result of 0 books nothing, so it does not use up the sale's
  // one credit.
  EXPECT_EQ(credit(ani, 9999), 0);
  EXPECT_EQ(credit(ani, -20000), 0);
  EXPECT_EQ(credit(ani, 25999), 2);
  EXPECT_EQ(credit(ani, 25999), 0) << "once per sale and member";
  EXPECT_EQ(credit(budi, 25999), 2) << "another member of the same sale";
  // Just two rows despite five calls. The expiry is the booking date plus the 365 days from the
  // settings.
  EXPECT_EQ(rows("SELECT id_member, tipe, jumlah_point, saldo_sebelum, saldo_sesudah, keterangan, expired_at, "
                 "created_at FROM point_log ORDER BY id"),
            (std::vector<std::string>{
                fmt::format("{}|kredit|2|0|2|Point dari pembelian|2026-03-10|2025-03-10 10:00:00", ani),
                fmt::format("{}|kredit|2|0|2|Point dari pembelian|2026-03-10|2025-03-10 10:00:00", budi)}));
  // The second member's credit does not add to the sale's figure, which stays 2 and not 4.
  EXPECT_EQ(rows("SELECT point_didapat FROM penjualan"), std::vector<std::string>{"2"});
  EXPECT_EQ(rows("SELECT total_point, total_point_earned FROM member ORDER BY id_member"),
            (std::vector<std::string>{"2|2", "2|2"}));

  // An expired_hari of 0 means points without expiry, and point_saat_diskon of 0 means a
  // discounted sale earns nothing. The first S2 call therefore gives 0, and the second, without a
  // discount, gives 50000 / 10000 = 5.
  exec("UPDATE point_setting SET expired_hari = 0, point_saat_diskon = 0");
  add_sale("S2", ani);
  EXPECT_EQ(run("db_tambah_point_penjualan",
                {{"idPenjualan", "S2"}, {"idMember", ani}, {"totalDasar", 50000}, {"adaDiskon", true}})
                .value(),
            0);
  EXPECT_EQ(run("db_tambah_point_penjualan",
                {{"idPenjualan", "S2"}, {"idMember", ani}, {"totalDasar", 50000}, {"adaDiskon", false}})
                .value(),
            5);
  EXPECT_EQ(rows("SELECT expired_at FROM point_log WHERE id_penjualan = 'S2'"), std::vector<std::string>{"NULL"});
  exec("DELETE FROM point_setting");
  EXPECT_EQ(refusal("db_tambah_point_penjualan",
                    {{"idPenjualan", "S3"}, {"idMember", ani}, {"totalDasar", 50000}, {"adaDiskon", false}}),
            "Query returned no rows");
}

// The cached total and the ledger both start at 40 so that both can be checked after the
// redemption. The refused amounts come first, and the debit count in between shows they left no
// row.
TEST_F(PointCommands, RedeemRefusesNoPointsAndPointsBeyondTheBalance) {
  std::int64_t m = add_member("Ani", 40);
  add_credit(m, 40, "2025-03-01");
  auto redeem = [&](std::int64_t points) {
    return refusal("db_redeem_point_diskon", {{"idPenjualan", "S1"}, {"idMember", m}, {"jumlahPoint", points}});
  };
  EXPECT_EQ(redeem(0), "Pemakaian point tidak valid");
  EXPECT_EQ(redeem(-3), "Pemakaian point tidak valid");
  EXPECT_EQ(redeem(50), "Saldo point tidak cukup. Saldo: 40, diminta: 50");
  EXPECT_EQ(rows("SELECT COUNT(*) FROM point_log WHERE tipe = 'debit'"), std::vector<std::string>{"0"});
  // Spending the whole balance is allowed. No penjualan row exists for S1, so the redemption does
  // not depend on one.
  EXPECT_EQ(redeem(40), "answered null");
  EXPECT_EQ(rows("SELECT id_penjualan, jumlah_point, saldo_sebelum, saldo_sesudah, keterangan, jenis_redeem "
                 "FROM point_log WHERE tipe = 'debit'"),
            std::vector<std::string>{"S1|40|40|0|Redeem diskon transaksi|diskon"});
  EXPECT_EQ(rows("SELECT total_point, total_point_used FROM member"), std::vector<std::string>{"0|40"});
}

TEST_F(PointCommands, RollbackOfACreditAlreadyWrittenOffLowersTheTotalOnlyByWhatIsLeft) {
  std::int64_t m = add_member("Ani");
  add_sale("S1", m);
  // With 10 days of validity, the credit booked on 2025-03-10 lapses on 2025-03-20, and the 11
  // days added below go just past that.
  exec("UPDATE point_setting SET expired_hari = 10");
  ASSERT_EQ(run("db_tambah_point_penjualan",
                {{"idPenjualan", "S1"}, {"idMember", m}, {"totalDasar", 300000}, {"adaDiskon", false}})
                .value(),
            30);
  ASSERT_TRUE(run("db_redeem_point_diskon", {{"idPenjualan", "S1"}, {"idMember", m}, {"jumlahPoint", 10}}));
  add_credit(m, 50, "2025-03-10");
  // add_credit leaves the cached total alone, so it is raised by hand to 30 - 10 + 50 = 70 to
  // agree with the ledger.
  exec("UPDATE member SET total_point = total_point + 50");
  clock_.advance_days(11);
  ASSERT_EQ(run("db_clean_expired_point").value(), 1);  // the unspent 20 of the sale's 30
  // The write-off lowers the total from 70 to 50 but is not counted as used, which stays at the 10
  // redeemed. Earned is 30 because the 50 were seeded directly.
  EXPECT_EQ(rows("SELECT total_point, total_point_earned, total_point_used FROM member"),
            std::vector<std::string>{"50|30|10"});

  EXPECT_TRUE(run("db_rollback_point_penjualan", {{"idPenjualan", "S1"}})->is_null());
  // Rolling back removes the sale's credit together with its write-off, but keeps the redemption.
  EXPECT_EQ(rows("SELECT tipe, jumlah_point, keterangan FROM point_log ORDER BY id"),
            (std::vector<std::string>{"debit|10|Redeem diskon transaksi", "kredit|50|Point dari pembelian"}));
  // Of the 30 credited, 20 had already left the total through the write-off, so only 10 more come
  // off: 50 - 10 = 40. Taking off the full 30 would leave 20, no longer matching the balance of 40
  // checked next.
  EXPECT_EQ(rows("SELECT total_point, total_point_earned, total_point_used FROM member"),
            std::vector<std::string>{"40|0|10"});
  EXPECT_EQ(run("db_get_saldo_point_aktif", {{"idMember", m}}).value(), 40);
  EXPECT_EQ(rows("SELECT point_didapat FROM penjualan"), std::vector<std::string>{"0"});

  add_sale("S2", m);
  // S2 has no ledger rows at all, yet its point_didapat must still be reset.
  exec("UPDATE penjualan SET point_didapat = 4 WHERE id_penjualan = 'S2'");
  EXPECT_TRUE(run("db_rollback_point_penjualan", {{"idPenjualan", "S2"}})->is_null());
  EXPECT_EQ(rows("SELECT point_didapat FROM penjualan WHERE id_penjualan = 'S2'"), std::vector<std::string>{"0"});
}

// ---- Rewards ------------------------------------------------------------------------------

TEST_F(PointCommands, CatalogueListsActiveRewardsCheapestFirstJudgedByTheBalance) {
  std::int64_t m = add_member("Ani");
  add_credit(m, 50, "2025-03-01");
  // Each reward covers one case against a balance of 50: too dear, exactly affordable, sold out, a
  // negative stok other than -1, and inactive, which is not listed.
  add_hadiah("Payung", 80, -1);
  add_hadiah("Gelas", 50, -1);
  add_hadiah("Kaos", 20, 0);
  add_hadiah("Topi", 30, -5);
  add_hadiah("Tas", 10, 3, 0);
  std::vector<std::string> seen;
  Json list = run("db_get_point_hadiah_list", {{"idMember", m}}).value();
  for (const Json& r : list) {
    seen.push_back(fmt::format("{} {} {}", r["nama_hadiah"].get<std::string>(), r["bisa_tukar"].get<bool>(),
                               r["kekurangan_point"].get<std::int64_t>()));
  }
  // Stock and points are judged separately: Kaos and Topi cannot be exchanged although nothing is
  // lacking, while Payung lacks 80 - 50 = 30. The shortfall does not go below 0.
  EXPECT_EQ(seen, (std::vector<std::string>{"Kaos false 0", "Topi false 0", "Gelas true 0", "Payung false 30"}));
  // Without a member the balance counts as 0, so the whole price of 50 is lacking.
  Json without = run("db_get_point_hadiah_list", {{"idMember", nullptr}}).value();
  EXPECT_EQ(without[2].dump(), fmt::format(R"({{"id":{},"nama_hadiah":"Gelas","deskripsi":null,"foto":null,)"
                                           R"("harga_point":50,"stok":-1,"is_active":1,"bisa_tukar":false,)"
                                           R"("kekurangan_point":50}})",
                                           without[2]["id"].get<std::int64_t>()));
}

// Follows one reward through its life: without an id the save inserts, with a known id it updates
// and answers that same id, and with an unknown id it is refused instead of inserting.
TEST_F(PointCommands, SaveRefusesAPriceBelowOneAndAnUnknownRewardAndDeleteAlwaysAnswersNull) {
  Json data = {{"nama_hadiah", "  Payung  "},
               {"deskripsi", "Biru"},
               {"foto", nullptr},
               {"harga_point", 0},
               {"stok", -3},
               {"is_active", 1}};
  EXPECT_EQ(refusal("db_save_point_hadiah", {{"data", data}}), "Harga point minimal 1");
  data["harga_point"] = 40;
  std::int64_t id = run("db_save_point_hadiah", {{"data", data}})->get<std::int64_t>();
  data["id"] = id + 100;
  EXPECT_EQ(refusal("db_save_point_hadiah", {{"data", data}}), "Hadiah tidak ditemukan (mungkin sudah dihapus)");
  data["id"] = id;
  data["is_active"] = 0;
  data["bisa_tukar"] = true;  // a listed row sent back as it came
  EXPECT_EQ(run("db_save_point_hadiah", {{"data", data}}).value(), id);
  // The name keeps its surrounding blanks and the stok of -3 is stored as given; only the price is
  // held to a minimum.
  EXPECT_EQ(rows("SELECT nama_hadiah, deskripsi, foto, harga_point, stok, is_active, created_at, updated_at "
                 "FROM point_hadiah"),
            std::vector<std::string>{"  Payung  |Biru|NULL|40|-3|0|2025-03-10 10:00:00|2025-03-10 10:00:00"});
  EXPECT_TRUE(run("db_delete_point_hadiah", {{"id", id}})->is_null());
  // Deleting a reward that is already gone is not an error.
  EXPECT_TRUE(run("db_delete_point_hadiah", {{"id", id}})->is_null());
  EXPECT_EQ(rows("SELECT COUNT(*) FROM point_hadiah"), std::vector<std::string>{"0"});
}

// The exchange has two ways to say no: a record with sukses false for too few points or no stock,
// and an error for a reward that cannot be offered. The calls build on each other, since the
// successful one uses up the only unit.
TEST_F(PointCommands, ExchangeAnswersEachOutcomeWithItsRecord) {
  std::int64_t m = add_member("Ani", 40);
  add_credit(m, 40, "2025-03-01");
  std::int64_t gelas = add_hadiah("Gelas", 25, 1);
  std::int64_t payung = add_hadiah("Payung", 50, -1);
  std::int64_t off = add_hadiah("Tas", 5, 9, 0);
  auto tukar = [&](std::int64_t id) {
    auto r = run("db_tukar_point_hadiah", {{"idMember", m}, {"idHadiah", id}});
    return r ? r->dump() : r.error();
  };
  EXPECT_EQ(tukar(payung), R"({"sukses":false,"message":"Point tidak cukup. Saldo: 40 pt, dibutuhkan: 50 pt",)"
                           R"("saldo_sesudah":40})");
  EXPECT_EQ(tukar(off), "Hadiah tidak ditemukan atau tidak aktif");
  EXPECT_EQ(tukar(999), "Hadiah tidak ditemukan atau tidak aktif");
  EXPECT_EQ(tukar(gelas), R"({"sukses":true,"message":"Berhasil menukar 25 pt dengan 'Gelas'","saldo_sesudah":15})");
  // The balance is now 15 against a price of 25, so points are short as well; the answer shows
  // that stock is checked first.
  EXPECT_EQ(tukar(gelas), R"({"sukses":false,"message":"Stok hadiah 'Gelas' habis","saldo_sesudah":0})");
  EXPECT_EQ(rows("SELECT id_penjualan, tipe, jumlah_point, saldo_sebelum, saldo_sesudah, keterangan, jenis_redeem, "
                 "id_hadiah, expired_at FROM point_log WHERE tipe = 'debit'"),
            std::vector<std::string>{fmt::format("NULL|debit|25|40|15|Tukar hadiah: Gelas|hadiah|{}|NULL", gelas)});
  // Only the exchanged reward loses a unit; the unlimited -1 must not be counted down.
  EXPECT_EQ(rows("SELECT stok FROM point_hadiah ORDER BY id"), (std::vector<std::string>{"0", "-1", "9"}));
  EXPECT_EQ(rows("SELECT total_point, total_point_used FROM member"), std::vector<std::string>{"15|25"});

  // The save command refuses a price of 0, so it is written by SQL to show that the exchange
  // checks the price again for itself.
  exec(fmt::format("UPDATE point_hadiah SET harga_point = 0 WHERE id = {}", payung));
  EXPECT_EQ(tukar(payung), "Harga point minimal 1");
}

// The cached total still says 100 and no clean-up has run; an exchange trusting either the total
// or the raw credits would go through.
TEST_F(PointCommands, ExpiredPointsBuyNothingBeforeTheCleanUp) {
  std::int64_t m = add_member("Ani", 100);
  add_credit(m, 100, "2025-01-01", "2025-03-09");
  std::int64_t payung = add_hadiah("Payung", 50, -1);
  EXPECT_EQ(run("db_tukar_point_hadiah", {{"idMember", m}, {"idHadiah", payung}})->at("sukses"), false);
}

TEST_F(PointCommands, TenConcurrentExchangesOfTheLastUnitBookOne) {
  std::int64_t m = add_member("Ani", 1000);
  // 1000 points would pay for all ten exchanges at 10 each, so the single unit in stock is the
  // only thing that can turn a call down.
  add_credit(m, 1000, "2025-03-01");
  std::int64_t gelas = add_hadiah("Gelas", 10, 1);
  std::atomic<int> sukses = 0;
  std::atomic<int> habis = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 10; ++i) {
    threads.emplace_back([&] {
      auto r = run("db_tukar_point_hadiah", {{"idMember", m}, {"idHadiah", gelas}});
      // A call that fails with an error raises neither counter, so 1 and 9 together show that all
      // ten calls got a proper answer.
      if (r && r->at("sukses") == true) ++sukses;
      if (r && r->at("message") == "Stok hadiah 'Gelas' habis") ++habis;
    });
  }
  // The threads capture locals by reference, so they are joined before the counters are read and
  // before those locals go away.
  for (auto& t : threads) t.join();
  EXPECT_EQ(sukses, 1);
  EXPECT_EQ(habis, 9);
  EXPECT_EQ(rows("SELECT stok FROM point_hadiah"), std::vector<std::string>{"0"});
  EXPECT_EQ(rows("SELECT COUNT(*) FROM point_log WHERE tipe = 'debit'"), std::vector<std::string>{"1"});
}

// ---- Access ---------------------------------------------------------------------------------

TEST_F(PointCommands, TheCounterCommandsAreOpenToEverySignedInUserAndTheRestToTheAdmin) {
  // The two maps are compared whole, so a point command that is added, removed or given another
  // access level fails here until this table is changed with it.
  const std::map<std::string_view, Access> expected = {
      {"db_get_point_info_member", Access::SignedIn}, {"db_preview_point_diskon", Access::SignedIn},
      {"db_clean_expired_point", Access::SignedIn},   {"db_get_point_hadiah_list", Access::SignedIn},
      {"db_tukar_point_hadiah", Access::SignedIn},    {"db_get_point_setting", Access::Admin},
      {"db_save_point_setting", Access::Admin},       {"db_get_point_riwayat", Access::Admin},
      {"db_get_point_stat_member", Access::Admin},    {"db_get_saldo_point_aktif", Access::Admin},
      {"db_save_point_hadiah", Access::Admin},        {"db_delete_point_hadiah", Access::Admin},
      {"db_tambah_point_penjualan", Access::Admin},   {"db_redeem_point_diskon", Access::Admin},
      {"db_rollback_point_penjualan", Access::Admin},
  };
  std::map<std::string_view, Access> found;
  for (const CommandRow& row : point_commands()) found[row.name] = row.access;
  EXPECT_EQ(found, expected);
}

}  // namespace
}  // namespace orven::db
