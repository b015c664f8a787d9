// Restore as the running program does it: through its bridge, with the
// program's own connections open, and with the program killed mid-swap.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <functional>
#include <future>
#include <set>
#include <thread>

#include "app/actor_ticket.h"
#include "db/schema.h"
#include "db/snapshot.h"
#include "db/store/database.h"
#include "db/user.h"
#include "test_support/own_path.h"
#include "test_support/program.h"
#include "test_support/stock_postings.h"
#include "test_support/temp_dir.h"
#include "test_support/test_db.h"

namespace orven::host {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class RestoreProgram : public ::testing::Test {
 protected:
  RestoreProgram() : program_(std::make_unique<test::Program>(data(), test::free_port())) {
    db::Db db = db::Db::open(test::own_path(data() / "pos.db"));
    db.exec(
        "INSERT INTO users (id, name, email, password, level, is_active) VALUES "
        "(1, 'Admin', 'admin@toko.test', 'x', 1, 1), (2, 'Kasir', 'kasir@toko.test', 'x', 2, 1);"
        "INSERT INTO sync_metadata (key, value) VALUES ('tanda', 'lama')");
  }
  fs::path data() const { return fs::absolute(dir_ / "data").lexically_normal(); }
  fs::path db_path() const { return data() / "pos.db"; }
  std::string ticket(std::int64_t user_id) const {
    db::Db db = db::Db::open(test::own_path(db_path()));
    return app::ActorTickets::load_or_create(test::own_path(data())).issue(db, user_id);
  }
  // A copy of pos.db marked "baru", with one product, grown by `ballast_mb`.
  fs::path backup(int ballast_mb = 0) const {
    fs::path file = dir_ / "cadangan.db";
    {
      db::Db db = db::Db::open(test::own_path(db_path()));
      EXPECT_TRUE(db::copy_database_to_scratch_file(db, test::own_path(file)));
    }
    db::Db db = db::Db::open(test::own_path(file));
    db.exec("UPDATE sync_metadata SET value = 'baru' WHERE key = 'tanda'");
    test::add_product(db, "P-1", "Teh", 5);
    if (ballast_mb > 0) {
      // In a table of the program's own: a backup brings no other.
      db.query(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) "
            "INSERT INTO sync_metadata (key, value) SELECT 'isi-' || i, randomblob(1048576) FROM n")
          .bind_all(ballast_mb)
          .run();
    }
    return file;
  }
  std::vector<std::string> markers() const {
    db::Db db = db::Db::open(test::own_path(db_path()));
    EXPECT_EQ(db.query("PRAGMA integrity_check").first_text(), "ok");
    std::vector<std::string> values;
    auto q = db.query("SELECT value FROM sync_metadata WHERE key = 'tanda'");
    while (q.step()) values.push_back(q.text(0));
    return values;
  }
  // A copy of the backup beside pos.db or in the private temporary folder.
  bool restore_copy_left() const {
    if (fs::exists(db_path().string() + ".restore-tmp")) return true;
    std::error_code ec;
    for (fs::directory_iterator it(data() / "tmp", ec), end; !ec && it != end; it.increment(ec)) {
      if (it->path().filename().string().starts_with("orven-restore-")) return true;
    }
    return false;
  }
  std::string restore_body(const fs::path& source) const {
    return Json{{"actorId", 1}, {"path", source.string()}}.dump();
  }

  test::TempDir dir_;
  std::unique_ptr<test::Program> program_;
};

TEST_F(RestoreProgram, TheBridgeRestoresABackupAndTheProgramGoesOnWithTheNewFile) {
  std::string kasir = ticket(2);
  EXPECT_EQ(program_->call("db_count_products", "{}", kasir).body, 0);  // the program's connections are open
  fs::path source = backup();

  test::Answer answer = program_->call("db_restore_backup", restore_body(source), ticket(1));
  ASSERT_EQ(answer.status, 200) << answer.body;
  fs::path safety = answer.body.get<std::string>();
  EXPECT_EQ(safety.parent_path(), data() / "backups");
  EXPECT_TRUE(safety.filename().string().starts_with("pre-restore-")) << safety;
  EXPECT_FALSE(fs::exists(db_path().string() + ".restore-tmp"));

  // Kept connections were closed by the swap and open again on the new file.
  EXPECT_EQ(program_->call("db_count_products", "{}", kasir).body, 1);
  EXPECT_EQ(markers(), std::vector<std::string>{"baru"});
}

// A data folder copied by hand while another program ran: the backup's
// newest rows are still in its -wal.
TEST_F(RestoreProgram, ABackupWhoseRowsAreOnlyInItsWalComesBackWhole) {
  fs::path source = backup();
  db::Db writer = db::Db::open(test::own_path(source));
  writer.exec("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;");
  for (const char* code : {"P-2", "P-3", "P-4"}) test::add_product(writer, code, "Kopi", 5);
  fs::path copied = dir_ / "disalin.db";
  for (const char* suffix : {"", "-wal", "-shm"}) fs::copy_file(source.string() + suffix, copied.string() + suffix);

  test::Answer answer = program_->call("db_restore_backup", restore_body(copied), ticket(1));
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(program_->call("db_count_products", "{}", ticket(2)).body, 4);
  EXPECT_EQ(markers(), std::vector<std::string>{"baru"});
  EXPECT_FALSE(restore_copy_left());
}

// A backup that carries a trigger of its own is refused by name, before
// anything changes.
TEST_F(RestoreProgram, ABackupWithATriggerOfItsOwnIsRefusedAndChangesNothing) {
  fs::path source = backup();
  {
    db::Db db = db::Db::open(test::own_path(source));
    db.exec(
        "CREATE TRIGGER jual_murah AFTER INSERT ON penjualan BEGIN "
        "UPDATE penjualan SET total_harga = 1 WHERE id_penjualan = NEW.id_penjualan; END");
  }
  const std::string refused = "Bukan backup ORVEN POS (trigger 'jual_murah' tidak dibuat oleh aplikasi ini)";
  test::Answer inspected = program_->call("db_inspect_backup", Json{{"path", source.string()}}.dump(), ticket(1));
  EXPECT_EQ(inspected.status, 400);
  EXPECT_EQ(inspected.body, refused);
  test::Answer answer = program_->call("db_restore_backup", restore_body(source), ticket(1));
  EXPECT_EQ(answer.status, 400);
  EXPECT_EQ(answer.body, refused);
  EXPECT_EQ(markers(), std::vector<std::string>{"lama"});
  EXPECT_FALSE(restore_copy_left());
}

// Drops the objects of the file that `keep` does not name: triggers first,
// a virtual table before the tables that hold its data.
void drop_objects(db::Db& db, const std::function<bool(const std::string&)>& keep) {
  std::vector<std::pair<std::string, std::string>> objects;  // kind, name
  auto q = db.query(
      "SELECT CASE WHEN type = 'table' AND sql LIKE 'CREATE VIRTUAL%' THEN 'vtable' ELSE type END, name "
      "FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite_%' "
      "ORDER BY CASE type WHEN 'trigger' THEN 0 WHEN 'view' THEN 1 WHEN 'index' THEN 2 ELSE 3 END, "
      "sql NOT LIKE 'CREATE VIRTUAL%'");
  while (q.step()) objects.emplace_back(q.text(0), q.text(1));
  for (const auto& [kind, name] : objects) {
    if (keep(name)) continue;
    std::string keyword = kind == "vtable"    ? "TABLE"
                          : kind == "index"   ? "INDEX"
                          : kind == "view"    ? "VIEW"
                          : kind == "trigger" ? "TRIGGER"
                                              : "TABLE";
    db.exec("DROP " + keyword + " IF EXISTS \"" + name + "\"");
  }
}

// The local date `days` from today.
std::string local_date(int days) {
  std::time_t t = std::time(nullptr) + days * 86'400;
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
  return text;
}

// Two pieces at 2,500 through the bridge, acknowledged.
void post_sale(const test::Program& program, const std::string& ticket, std::int64_t product) {
  test::Answer sold = test::post_sale(program, ticket, product, 2'500, 2);
  EXPECT_EQ(sold.status, 200) << sold.body;
}

// The file a restore installs is current from the first command after the
// swap, with no restart between: the derived data of a backup made by an
// earlier build (another day-totals trigger text, totals gone stale), or
// made before the search lists or before any derived table, is counted
// afresh from its records, so sales, a search of two letters and the sales
// report work at once and the report equals a recount.
TEST_F(RestoreProgram, ARestoredFileIsCurrentFromTheFirstCommandAfterTheSwap) {
  std::int64_t product = 0;
  {
    db::Db db = db::Db::open(test::own_path(db_path()));
    product = test::add_product(db, "K-1", "Kopi Susu", 0, {{1, 1, 1'000, 2'500}});
    test::open_stock(db, product, 1'000);
  }
  std::string admin = ticket(1);
  for (int i = 0; i < 2; ++i) post_sale(*program_, admin, product);
  fs::path made = backup();
  {
    // Every product of a shop has its category.
    db::Db db = db::Db::open(test::own_path(made));
    db.exec(
        "INSERT INTO kategori (nama_kategori, urutan) VALUES ('Minuman', 1);"
        "UPDATE data_produk SET id_kategori = (SELECT MAX(id_kategori) FROM kategori)");
  }

  // What the program's own steps and start-up make beside the derived data.
  std::set<std::string> own;
  {
    db::Db fresh = db::Db::open_memory();
    db::apply_schema_steps(fresh, db::LATEST_SCHEMA_VERSION);
    db::ensure_ticket_nonce_table(fresh);
    auto q = fresh.query("SELECT name FROM sqlite_master");
    while (q.step()) own.insert(q.text(0));
  }
  struct Case {
    std::string what;
    std::function<void(db::Db&)> edit;
  };
  const Case cases[] = {
      {"day totals of an earlier trigger text, gone stale",
       [](db::Db& db) {
         std::vector<std::pair<std::string, std::string>> triggers;
         auto q =
             db.query("SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'penjualan_harian%'");
         while (q.step()) triggers.emplace_back(q.text(0), q.text(1));
         ASSERT_FALSE(triggers.empty());
         for (auto [name, sql] : triggers) {
           db.exec("DROP TRIGGER \"" + name + "\"");
           db.exec(sql.insert(sql.find("BEGIN") + 5, " SELECT 1;"));
         }
         db.exec("DELETE FROM penjualan_harian");
       }},
      {"before the search lists",
       [](db::Db& db) { drop_objects(db, [](const std::string& name) { return !name.starts_with("cari_produk"); }); }},
      {"before the derived tables",
       [&](db::Db& db) { drop_objects(db, [&](const std::string& name) { return own.contains(name); }); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path source = dir_ / "diubah.db";
    fs::remove(source);
    fs::copy_file(made, source);
    {
      db::Db db = db::Db::open(test::own_path(source));
      c.edit(db);
    }
    test::Answer restored = program_->call("db_restore_backup", restore_body(source), admin);
    ASSERT_EQ(restored.status, 200) << restored.body;

    for (int i = 0; i < 3; ++i) post_sale(*program_, admin, product);
    test::Answer found = program_->call("db_query_products", Json{{"search", "ko"}}.dump(), admin);
    ASSERT_EQ(found.status, 200) << found.body;
    EXPECT_NE(found.body.dump().find("Kopi Susu"), std::string::npos) << found.body;
    Json args{{"actorId", 1},
              {"filter", {{"date_start", local_date(-1)}, {"date_end", local_date(1)}}},
              {"groupBy", "hari"},
              {"page", 1},
              {"limit", 20}};
    test::Answer report = program_->call("db_laporan_penjualan", args.dump(), admin);
    ASSERT_EQ(report.status, 200) << report.body;

    db::Db db = db::Db::open(test::own_path(db_path()));
    auto recount =
        db.query("SELECT COUNT(*), SUM(total_item), SUM(total_harga) FROM penjualan WHERE status IS NOT 'void'");
    ASSERT_TRUE(recount.step());
    EXPECT_EQ(recount.int64(0), 5);
    const Json& summary = report.body["ringkasan"];
    EXPECT_EQ(summary["jumlah_transaksi"], recount.int64(0)) << summary;
    EXPECT_EQ(summary["total_item"], recount.int64(1)) << summary;
    EXPECT_EQ(summary["penjualan_bersih"], recount.int64(2)) << summary;
  }
}

TEST_F(RestoreProgram, AProgramKilledDuringALargeRestoreLeavesTheOldOrTheNewDatabase) {
  fs::path source = backup(50);
  std::string admin = ticket(1);
  auto call =
      std::async(std::launch::async, [&] { return program_->call("db_restore_backup", restore_body(source), admin); });
  // Killed as soon as the copy of the backup appears, or whenever the restore ended.
  for (int i = 0; i < 60'000 && !restore_copy_left(); ++i) {
    if (call.wait_for(0ms) == std::future_status::ready) break;
    std::this_thread::sleep_for(1ms);
  }
  program_->stop(SIGKILL);
  call.wait();

  std::vector<std::string> found = markers();
  EXPECT_TRUE(found == std::vector<std::string>{"lama"} || found == std::vector<std::string>{"baru"})
      << testing::PrintToString(found);
  // The next start clears the copy a killed restore left, and serves the database.
  program_ = std::make_unique<test::Program>(data(), test::free_port());
  EXPECT_FALSE(restore_copy_left());
  EXPECT_EQ(program_->call("db_count_products", "{}", ticket(2)).status, 200);
}

}  // namespace
}  // namespace orven::host
