// The statements through the dispatcher on stock postings whose sums pass 64
// bits: an opening stock and two additions of 4 × 10^18 each and a reduction
// of 5 × 10^18 on the inventory account. Every balance and total is derived
// from the exact sums and only the figure answered saturates: the inventory
// stands at 7 × 10^18, its ledger runs through the saturated figure and back,
// and the balance sheet balances.

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "app/command_table.h"
#include "app/dispatcher.h"
#include "test_support/app_fixture.h"
#include "test_support/test_db.h"

namespace orven::test {
namespace {

constexpr std::int64_t kWideAdmin = 1;
constexpr std::int64_t kWideHarga = 9'999'999'999;
constexpr std::int64_t kWideQty = 400'000'000;  // PCS of an addition
constexpr std::int64_t kWideAdded = kWideQty * kWideHarga;
constexpr std::int64_t kWideTaken = 500'000'000 * kWideHarga;
constexpr std::int64_t kWideSaturated = std::numeric_limits<std::int64_t>::max();

class AkuntansiWideSums : public ::testing::Test {
 protected:
  AkuntansiWideSums()
      : tickets_(std::vector<std::uint8_t>(32, 7)), dispatcher_(app::command_table(), app_.context(), &tickets_) {
    app_.add_user(kWideAdmin, 1, true);
    db::Db db = app_.open();
    db.exec("INSERT OR IGNORE INTO kategori (id_kategori, nama_kategori) VALUES (1, 'Umum')");
    today_ = *db.query("SELECT date('now','localtime')").first_text();
  }

  Json ok(const std::string& name, Json args) {
    args["actorId"] = kWideAdmin;
    app::Reply r = dispatcher_.call(app::Call{name, args, app_.ticket(tickets_, kWideAdmin)});
    EXPECT_TRUE(r.ok) << name << ": " << r.body.dump();
    return r.body;
  }

  // Product 1, one PCS unit bought and sold at kWideHarga, with its opening stock.
  void create_gold(std::int64_t stok_awal) {
    ok("db_create_produk",
       {{"data",
         {{"kode_produk", "P-1"},
          {"nama_produk", "Emas"},
          {"id_kategori", 1},
          {"satuan", {{{"id_satuan", 1}, {"harga_beli", kWideHarga}, {"harga_jual", kWideHarga}, {"konversi", 1}}}},
          {"stok_awal", stok_awal},
          {"stok_awal_id_satuan", 1}}}});
  }

  // The reason is the journal row's reference: the ledger orders rows of
  // the same second by it, so the references follow the postings.
  void adjust(const char* mode, std::int64_t qty, const char* alasan) {
    ok("db_adjust_stok",
       {{"data", {{"id_produk", 1}, {"mode", mode}, {"id_satuan", 1}, {"qty", qty}, {"alasan", alasan}}}});
  }

  static Json account(const Json& list, const std::string& kode) {
    for (const Json& a : list) {
      if (a["kode"] == kode) return a;
    }
    return Json();
  }

  AppFixture app_;
  app::ActorTickets tickets_;
  app::Dispatcher dispatcher_;
  std::string today_;
};

TEST_F(AkuntansiWideSums, BalancesComeFromExactSumsAndOnlyTheAnsweredFigureSaturates) {
  create_gold(kWideQty);
  adjust("tambah", kWideQty, "Q tambah 1");
  adjust("tambah", kWideQty, "Q tambah 2");
  adjust("kurang", 500'000'000, "R kurang");
  // 3 × kWideAdded passes 2^63; less kWideTaken it is back within 64 bits.
  constexpr std::int64_t stands = kWideAdded - kWideTaken + 2 * kWideAdded;

  Json sheet = ok("db_akuntansi_neraca", {{"perTanggal", today_}});
  EXPECT_EQ(sheet["seimbang"], true) << sheet.dump();
  EXPECT_EQ(account(sheet["aset"], "1300")["saldo"], stands);
  EXPECT_EQ(account(sheet["aset"], "1300")["debit"], kWideSaturated);
  EXPECT_EQ(sheet["total_aset"], stands);
  EXPECT_EQ(sheet["total_ekuitas"], stands);
  EXPECT_EQ(sheet["laba_berjalan"], 2 * kWideAdded - kWideTaken);

  Json trial = ok("db_akuntansi_neraca_saldo", {{"perTanggal", today_}});
  EXPECT_EQ(account(trial["rows"], "1300")["saldo"], stands);
  EXPECT_EQ(account(trial["rows"], "5200")["saldo"], kWideTaken - 2 * kWideAdded);
  EXPECT_EQ(trial["total_debit"], kWideSaturated);
  EXPECT_EQ(trial["total_kredit"], kWideSaturated);

  Json ledger = ok("db_akuntansi_buku_besar", {{"kode", "1300"}, {"dateStart", today_}, {"dateEnd", today_}});
  std::vector<std::int64_t> running;
  for (const Json& row : ledger["rows"]) running.push_back(row["saldo"]);
  EXPECT_EQ(running, (std::vector<std::int64_t>{kWideAdded, 2 * kWideAdded, kWideSaturated, stands}));
  EXPECT_EQ(ledger["saldo_akhir"], stands);
  // A page after the sum of the rows before it passed 64 bits runs on from it.
  Json page = ok("db_akuntansi_buku_besar",
                 {{"kode", "1300"}, {"dateStart", today_}, {"dateEnd", today_}, {"page", 2}, {"limit", 2}});
  running.clear();
  for (const Json& row : page["rows"]) running.push_back(row["saldo"]);
  EXPECT_EQ(running, (std::vector<std::int64_t>{kWideSaturated, stands}));
  EXPECT_EQ(page["saldo_akhir"], stands);
  EXPECT_EQ(page["total"], 4);

  Json pl = ok("db_akuntansi_laba_rugi", {{"dateStart", today_}, {"dateEnd", today_}});
  EXPECT_EQ(pl["laba_bersih"], 2 * kWideAdded - kWideTaken);
}

// A stock movement a file brought in at 2^53 - 1 pieces (a count's, in and
// out) is worth more than 64 bits at the unit's buying price: every reader
// that values it saturates that product as it saturates its sums, the
// journal's legs carry the largest whole number rather than a real, and the
// balance sheet still balances.
TEST_F(AkuntansiWideSums, AMovementWorthMoreThan64BitsSaturatesInEveryReader) {
  constexpr std::int64_t kPieces = 9'007'199'254'740'991;
  create_gold(5);
  {
    db::Db db = app_.open();
    for (const char* table : {"stok_masuk", "stok_keluar"}) {
      db.query(std::string("INSERT INTO ") + table +
               " (id_produk, id_satuan, qty, sumber, no_referensi, tanggal, created_at, updated_at) VALUES (1, 1, ?1, "
               "'opname', 'OPN-20260101-0001', datetime('now','localtime'), datetime('now','localtime'), "
               "datetime('now','localtime'))")
          .bind_all(kPieces)
          .run();
    }
  }
  Json journal = ok("db_akuntansi_jurnal",
                    {{"dateStart", today_}, {"dateEnd", today_}, {"search", "OPN-"}, {"page", 1}, {"limit", 50}});
  std::vector<std::int64_t> figures;
  for (const Json& row : journal["data"])
    figures.push_back(row["debit"].get<std::int64_t>() + row["kredit"].get<std::int64_t>());
  EXPECT_EQ(figures, std::vector<std::int64_t>(4, kWideSaturated)) << journal.dump();

  Json sheet = ok("db_akuntansi_neraca", {{"perTanggal", today_}});
  EXPECT_EQ(sheet["seimbang"], true) << sheet.dump();
  EXPECT_EQ(account(sheet["aset"], "1300")["saldo"], 5 * kWideHarga);
  ok("db_akuntansi_neraca_saldo", {{"perTanggal", today_}});
  ok("db_akuntansi_buku_besar", {{"kode", "1300"}, {"dateStart", today_}, {"dateEnd", today_}});
  ok("db_akuntansi_laba_rugi", {{"dateStart", today_}, {"dateEnd", today_}});
  Json loss = ok("db_laporan_laba_rugi", {{"filter", {{"date_start", today_}, {"date_end", today_}}},
                                          {"sertakanKerugianStok", true},
                                          {"bandingkan", false}});
  EXPECT_EQ(loss["baris"]["kerugian_stok"], kWideSaturated) << loss.dump();
}

}  // namespace
}  // namespace orven::test
