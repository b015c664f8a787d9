#include <fmt/format.h>

#include <fstream>
#include <future>
#include <mutex>

#include "app/actor_ticket.h"
#include "db/backup/backup_fixture.h"
#include "db/store/connection_gate.h"
#include "db/store/own_files.h"
#include "test_support/eventually.h"
#include "test_support/intake_shop.h"
#include "test_support/own_path.h"
#include "test_support/program.h"
#include "test_support/sale_args.h"
#include "test_support/stock_postings.h"
#include "test_support/test_db.h"

namespace orven::db {
namespace {

using test::dump_rows;

// Writes the file, making its folders first.
void put(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  test::write_file(file, bytes);
}

constexpr const char* kAdminOnly = "Aksi ini hanya untuk Admin";
constexpr const char* kTypeReset = "Ketik RESET (huruf besar) untuk melanjutkan";
// A sale whose cashier's account is gone: refused at the bridge's ticket
// check, or by the checkout when the account went after that check.
const std::set<std::string> kAccountGone = {"Sesi login tidak valid. Silakan login ulang.",
                                            "Sesi login tidak valid — silakan login ulang"};

const std::vector<std::string> kBusinessTables = {
    "stok_batch_retur",
    "stok_batch_keluar",
    "stok_batch_fifo",
    "pembayaran_kredit",
    "retur_penjualan_detail",
    "retur_penjualan",
    "penjualan_detail",
    "penjualan",
    "penjualan_draft",
    "penjualan_pending",
    "pembelian_detail",
    "pembelian",
    "stok_masuk",
    "stok_keluar",
    "audit_harga_beli",
    "audit_harga_jual",
    "pengeluaran",
    "point_log",
    "point_hadiah",
    "promo_bonuses",
    "promo_rules",
    "promos",
    "data_produk_satuan",
    "data_produk",
    "kategori",
    "supplier",
    "member",
    "setting",
    "audit_log",
    "users",
};

std::int64_t rows_in(Db& db, const std::string& table) {
  return db.query_uncached("SELECT COUNT(*) FROM " + table).single_int64();
}

// What a required column holds in the filled row: 1 (or '1'), or a value of
// its declared form where its writer writes a set of words or a time, so the
// row is one the restore's intake takes.
std::string fill_value(const std::string& table, const std::string& name, const std::string& type) {
  if (std::optional<std::string> text = test::declared_form_text(table, name)) return fmt::format("'{}'", *text);
  bool number = type.find("INT") != std::string::npos || type.find("REAL") != std::string::npos;
  return number ? "1" : "'1'";
}

// Gives every business table that has none a row whose required columns
// hold a value of their kind (fill_value), so that each reference finds its
// parent's row and the foreign keys hold as they do in a real shop.
void fill_business_tables(Db& db) {
  // Parents first: the list runs from children to parents.
  for (auto it = kBusinessTables.rbegin(); it != kBusinessTables.rend(); ++it) {
    const std::string& table = *it;
    if (rows_in(db, table) > 0) continue;
    std::vector<std::string> columns;
    std::vector<std::string> values;
    auto info = db.query_uncached("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?1)");
    info.bind_all(table);
    while (info.step()) {
      std::string name = info.text(0);
      std::string type = info.text(1);
      bool required = info.int64(2) != 0 && info.is_null(3);
      if (!required && info.int64(4) == 0) continue;
      columns.push_back('"' + name + '"');
      values.push_back(fill_value(table, name, type));
    }
    std::string insert =
        fmt::format("INSERT INTO {} ({}) VALUES ({})", table, fmt::join(columns, ", "), fmt::join(values, ", "));
    try {
      db.exec(insert);
    } catch (const DbError& e) {
      FAIL() << insert << ": " << e.what();
    }
  }
}

class ResetTest : public BackupTest {
 protected:
  ResetTest() {
    Db db = open();
    fill_business_tables(db);
    // A payment of a kind the writers make, cancelled, and a cost slice of a
    // sale line, so that they name their records as the writers' do; the
    // sale, of cash, is paid its total.
    db.exec(
        "UPDATE pembayaran_kredit SET jenis = 'piutang', status = 'batal';"
        "UPDATE stok_batch_keluar SET id_penjualan_detail = 1, id_penjualan = '1';"
        "UPDATE penjualan SET bayar = total_harga;");
    db.exec(
        "INSERT INTO data_satuan (id_satuan, nama_satuan) VALUES (2, 'DUS'), (7, 'KRAT');"
        "UPDATE point_setting SET nominal_per_point = 25000, nilai_per_point = 250;"
        "INSERT INTO app_secret (key, value) VALUES ('recovery_hash', 'h'), ('lain', 'tetap');"
        "INSERT INTO sync_metadata (key, value) VALUES ('cfg.metode_hpp', 'fifo'), ('cfg.stok_minimum', '5'),"
        " ('cfg.last_backup_at', '2026-01-01 10:00:00'), ('cfg.backup_retensi', '30'),"
        " ('cfg.backup_kdf_iter', '200000'), ('cfg.backup_salinan_dir', '/mnt/usb'),"
        " ('cfg.backup_salinan_last', 'ok|2026-01-01 10:00:01|a.db'), ('toko.catatan', 'tetap');");
    // One counter of a table that is not emptied.
    db.exec("INSERT INTO sqlite_sequence (name, seq) VALUES ('lain_lain', 9)");
    // Signed in before the states are compared: a sign-in stores the
    // account's ticket value.
    fx_.ticket(tickets_, 1);
    fx_.ticket(tickets_, 2);
  }

  void save_password(const std::string& password) {
    Db db = open();
    ASSERT_TRUE(set_backup_password(fx_.app(), db, 1, password, password).ok());
  }
  Json reset(std::int64_t user, const Json& confirm) {
    return call(user, "db_factory_reset", {{"actorId", user}, {"confirmText", confirm}}).body;
  }
  std::vector<std::string> dump() {
    Db db = open();
    return test::dump_all_tables(db);
  }
  std::vector<std::string> pre_reset_files() {
    std::vector<std::string> found;
    if (!fs::exists(backup_dir())) return found;
    for (const std::string& name : names_in(backup_dir()))
      if (name.starts_with("pre-reset-")) found.push_back(name);
    return found;
  }
  fs::path photos() const { return get_media_dir(fx_.app()) / "produk"; }
};

TEST_F(ResetTest, OnlyTheWordResetBetweenWhiteSpaceIsAcceptedAndARefusalWritesNothing) {
  save_password("rahasia-123");
  std::vector<std::string> before = dump();
  for (const char* text :
       {"reset", "Reset", "RESET!", "RE SET", "RESET RESET", "RESETX", "RESET\xE2\x80\x8B", "", " "}) {
    EXPECT_EQ(reset(1, text), kTypeReset) << text;
  }
  EXPECT_EQ(dump(), before);
  EXPECT_EQ(pre_reset_files(), std::vector<std::string>{});

  Json answer = reset(1, " RESET\n");
  ASSERT_TRUE(answer.is_string()) << answer;
  fs::path copy = answer.get<std::string>();
  EXPECT_EQ(copy.parent_path(), backup_dir());
  EXPECT_TRUE(copy.filename().string().starts_with("pre-reset-"));
  EXPECT_EQ(copy.extension(), ".db");
  EXPECT_EQ(pre_reset_files(), std::vector<std::string>{copy.filename().string()});
  EXPECT_EQ(mode_of(copy), 0600u);
  // The safety copy holds the shop as it was.
  Db saved = Db::open_read_only(test::own_path(copy));
  EXPECT_EQ(test::dump_all_tables(saved), before);
}

TEST_F(ResetTest, UnicodeWhiteSpaceAroundTheWordIsTrimmed) {
  EXPECT_TRUE(reset(1, "\xE3\x80\x80\tRESET\xC2\xA0\r\n").is_string());
  EXPECT_EQ(pre_reset_files().size(), 1u);
}

TEST_F(ResetTest, TheResetEmptiesTheBusinessDataAndKeepsWhatBelongsToTheComputer) {
  save_password("rahasia-123");
  std::vector<std::string> point_setting, other_counters;
  {
    // Given back before the reset, which waits for every connection in use.
    Db before_db = open();
    point_setting = dump_rows(before_db, "SELECT * FROM point_setting");
    other_counters =
        dump_rows(before_db, "SELECT name, seq FROM sqlite_sequence WHERE name NOT IN ('" +
                                 fmt::format("{}", fmt::join(kBusinessTables, "','")) + "') ORDER BY name");
    ASSERT_FALSE(dump_rows(before_db, "SELECT * FROM actor_ticket_nonce").empty());
    for (const std::string& table : kBusinessTables) ASSERT_GT(rows_in(before_db, table), 0) << table;
    ASSERT_EQ(before_db.query("SELECT seq FROM sqlite_sequence WHERE name = 'kategori'").first_int64(), 1);
  }

  ASSERT_TRUE(reset(1, "RESET").is_string());

  Db db = open();
  for (const std::string& table : kBusinessTables) EXPECT_EQ(rows_in(db, table), 0) << table;
  EXPECT_EQ(dump_rows(db, "SELECT id_satuan, nama_satuan FROM data_satuan"), std::vector<std::string>{"1|PCS"});
  EXPECT_EQ(dump_rows(db, "SELECT key, value FROM app_secret ORDER BY key"), std::vector<std::string>{"lain|tetap"});
  EXPECT_EQ(dump_rows(db, "SELECT key, value FROM sync_metadata ORDER BY key"),
            (std::vector<std::string>{
                "cfg.backup_kdf_iter|200000",
                "cfg.backup_retensi|30",
                "cfg.backup_salinan_dir|/mnt/usb",
                "cfg.backup_salinan_last|ok|2026-01-01 10:00:01|a.db",
                "cfg.last_backup_at|2026-01-01 10:00:00",
                "device_id|",
                "last_sync_timestamp|0",
                "toko.catatan|tetap",
            }));
  EXPECT_EQ(dump_rows(db, "SELECT * FROM point_setting"), point_setting);
  EXPECT_EQ(dump_rows(db, "SELECT name, seq FROM sqlite_sequence ORDER BY name"), other_counters);
  // The signed-in tickets end with their accounts.
  EXPECT_EQ(dump_rows(db, "SELECT * FROM actor_ticket_nonce"), std::vector<std::string>{});
  EXPECT_EQ(read_backup_password(fx_.app()).value(), std::optional<std::string>("rahasia-123"));
  EXPECT_EQ(db.query("PRAGMA foreign_key_check").step(), false);
  // The counters start again: the next category is number 1 once more.
  db.exec("INSERT INTO kategori (nama_kategori) VALUES ('Baru')");
  EXPECT_EQ(dump_rows(db, "SELECT id_kategori FROM kategori"), std::vector<std::string>{"1"});
}

TEST_F(ResetTest, ThePhotoFolderIsEmptiedWithoutReachingOutsideIt) {
  fs::path media = get_media_dir(fx_.app());
  fs::path outside = fx_.dir() / "luar";
  put(outside / "foto.jpg", "milik orang lain");
  put(outside / "isi" / "b.jpg", "b");
  put(photos() / "1_1.jpg", "foto");
  put(photos() / "sub" / "2_2.png", "foto");
  fs::create_symlink(outside / "foto.jpg", photos() / "tautan.jpg");
  fs::create_directory_symlink(outside / "isi", photos() / "sub" / "tautan-folder");
  put(media / "logo.png", "logo");

  ASSERT_TRUE(reset(1, "RESET").is_string());

  EXPECT_TRUE(fs::is_directory(fs::symlink_status(photos())));
  EXPECT_TRUE(fs::is_empty(photos()));
  EXPECT_EQ(test::read_file(outside / "foto.jpg"), "milik orang lain");
  EXPECT_EQ(test::read_file(outside / "isi" / "b.jpg"), "b");
  EXPECT_EQ(test::read_file(media / "logo.png"), "logo");
}

TEST_F(ResetTest, AMissingPhotoFolderIsMadeAndAFolderLinkedFromOutsideIsLeftWhole) {
  ASSERT_TRUE(reset(1, "RESET").is_string());
  EXPECT_TRUE(fs::is_directory(photos()));
  EXPECT_TRUE(fs::is_empty(photos()));

  fs::path outside = fx_.dir() / "foto-lain";
  put(outside / "1_1.jpg", "x");
  fs::remove(photos());
  fs::create_directory_symlink(outside, photos());
  fx_.add_user(1, LEVEL_ADMIN, true);
  fx_.add_user(2, LEVEL_KASIR, true);
  ASSERT_TRUE(reset(1, "RESET").is_string());
  EXPECT_FALSE(fs::is_symlink(photos()));
  EXPECT_TRUE(fs::is_empty(photos()));
  EXPECT_EQ(test::read_file(outside / "1_1.jpg"), "x");
}

TEST_F(ResetTest, OnlyAnActiveAdminMayResetAndTheRefusalComesBeforeTheWord) {
  fx_.add_user(3, LEVEL_ADMIN, false);
  put(photos() / "1_1.jpg", "foto");
  std::vector<std::string> before = dump();
  app::Reply kasir = call(2, "db_factory_reset", {{"actorId", 2}, {"confirmText", "RESET"}});
  EXPECT_FALSE(kasir.ok);
  EXPECT_EQ(kasir.body, kAdminOnly);
  for (const auto& [user, text] : std::vector<std::pair<std::int64_t, std::string>>{
           {2, "RESET"}, {2, "salah"}, {3, "RESET"}, {3, "salah"}, {99, "RESET"}}) {
    Result<Json> answer = fx_.run("db_factory_reset", {{"actorId", user}, {"confirmText", text}});
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), kAdminOnly) << user << " " << text;
  }
  EXPECT_EQ(dump(), before);
  EXPECT_EQ(pre_reset_files(), std::vector<std::string>{});
  EXPECT_EQ(test::read_file(photos() / "1_1.jpg"), "foto");
}

TEST_F(ResetTest, AFailingStepRollsTheWholeWipeBackButKeepsTheSafetyCopy) {
  struct Case {
    std::string setup;
    std::string message;
  };
  const Case cases[] = {
      {"CREATE TRIGGER tahan BEFORE DELETE ON stok_batch_retur BEGIN SELECT RAISE(ABORT, 'ditahan'); END",
       "Gagal mengosongkan stok_batch_retur: ditahan"},
      {"CREATE TRIGGER tahan BEFORE DELETE ON member BEGIN SELECT RAISE(ABORT, 'ditahan'); END",
       "Gagal mengosongkan member: ditahan"},
      {"CREATE TRIGGER tahan BEFORE DELETE ON data_satuan BEGIN SELECT RAISE(ABORT, 'ditahan'); END", "ditahan"},
      {"CREATE TRIGGER tahan BEFORE DELETE ON app_secret BEGIN SELECT RAISE(ABORT, 'ditahan'); END", "ditahan"},
      {"CREATE TRIGGER tahan BEFORE DELETE ON sync_metadata BEGIN SELECT RAISE(ABORT, 'ditahan'); END", "ditahan"},
      // A reference the wipe leaves dangling fails only at the commit.
      {"CREATE TABLE catatan (id_user INTEGER REFERENCES users(id)); INSERT INTO catatan VALUES (1)",
       "FOREIGN KEY constraint failed"},
  };
  for (const Case& c : cases) {
    {
      Db db = open();
      db.exec("DROP TRIGGER IF EXISTS tahan; DROP TABLE IF EXISTS catatan");
      db.exec(c.setup);
    }
    std::vector<std::string> before = dump();
    std::size_t copies = pre_reset_files().size();
    put(photos() / "1_1.jpg", "foto");
    EXPECT_EQ(reset(1, "RESET"), c.message) << c.setup;
    EXPECT_EQ(dump(), before) << c.setup;
    EXPECT_EQ(pre_reset_files().size(), copies + 1) << c.setup;
    EXPECT_TRUE(fs::exists(photos() / "1_1.jpg")) << c.setup;
  }
}

TEST_F(ResetTest, TheWipeStaysInsideTheCallersTransaction) {
  Db db = open();
  std::vector<std::string> before = test::dump_all_tables(db);
  {
    Transaction tx(db, Transaction::Mode::Immediate);
    ASSERT_TRUE(wipe_business_data(db).ok());
    EXPECT_TRUE(db.in_transaction());
    EXPECT_EQ(rows_in(db, "users"), 0);
    // Deferred foreign keys: a dangling reference waits for the commit.
    db.exec(
        "INSERT INTO penjualan_detail (id_penjualan, id_produk, id_satuan, harga_jual, jumlah, subtotal) "
        "VALUES ('tidak-ada', 5, 5, 1, 1, 1)");
    tx.rollback();
  }
  EXPECT_EQ(test::dump_all_tables(db), before);
}

TEST_F(ResetTest, TheCopyIsRefusedWhenTheBackupFolderCannotBeMade) {
  fs::remove_all(backup_dir());
  test::write_file(backup_dir(), "bukan folder");
  std::vector<std::string> before = dump();
  Json answer = reset(1, "RESET");
  EXPECT_EQ(answer, fmt::format("Gagal membuat folder {}: Not a directory", backup_dir().string()));
  EXPECT_EQ(dump(), before);
}

// Other clients keep writing while the reset copies and wipes: each
// acknowledged write is in the safety copy (it came before) or in the emptied
// database (it came after).
TEST_F(ResetTest, NoAcknowledgedWriteIsLostToAResetUnderWay) {
  {
    // Enough pages for the safety copy to take a while.
    Db db = open();
    db.exec(
        "CREATE TABLE muatan (isi BLOB); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
        "WHERE i < 100000) INSERT INTO muatan SELECT randomblob(200) FROM n;");
  }
  app::Reply reply;
  std::vector<std::string> acknowledged = acknowledged_while([&] {
    reply = call(1, "db_factory_reset", {{"actorId", 1}, {"confirmText", "RESET"}});
  });
  ASSERT_TRUE(reply.ok) << reply.body;

  std::set<std::string> before = category_names(fs::path(reply.body.get<std::string>()));
  std::set<std::string> after = live_category_names();
  for (const std::string& name : acknowledged) {
    EXPECT_TRUE(before.contains(name) || after.contains(name)) << name << " was acknowledged and lost";
  }
  EXPECT_FALSE(acknowledged.empty());
}

// Tills post sales back to back through the dispatcher while a reset runs:
// the reset asks for the database alone before it holds anything a sale can
// hold, so it goes through, no sale waits on it for long or is refused for a
// busy database, and every acknowledged sale is in the safety copy (it came
// before) or in the emptied database (it came after).
TEST_F(ResetTest, AResetBesideTillsPostingBackToBackGoesThroughAndLosesNoSale) {
  for (int tills : {1, 4}) {
    std::int64_t product = 0;
    {
      Db db = open();
      db.exec(
          "INSERT OR IGNORE INTO users (id, name, email, password, level, is_active) VALUES "
          "(1, 'Admin', 'a@toko.test', 'x', 1, 1), (2, 'Kasir', 'k@toko.test', 'x', 2, 1)");
      product = test::add_product(db, "P-" + std::to_string(tills), "Teh", 0);
      test::open_stock(db, product, 1'000'000);
    }
    const std::string kasir = fx_.ticket(tickets_, 2);
    const Json sale = test::cash_sale_args(2, product, 10'000, 1);
    std::atomic<bool> reset_answered{false};
    std::mutex mutex;
    std::vector<std::string> acknowledged;
    std::vector<std::string> refusals;
    std::vector<std::thread> counters;
    for (int t = 0; t < tills; ++t) {
      counters.emplace_back([&] {
        while (!reset_answered) {
          app::Reply r = dispatcher_.call(app::Call{"db_checkout", sale, kasir});
          std::lock_guard lock(mutex);
          if (r.ok) {
            acknowledged.push_back(r.body["id_penjualan"].get<std::string>());
          } else if (!kAccountGone.contains(r.body.get<std::string>())) {
            // A sale that waited for the reset finds its cashier's account
            // gone with the rest of the shop; any other refusal is a fault.
            refusals.push_back(r.body.dump());
          }
        }
      });
    }
    // The reset comes once the tills have acknowledged as many sales as
    // there are tills, however slowly the machine runs.
    test::eventually([&] {
      std::lock_guard lock(mutex);
      return acknowledged.size() >= static_cast<std::size_t>(tills);
    });
    app::Reply reply = call(1, "db_factory_reset", {{"actorId", 1}, {"confirmText", "RESET"}});
    reset_answered = true;
    for (auto& c : counters) c.join();
    ASSERT_TRUE(reply.ok) << tills << " tills: " << reply.body;
    EXPECT_EQ(refusals, std::vector<std::string>{}) << tills << " tills";
    EXPECT_FALSE(acknowledged.empty()) << tills << " tills";

    std::set<std::string> kept;
    for (const fs::path& file : {fs::path(reply.body.get<std::string>()), fs::path(get_db_path(fx_.app()))}) {
      Db db = Db::open_read_only(test::own_path(file));
      auto q = db.query("SELECT id_penjualan FROM penjualan");
      while (q.step()) kept.insert(q.text(0));
    }
    for (const std::string& id : acknowledged) {
      EXPECT_TRUE(kept.contains(id)) << id << " was acknowledged and lost (" << tills << " tills)";
    }
  }
}

// A reset called beside a restore, either one first, while a posting holds
// the database: both end as soon as the posting does, neither waits out the
// gate's time and answers the busy text.
TEST_F(ResetTest, AResetBesideARestoreWaitingForTheDatabaseNeverWaitsOnIt) {
  for (bool restore_first : {true, false}) {
    {
      Db db = open();
      db.exec(
          "INSERT OR IGNORE INTO users (id, name, email, password, level, is_active) VALUES "
          "(1, 'Admin', 'a@toko.test', 'x', 1, 1), (2, 'Kasir', 'k@toko.test', 'x', 2, 1)");
    }
    Json backup = admin("db_backup_now", {{"actorId", 1}});
    ASSERT_TRUE(backup.is_object()) << backup;
    std::string source = backup["path"].get<std::string>();
    std::promise<void> holding, let_go;
    std::thread posting([&] {
      Db db = open_posting_connection(fx_.app());
      holding.set_value();
      let_go.get_future().wait();
    });
    holding.get_future().wait();
    app::Reply reset_reply;
    Result<fs::path> restored = fail("belum");
    std::promise<void> restore_at_gate;
    auto reset = [&] { reset_reply = call(1, "db_factory_reset", {{"actorId", 1}, {"confirmText", "RESET"}}); };
    auto restore = [&] {
      RestoreOptions options;
      bool copied = false;
      // The copy is ready: the restore asks for the gate next.
      options.after_step = [&](RestoreStep step) {
        if (step != RestoreStep::TempCopied) return;
        copied = true;
        restore_at_gate.set_value();
      };
      RestoreFolders folders{get_db_path(fx_.app()), get_backup_dir(fx_.app()), test::own_path(tmp())};
      restored = restore_database(open(), folders, OwnFiles(fx_.app()), source, 1, options);
      // A restore refused before its copy was ready lets the test go on, to fail.
      if (!copied) restore_at_gate.set_value();
    };
    std::thread first(restore_first ? std::function<void()>(restore) : std::function<void()>(reset));
    // The second starts once the first has claimed the database gate, the
    // posting still holding it, so the order is the one each case names
    // however slowly the machine runs.
    if (restore_first) restore_at_gate.get_future().wait();
    EXPECT_TRUE(test::eventually(database_gate_claimed_alone))
        << restore_first << ": the first never asked for the gate";
    std::thread second(restore_first ? std::function<void()>(reset) : std::function<void()>(restore));
    // The posting lets go once the second waits at the gate behind the first.
    EXPECT_TRUE(test::eventually([] { return database_gate_waiters() >= 2; }))
        << restore_first << ": the second never reached the gate";
    let_go.set_value();
    posting.join();
    first.join();
    second.join();
    EXPECT_TRUE(reset_reply.ok) << restore_first << ": " << reset_reply.body;
    EXPECT_NE(reset_reply.body, kDatabaseBusy);
    if (restore_first) {
      // The restore went through first; the reset then emptied what it
      // brought back.
      EXPECT_TRUE(restored) << restored.error();
      Db db = open();
      EXPECT_EQ(rows_in(db, "kategori"), 0);
    } else {
      // A restore that comes after the reset finds no Admin left.
      ASSERT_FALSE(restored);
      EXPECT_EQ(restored.error(), kAdminOnly);
    }
  }
}

// The real program: after a reset it is back at its first-run setup.
TEST(ResetBridge, AResetThroughTheRealBridgeLeavesTheProgramAtItsFirstRunSetup) {
  test::TempDir dir;
  fs::path data = dir / "data";
  test::Program program(data, test::free_port());
  std::string admin;
  {
    Db db = Db::open(test::own_path(data / "pos.db"));
    db.exec(
        "INSERT INTO users (id, name, email, password, level, is_active) VALUES "
        "(1, 'Admin', 'admin@toko.test', 'x', 1, 1);"
        "INSERT INTO kategori (nama_kategori) VALUES ('Minuman')");
    admin = app::ActorTickets::load_or_create(test::own_path(data)).issue(db, 1);
  }
  ASSERT_EQ(program.call("db_setup_status").body["needs_setup"], false);
  test::Answer done = program.call("db_factory_reset", R"({"actorId":1,"confirmText":"RESET"})", admin);
  ASSERT_EQ(done.status, 200) << done.body;
  EXPECT_TRUE(fs::exists(done.body.get<std::string>()));
  EXPECT_EQ(program.call("db_setup_status").body["needs_setup"], true);
  test::Answer after = program.call("db_backup_status", "{}", admin);
  EXPECT_EQ(after.status, 400);
  EXPECT_EQ(after.body, "Sesi login tidak valid. Silakan login ulang.");
  Db db = Db::open(test::own_path(data / "pos.db"));
  EXPECT_EQ(db.query("SELECT COUNT(*) FROM kategori").single_int64(), 0);
}

}  // namespace
}  // namespace orven::db
