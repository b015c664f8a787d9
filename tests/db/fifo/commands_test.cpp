/*
 * Runs the commands that read and set the cost method and that check, repair, list and rebuild the
 * FIFO layers, by name and with JSON arguments. The tests put products, purchases and sales in
 * place over a connection of their own, run a command, and then read answers, tables and the audit
 * log through fresh connections. Those setup connections are closed before the command runs,
 * except in the lock test, which keeps one open on purpose. Refusals are checked by their message
 * and by the tables and audit log staying as they were.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "db/fifo.h"
#include "test_support/app_fixture.h"
#include "test_support/counting_vfs.h"
#include "test_support/eventually.h"
#include "test_support/fifo_state.h"
#include "test_support/stock_postings.h"
#include "test_support/test_db.h"

namespace orven::db {
namespace {

constexpr std::int64_t kFifoCommandsAdmin = 1;
constexpr std::int64_t kFifoCommandsKasir = 2;
constexpr std::int64_t kFormerAdmin = 3;

class FifoCommands : public ::testing::Test {
 protected:
  // The second argument is the role and the third whether the user is active. The three users
  // cover an admin, another role, and an admin who was switched off.
  FifoCommands() {
    app_.add_user(kFifoCommandsAdmin, 1, true);
    app_.add_user(kFifoCommandsKasir, 2, true);
    app_.add_user(kFormerAdmin, 1, false);
  }
  Result<Json> run(std::string_view name, const Json& args) { return app_.run(name, args); }
  // Opens a new connection for each query, so it sees only what a command has committed.
  std::vector<std::string> rows(const std::string& sql) {
    Db db = app_.open();
    return test::dump_rows(db, sql);
  }
  std::vector<std::string> audit() {
    return rows("SELECT user_id, aksi, tabel, ref_id, detail FROM audit_log ORDER BY id");
  }
  test::AppFixture app_;
};

TEST_F(FifoCommands, CostMethodReadsFifoUntilAnAdminStoresSnapshot) {
  EXPECT_EQ(run("db_get_metode_hpp", Json::object()).value(), Json("fifo"));
  ASSERT_TRUE(run("db_set_metode_hpp", {{"actorId", kFifoCommandsAdmin}, {"metode", "snapshot"}}));
  EXPECT_EQ(run("db_get_metode_hpp", Json::object()).value(), Json("snapshot"));
  ASSERT_TRUE(
      run("db_set_metode_hpp", {{"actorId", kFifoCommandsAdmin}, {"metode", "snapshot"}}));  // again: not refused
  // Storing the value already in force is logged again, so each accepted call leaves a row.
  EXPECT_EQ(audit(), (std::vector<std::string>{"1|fifo.metode|sync_metadata|0|{\"metode\":\"snapshot\"}",
                                               "1|fifo.metode|sync_metadata|0|{\"metode\":\"snapshot\"}"}));
}

TEST_F(FifoCommands, CostMethodRefusesOtherSpellingsAndChecksTheAdminFirst) {
  // The names are matched exactly: another case, a leading blank and an empty text are all
  // refused.
  for (const char* metode : {"Snapshot", "FIFO", " fifo", ""}) {
    auto r = run("db_set_metode_hpp", {{"actorId", kFifoCommandsAdmin}, {"metode", metode}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Metode HPP tidak dikenal") << metode;
  }
  // "lifo" is invalid as well, yet the answer is the admin refusal, which shows that the actor is
  // checked before the value. Ids 0 and 99 belong to no user.
  for (std::int64_t actor : {kFifoCommandsKasir, kFormerAdmin, std::int64_t{0}, std::int64_t{99}}) {
    auto r = run("db_set_metode_hpp", {{"actorId", actor}, {"metode", "lifo"}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Aksi ini hanya untuk Admin") << actor;
  }
  EXPECT_EQ(rows("SELECT COUNT(*) FROM sync_metadata WHERE key = 'cfg.metode_hpp'"), (std::vector<std::string>{"0"}));
  EXPECT_TRUE(audit().empty());
}

TEST_F(FifoCommands, SwitchingTheCostMethodChangesNoLayerOrCost) {
  {
    Db db = app_.open();
    auto p = test::add_product(db, "P1", "Gula", 0, {{1, 1, 1'000, 0}});
    // Five pieces at 1,100 come in and two go out, so the layer keeps 3 worth 3,300 and the sale
    // costs 2,200. The query below then has non-empty layers, slices and line costs to compare.
    test::post_purchase(db, "F-1", {{p, 1, 5, 1, 1'100}});
    test::post_sale(db, "INV-1", {{p, 1, 2, 1, 1'000}});
  }
  // Packs remaining quantities and values, slice costs and line costs into one row, so a change in
  // any of them makes the two dumps differ.
  const std::string state =
      "SELECT (SELECT group_concat(jumlah_sisa || ':' || nilai_sisa) FROM stok_batch_fifo), "
      "(SELECT group_concat(hpp_subtotal) FROM stok_batch_keluar), (SELECT group_concat(hpp_fifo) FROM "
      "penjualan_detail)";
  auto before = rows(state);
  ASSERT_TRUE(run("db_set_metode_hpp", {{"actorId", kFifoCommandsAdmin}, {"metode", "snapshot"}}));
  ASSERT_TRUE(run("db_set_metode_hpp", {{"actorId", kFifoCommandsAdmin}, {"metode", "fifo"}}));
  EXPECT_EQ(rows(state), before);
}

TEST_F(FifoCommands, MaintenanceCommandsRefuseAnyoneButAnActiveAdmin) {
  {
    Db db = app_.open();
    // The product has stock 5 and no layer, so a repair or rebuild that ran in spite of the
    // refusal would create one, and the count of 0 below would fail.
    test::add_product(db, "P1", "Gula", 5);
  }
  const std::pair<const char*, Json> calls[] = {
      {"db_fifo_periksa", {{"actorId", kFifoCommandsKasir}}},
      {"db_fifo_selaraskan", {{"actorId", kFormerAdmin}}},
      {"db_fifo_layers", {{"actorId", kFifoCommandsKasir}, {"idProduk", 1}}},
      {"db_fifo_bangun_ulang", {{"actorId", 0}}},
  };
  for (const auto& [name, args] : calls) {
    auto r = run(name, args);
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error(), "Aksi ini hanya untuk Admin") << name;
  }
  EXPECT_EQ(rows("SELECT COUNT(*) FROM stok_batch_fifo"), (std::vector<std::string>{"0"}));
  EXPECT_TRUE(audit().empty());
}

TEST_F(FifoCommands, CheckListsAndRepairBringsEveryProductIntoLine) {
  {
    Db db = app_.open();
    test::add_product(db, "P1", "Gula", 5, {{1, 1, 1'000, 0}});
    test::add_product(db, "P2", "Kopi", 0);
  }
  auto listed = run("db_fifo_periksa", {{"actorId", kFifoCommandsAdmin}});
  ASSERT_TRUE(listed) << listed.error();
  // Only P1 is listed: its layers hold 0 against a stock of 5, a difference of 0 - 5 = -5. P2 has
  // neither stock nor layers and agrees with itself.
  EXPECT_EQ(listed->dump(),
            R"([{"id_produk":1,"kode_produk":"P1","nama_produk":"Gula","stok_dasar":5,"sisa_batch":0,"selisih":-5}])");

  // The answer is the number of products corrected. The second repair finds none and answers 0,
  // yet still writes its audit row.
  EXPECT_EQ(run("db_fifo_selaraskan", {{"actorId", kFifoCommandsAdmin}}).value(), Json(1));
  EXPECT_EQ(run("db_fifo_periksa", {{"actorId", kFifoCommandsAdmin}}).value(), Json::array());
  EXPECT_EQ(run("db_fifo_selaraskan", {{"actorId", kFifoCommandsAdmin}}).value(), Json(0));
  EXPECT_EQ(audit(), (std::vector<std::string>{"1|fifo.selaraskan|stok_batch_fifo|0|{\"produk\":1}",
                                               "1|fifo.selaraskan|stok_batch_fifo|0|{\"produk\":0}"}));

  auto layers = run("db_fifo_layers", {{"actorId", kFifoCommandsAdmin}, {"idProduk", 1}});
  ASSERT_TRUE(layers) << layers.error();
  ASSERT_EQ(layers->size(), 1u);
  Json layer = (*layers)[0];
  // The date depends on when the test runs, so it is removed before the texts are compared. The
  // new layer is valued at the buying price: 5 x 1,000 = 5,000.
  layer.erase("tanggal");
  EXPECT_EQ(layer.dump(), R"({"sumber":"penyesuaian","qty_awal":5,"qty":5,"total":5000,"per_unit":1000})");
  EXPECT_EQ(run("db_fifo_layers", {{"actorId", kFifoCommandsAdmin}, {"idProduk", 404}}).value(), Json::array());
}

TEST_F(FifoCommands, RepairWaitsForAWriterHoldingTheLockAndCountsWhatItWrote) {
  {
    Db db = app_.open();
    test::add_product(db, "P1", "Gula", 5, {{1, 1, 1'000, 0}});
  }
  // Another command takes the write lock and puts a second product out of
  // line; it commits only once the repair, on a connection of its own, waits
  // for that lock.
  test::CountingVfs files(app_.dir() / "data");
  Db db = app_.open();
  // An immediate transaction takes the write lock at its start and not at its first write, so the
  // repair below cannot get in before it.
  Transaction txn(db, Transaction::Mode::Immediate);
  test::add_product(db, "P2", "Kopi", 4, {{1, 1, 500, 0}});
  // The repair needs a thread of its own, because it waits for a lock that only this thread can
  // release by committing.
  auto repair = std::async(std::launch::async, [&] {
    return run("db_fifo_selaraskan", {{"actorId", kFifoCommandsAdmin}});
  });
  // The second condition ends the wait if the repair returns without waiting for the lock, so the
  // test then goes on to its checks at once.
  EXPECT_TRUE(test::eventually(
      [&] { return files.lock_waits() > 0 || repair.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  txn.commit();
  give_back(db);
  auto r = repair.get();
  ASSERT_TRUE(r) << r.error();
  // P1 was out of line from the start and P2 only since this commit. A repair that had listed the
  // products before it got the lock would answer 1.
  EXPECT_EQ(*r, Json(2));
  EXPECT_EQ(audit(), (std::vector<std::string>{"1|fifo.selaraskan|stok_batch_fifo|0|{\"produk\":2}"}));
  EXPECT_EQ(run("db_fifo_periksa", {{"actorId", kFifoCommandsAdmin}}).value(), Json::array());
}

TEST_F(FifoCommands, RebuildAnswersItsCountsAndWritesItsAuditRow) {
  {
    Db db = app_.open();
    auto p = test::add_product(db, "P1", "Gula", 0, {{1, 1, 1'000, 0}});
    test::post_purchase(db, "F-1", {{p, 1, 10, 1, 1'200}});
    test::post_sale(db, "INV-1", {{p, 1, 4, 1, 1'000}});
    test::add_product(db, "P2", "Kopi", 3, {{1, 1, 1'000, 0}});  // no history: the reconcile covers it
  }
  auto r = run("db_fifo_bangun_ulang", {{"actorId", kFifoCommandsAdmin}});
  ASSERT_TRUE(r) << r.error();
  // The purchase gives one layer, the sale one costed line, and P2 is the one product without
  // history. P1 keeps 10 - 4 = 6 pieces worth 6 x 1,200 = 7,200, P2 gets 3 x 1,000 = 3,000.
  EXPECT_EQ(r->dump(), R"({"batch":1,"baris_penjualan":1,"produk_disesuaikan":1})");
  EXPECT_EQ(audit(), (std::vector<std::string>{"1|fifo.bangun_ulang|stok_batch_fifo|0|{\"batch\":1}"}));
  EXPECT_EQ(rows("SELECT id_produk, jumlah_sisa, nilai_sisa FROM stok_batch_fifo ORDER BY id"),
            (std::vector<std::string>{"1|6|7200", "2|3|3000"}));
}

TEST_F(FifoCommands, AFailedRebuildLeavesTheDatabaseAsItWas) {
  {
    Db db = app_.open();
    auto p = test::add_product(db, "P1", "Gula", 0, {{1, 1, 1'000, 0}});
    test::post_purchase(db, "F-1", {{p, 1, 10, 1, 1'200}});
    // SQLite keeps a text it cannot convert even in an integer column, so the insert succeeds and
    // the rebuild fails when it reads the row.
    db.exec("INSERT INTO stok_keluar (id_produk, qty, tanggal) VALUES (1, 'dua', '2024-01-01')");
  }
  auto before = rows("SELECT id, jumlah_sisa, nilai_sisa FROM stok_batch_fifo");
  auto r = run("db_fifo_bangun_ulang", {{"actorId", kFifoCommandsAdmin}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Invalid column type Text at index: 3, name: qty");
  // The layer of the purchase must still be there with its old id, so nothing the rebuild did
  // before its error may remain.
  EXPECT_EQ(rows("SELECT id, jumlah_sisa, nilai_sisa FROM stok_batch_fifo"), before);
  EXPECT_TRUE(audit().empty());
}

TEST_F(FifoCommands, MissingArgumentsAreRefusedBeforeAnyWork) {
  // In turn an argument is missing, is null and has the wrong type: the text "1" is not accepted
  // as actor 1.
  EXPECT_FALSE(run("db_fifo_layers", {{"actorId", kFifoCommandsAdmin}}));
  EXPECT_FALSE(run("db_set_metode_hpp", {{"actorId", kFifoCommandsAdmin}, {"metode", nullptr}}));
  EXPECT_FALSE(run("db_fifo_selaraskan", {{"actorId", "1"}}));
}

}  // namespace
}  // namespace orven::db
