// Every command of the table that moves money, points or stock makes its
// synced commit before it answers: once the answer is out, nothing it wrote
// to pos.db or its WAL waits for a later sync, which is all a power cut keeps.
// A command that keeps NORMAL leaves its commit unsynced, as the first row
// shows the file system noticing.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "db/backup/backup_fixture.h"
#include "test_support/counting_vfs.h"
#include "test_support/pinned_clock.h"

namespace orven::db {
namespace {

// Serves both as the caller and as the actor named in the arguments, so the two agree.
constexpr std::int64_t kSyncAdmin = 1;

// Seeds what the commands under test cannot make for themselves here: a member with points to
// spend, a member with lapsed points and a supplier. Products, sales and purchases come from the
// commands as the test runs.
class PostingSync : public BackupTest {
 protected:
  PostingSync() {
    // Members are initialised before this body runs, so the clock is already pinned and the
    // counting file system registered when this first connection opens.
    Db db = open();
    db.query("INSERT INTO member (kode_member, nama) VALUES ('MBR-1', 'Ani')").run();
    // Taken at once, because the next insert into a table replaces the last id.
    member_ = db.last_insert_id();
    // 200 points to spend, and 30 of another member that expired last week.
    db.query(
          "INSERT INTO point_log (id_member, tipe, jumlah_point, saldo_sebelum, saldo_sesudah, keterangan, "
          "created_at) VALUES (?1, 'kredit', 200, 0, 200, 'Saldo awal', '2025-03-01 10:00:00')")
        .bind_all(member_)
        .run();
    // The balance on the member row is stored apart from the log, so it is set by hand to the
    // log's sum: 200 here, and 30 for the other member.
    db.query("UPDATE member SET total_point = 200, total_point_earned = 200 WHERE id_member = ?1")
        .bind_all(member_)
        .run();
    db.query("INSERT INTO member (kode_member, nama) VALUES ('MBR-2', 'Budi')").run();
    std::int64_t lapsed = db.last_insert_id();
    // Expires on 2025-03-03, before the pinned 2025-03-10. This gives db_clean_expired_point
    // something to write; its row expects a write and would fail without one.
    db.query(
          "INSERT INTO point_log (id_member, tipe, jumlah_point, keterangan, expired_at, created_at) "
          "VALUES (?1, 'kredit', 30, 'Point dari pembelian', '2025-03-03', '2025-01-03 10:00:00')")
        .bind_all(lapsed)
        .run();
    db.query("UPDATE member SET total_point = 30, total_point_earned = 30 WHERE id_member = ?1").bind_all(lapsed).run();
    db.query("INSERT INTO supplier (nama) VALUES ('PT Sumber')").run();
    supplier_ = db.last_insert_id();
  }

  // The stream is a temporary that closes at the end of its statement, so the text is written out
  // before a command opens the returned path.
  fs::path file(const std::string& name, const std::string& text) {
    fs::path path = fx_.dir() / name;
    std::ofstream(path) << text;
    return path;
  }

  // A file of the online edition with one category and one product.
  fs::path legacy_file() {
    // Built while the row's arguments are made, before the counters are cleared, so these writes
    // do not count as the import's own.
    fs::path path = fx_.dir() / "lama.db";
    sqlite3* raw = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    EXPECT_EQ(
        sqlite3_exec(raw,
                     "CREATE TABLE kategori (id_kategori INTEGER PRIMARY KEY, nama_kategori TEXT, urutan INTEGER);"
                     "CREATE TABLE data_produk (id_produk INTEGER PRIMARY KEY, id_kategori INTEGER, "
                     "  kode_produk TEXT, nama_produk TEXT, stok_dasar INTEGER);"
                     "INSERT INTO kategori VALUES (1, 'Minuman', 1);"
                     "INSERT INTO data_produk VALUES (1, 1, 'A1', 'Teh', 7);",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    // Closed before the path is handed over, so the import does not meet a connection the test
    // still holds.
    sqlite3_close(raw);
    return path;
  }

  // A unit costs 10,000, so two units give the subtotal 20,000, which the checkout row sends as
  // its total. produk_ is read at the time of the call and must have been set by the
  // db_adjust_stok row.
  Json sale_line(std::int64_t jumlah) const {
    return Json{{"id_produk", produk_},        {"id_satuan", 1},   {"harga_jual", 10'000}, {"jumlah", jumlah},
                {"subtotal", jumlah * 10'000}, {"is_bonus", false}};
  }
  // Four units at 6,000 make the subtotal 24,000. With bayar at 0 the whole sum stays owed, which
  // gives db_bayar_tagihan a debt to pay.
  Json purchase(const std::string& faktur) const {
    return Json{{"idSupplier", supplier_},
                {"noFaktur", faktur},
                {"diskon", 0},
                {"bayar", 0},
                {"items", Json::array({{{"id_produk", produk_},
                                        {"nama_produk", "Teh Sync"},
                                        {"id_satuan", 1},
                                        {"nama_satuan", "PCS"},
                                        {"konversi", 1},
                                        {"qty", 4},
                                        {"harga_beli", 6'000},
                                        {"harga_jual", 10'000},
                                        {"subtotal", 24'000},
                                        {"id_produk_satuan", nullptr}}})},
                {"actorId", kSyncAdmin},
                {"jatuhTempo", "2025-04-10"}};
  }
  // Only the amount varies, so the update from 700 to 750 has a real change to write.
  static Json expense(std::int64_t jumlah) {
    return Json{{"tanggal", "2025-03-10"}, {"kategori", "Gaji"}, {"keterangan", "Upah"}, {"jumlah", jumlah}};
  }

  // Puts today after the lapsed points' expiry and before the purchase's due date of 2025-04-10.
  test::PinnedClock clock_{"2025-03-10 10:00:00"};
  // Registered before any command runs, so every connection a command opens
  // goes through it.
  test::CountingVfs files_{data_dir()};
  std::int64_t member_ = 0;
  std::int64_t supplier_ = 0;
  // Stays 0 until the db_adjust_stok row copies the new product's id here.
  std::int64_t produk_ = 0;
};

// Runs the rows in order against one shop. For each row it builds the arguments, clears the
// counters, runs the command, keeps the answer, and then compares the files written and still
// unsynced with what the row expects.
TEST_F(PostingSync, EveryCommandThatMovesMoneyPointsOrStockIsSyncedBeforeItAnswers) {
  // The sets are searched by full path text, so the name must be in resolved form. A name that
  // matched nothing would make the unsynced checks pass for the wrong reason; the check that
  // something was written catches that.
  const std::string db_file = (fs::weakly_canonical(data_dir()) / "pos.db").string();
  const std::string wal_file = db_file + "-wal";
  // Indexing a command that has not run yet gives a null value, so a row moved ahead of the one it
  // depends on would send null instead of an id.
  std::map<std::string, Json> answer;  // by command, its latest answer

  struct Row {
    std::string command;
    // A function and not a ready value, because the arguments use ids that exist only after
    // earlier rows have answered.
    std::function<Json()> args;
    // Whether the command's commit must be synced when it answers (false:
    // the command keeps NORMAL).
    bool synced = true;
    // Whether it writes pos.db through SQLite (the restore swaps the file
    // instead); a restored file keeps the backup's journal mode, so a commit
    // after it may go to pos.db itself rather than the WAL.
    bool writes = true;
    // Runs as a fresh installation's first call, with no one signed in.
    bool signed_out = false;
  };
  // The order matters: the product comes before its stock, the sale before its edit, redemption,
  // return and void, and the purchase before its payment, edit and void. The restore and the reset
  // come late because they replace or clear the data that the other rows build on.
  const std::vector<Row> rows = {
      {"db_create_kategori",
       [] {
         return Json{{"actorId", kSyncAdmin}, {"data", {{"nama_kategori", "Minuman"}, {"urutan", nullptr}}}};
       },
       false},
      {"db_create_produk",
       [&] {
         return Json{{"actorId", kSyncAdmin},
                     {"data",
                      {{"kode_produk", "SYNC-1"},
                       {"nama_produk", "Teh Sync"},
                       {"id_kategori", answer["db_create_kategori"]},
                       {"satuan", Json::array({{{"id", nullptr},
                                                {"id_satuan", 1},
                                                {"harga_beli", 6'000},
                                                {"harga_jual", 10'000},
                                                {"konversi", 1}}})},
                       {"stok_awal", 100},
                       {"stok_awal_id_satuan", 1}}}};
       }},
      {"db_adjust_stok",
       [&] {
         // Kept in the fixture because sale_line and purchase need the product's id and cannot see
         // answer.
         produk_ = answer["db_create_produk"].get<std::int64_t>();
         return Json{
             {"actorId", kSyncAdmin},
             {"data",
              {{"id_produk", produk_}, {"mode", "tambah"}, {"id_satuan", 1}, {"qty", 10}, {"alasan", "Kiriman"}}}};
       }},
      {"db_stok_opname",
       [&] {
         // Stock stands at 110 by now, 100 at the start plus 10 added, so a count of 105 differs
         // by 5 and gives the command a correction to post.
         return Json{{"actorId", kSyncAdmin},
                     {"items", Json::array({{{"id_produk", produk_}, {"stok_fisik", 105}}})},
                     {"catatan", nullptr}};
       }},
      {"db_checkout",
       [&] {
         return Json{{"data",
                      {{"actor_id", kSyncAdmin},
                       {"id_member", member_},
                       {"total_harga", 20'000},
                       {"diskon", 0},
                       {"bayar", 20'000},
                       {"diterima", 20'000},
                       {"kredit", false},
                       {"jatuh_tempo", nullptr},
                       {"point_digunakan", 0},
                       {"potongan_point", 0},
                       {"items", Json::array({sale_line(2)})}}}};
       }},
      {"db_update_penjualan",
       [&] {
         // The same sale grown from two units to three: 3 x 10,000 = 30,000.
         return Json{{"data",
                      {{"id_penjualan", answer["db_checkout"]["id_penjualan"]},
                       {"actor_id", kSyncAdmin},
                       {"id_member", member_},
                       {"total_harga", 30'000},
                       {"diskon", 0},
                       {"bayar", 30'000},
                       {"diterima", 30'000},
                       {"items", Json::array({sale_line(3)})}}}};
       }},
      {"db_tambah_point_penjualan",
       [&] {
         // A sale posted without the member, who is named afterwards.
         Json data = Json{{"actor_id", kSyncAdmin}, {"total_harga", 10'000}, {"diskon", 0},
                          {"bayar", 10'000},        {"diterima", 10'000},    {"items", Json::array({sale_line(1)})}};
         // Runs while the arguments are built, before the counters are cleared, so this sale's
         // writes are not credited to the points command. Its answer is not stored either, so
         // answer["db_checkout"] still names the first sale for the rows below.
         app::Reply unnamed = call(kSyncAdmin, "db_checkout", {{"data", data}});
         EXPECT_TRUE(unnamed.ok) << unnamed.body;
         return Json{{"idPenjualan", unnamed.body["id_penjualan"]},
                     {"idMember", member_},
                     {"totalDasar", 10'000},
                     {"adaDiskon", false}};
       }},
      {"db_redeem_point_diskon",
       [&] {
         return Json{
             {"idPenjualan", answer["db_checkout"]["id_penjualan"]}, {"idMember", member_}, {"jumlahPoint", 10}};
       }},
      {"db_rollback_point_penjualan",
       [&] {
         // Comes after the redemption on the same sale, so there are point movements to take back.
         return Json{{"idPenjualan", answer["db_checkout"]["id_penjualan"]}};
       }},
      {"db_create_retur",
       [&] {
         return Json{{"data",
                      {{"id_penjualan", answer["db_checkout"]["id_penjualan"]},
                       {"actor_id", kSyncAdmin},
                       {"alasan", "Rusak"},
                       {"items", Json::array({{{"id_produk", produk_}, {"id_satuan", 1}, {"jumlah", 1}}})}}}};
       }},
      {"db_batal_retur",
       [&] {
         return Json{{"actorId", kSyncAdmin}, {"idRetur", answer["db_create_retur"]["id_retur"]}, {"alasan", "Salah"}};
       }},
      {"db_void_penjualan",
       [&] {
         return Json{
             {"actorId", kSyncAdmin}, {"idPenjualan", answer["db_checkout"]["id_penjualan"]}, {"alasan", "Batal"}};
       }},
      {"db_insert_pembelian", [&] { return purchase("F-SYNC-1"); }},
      {"db_bayar_tagihan",
       [&] {
         // idRef travels as text: dump() turns a numeric id such as 5 into "5".
         return Json{{"actorId", kSyncAdmin},
                     {"jenis", "hutang"},
                     {"idRef", answer["db_insert_pembelian"].dump()},
                     {"jumlah", 1'000}};
       }},
      {"db_batal_bayar_tagihan",
       [&] {
         return Json{{"actorId", kSyncAdmin}, {"id", answer["db_bayar_tagihan"]}, {"alasan", "Salah"}};
       }},
      {"db_update_pembelian",
       [&] {
         Json args = purchase("F-SYNC-1");
         args["idPembelian"] = answer["db_insert_pembelian"];
         // Equal to the subtotal of the single line, so the edit turns the unpaid purchase into
         // one paid in full.
         args["bayar"] = 24'000;
         return args;
       }},
      {"db_void_pembelian",
       [&] {
         return Json{{"actorId", kSyncAdmin}, {"idPembelian", answer["db_insert_pembelian"]}, {"alasan", "Salah"}};
       }},
      {"db_create_biaya",
       [] {
         return Json{{"actorId", kSyncAdmin}, {"data", expense(700)}};
       }},
      {"db_update_biaya",
       [&] {
         return Json{{"actorId", kSyncAdmin}, {"id", answer["db_create_biaya"]}, {"data", expense(750)}};
       }},
      {"db_void_biaya",
       [&] {
         return Json{{"actorId", kSyncAdmin}, {"id", answer["db_create_biaya"]}, {"alasan", "Dobel"}};
       }},
      {"db_save_point_hadiah",
       [] {
         return Json{{"data",
                      {{"nama_hadiah", "Payung"},
                       {"deskripsi", nullptr},
                       {"foto", nullptr},
                       {"harga_point", 50},
                       {"stok", 5},
                       {"is_active", 1}}}};
       }},
      {"db_tukar_point_hadiah",
       [&] {
         // The gift costs 50 points, which fits within the 200 seeded even after the 10 redeemed
         // earlier.
         return Json{{"idMember", member_}, {"idHadiah", answer["db_save_point_hadiah"]}};
       }},
      {"db_clean_expired_point", [] { return Json::object(); }},
      {"db_fifo_selaraskan",
       [] {
         return Json{{"actorId", kSyncAdmin}};
       }},
      {"db_fifo_bangun_ulang",
       [] {
         return Json{{"actorId", kSyncAdmin}};
       }},
      {"db_csv_import",
       [&] {
         // The code CSV-1 is not used by an earlier row, so mode "skip" finds no existing product
         // to pass over and the import has a row to write.
         fs::path csv = file("produk.csv",
                             "kode_produk;nama_produk;satuan_dasar;harga_beli;harga_jual;stok_awal\n"
                             "CSV-1;Kopi Impor;PCS;100;150;5\n");
         return Json{{"actorId", kSyncAdmin}, {"entity", "produk"}, {"path", csv.string()}, {"mode", "skip"}};
       }},
      {"db_restore_backup",
       [&] {
         // The backup is made before the counters are cleared, so only the restore's own file work
         // is judged.
         app::Reply backup = call(kSyncAdmin, "db_backup_now", {{"actorId", kSyncAdmin}});
         EXPECT_TRUE(backup.ok) << backup.body;
         return Json{{"actorId", kSyncAdmin}, {"path", backup.body["path"]}};
       },
       true, false},
      {"db_factory_reset",
       [] {
         // Must follow the other rows that call as kSyncAdmin, since that user is gone afterwards.
         return Json{{"actorId", kSyncAdmin}, {"confirmText", "RESET"}};
       }},
      // The reset left no user: the import is a fresh installation's.
      {"db_import_legacy_db",
       [&] {
         return Json{{"path", legacy_file().string()}};
       },
       true, true, true},
  };

  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    // Arguments come before the reset because building them may run other commands or write files,
    // whose syncs and writes would blur this command's result.
    Json args = row.args();
    files_.reset();
    Json body;
    if (row.signed_out) {
      // Goes through the fixture directly, because call needs a user to act as and the reset has
      // removed them.
      Result<Json> r = fx_.run(row.command, args);
      ASSERT_TRUE(r.ok()) << r.error();
      body = *r;
    } else {
      app::Reply r = call(kSyncAdmin, row.command, args);
      // Ends the whole test on a failure, since later rows take their ids from this answer.
      ASSERT_TRUE(r.ok) << r.body;
      body = r.body;
    }
    answer[row.command] = body;
    // Both sets are read straight after the answer, before another command could sync the files
    // and hide a commit left waiting.
    std::set<std::string> written = files_.written();
    std::set<std::string> unsynced = files_.unsynced();
    if (row.writes) {
      // A command that wrote nothing would also leave nothing unsynced and pass the checks below,
      // so a write is demanded first.
      EXPECT_TRUE(written.count(wal_file) || written.count(db_file)) << "nothing written to pos.db";
    }
    if (row.synced) {
      EXPECT_FALSE(unsynced.count(wal_file)) << "its commit waits for a later sync";
      EXPECT_FALSE(unsynced.count(db_file)) << "pos.db holds a write no sync has covered";
    } else if (row.writes) {
      // The opposite check: in WAL mode a NORMAL commit is written without a sync, so it must
      // still be pending here. This shows that the counter can report such a commit, which gives
      // the empty results of the other rows their meaning.
      EXPECT_TRUE(unsynced.count(wal_file)) << "a NORMAL commit went unnoticed";
    }
  }
}

}  // namespace
}  // namespace orven::db
