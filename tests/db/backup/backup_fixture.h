#pragma once
// A data folder with an Admin (id 1) and a Kasir (id 2), and the backup
// commands run as the bridge runs them.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/actor_ticket.h"
#include "app/command_table.h"
#include "app/dispatcher.h"
#include "db/backup.h"
#include "db/user.h"
#include "test_support/app_fixture.h"
#include "test_support/eventually.h"
#include "test_support/outside_sqlite.h"
#include "test_support/own_path.h"
#include "test_support/program.h"
#include "test_support/temp_dir.h"

namespace orven::db {

namespace fs = std::filesystem;

class BackupTest : public ::testing::Test {
 protected:
  BackupTest()
      : tickets_(std::vector<std::uint8_t>(32, 7)), dispatcher_(app::command_table(), fx_.context(), &tickets_) {
    fx_.add_user(1, LEVEL_ADMIN, true);
    fx_.add_user(2, LEVEL_KASIR, true);
  }

  // The command through the dispatcher, with user's ticket (0: none).
  app::Reply call(std::int64_t user, const std::string& name, const Json& args = Json::object()) {
    std::optional<std::string> ticket;
    if (user != 0) ticket = fx_.ticket(tickets_, user);
    return dispatcher_.call(app::Call{name, args, ticket});
  }
  // As the Admin; the answer, or the message as a JSON string.
  Json admin(const std::string& name, const Json& args = Json::object()) { return call(1, name, args).body; }

  fs::path data_dir() const { return get_data_dir(fx_.app()); }
  fs::path backup_dir() const { return get_backup_dir(fx_.app()); }
  Db open() const { return fx_.open(); }
  // The data folder's private temporary folder, and whether nothing is left in it.
  fs::path tmp() const { return data_dir() / "tmp"; }
  bool tmp_is_clean() const { return !fs::exists(tmp()) || fs::is_empty(tmp()); }

  std::optional<std::string> metadata(std::string_view key) {
    Db db = open();
    return read_sync_metadata(db, key);
  }
  void clear_metadata(std::string_view key) {
    Db db = open();
    db.query("DELETE FROM sync_metadata WHERE key = ?1").bind_all(key).run();
  }
  void set_metadata(std::string_view key, std::string_view value) {
    Db db = open();
    ASSERT_TRUE(write_sync_metadata(db, key, value).ok());
  }
  std::int64_t audit_rows(const std::string& aksi) {
    return open().query("SELECT COUNT(*) FROM audit_log WHERE aksi = ?1").bind_all(aksi).single_int64();
  }

  // The names in the folder, sorted.
  static std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Runs `during` while four clients post new categories as the Admin
  // through the bridge: it starts once each client has had a write
  // acknowledged, and the clients stop once each has had an answer to a write
  // it began after `during` ended. Answers the names that were acknowledged.
  std::vector<std::string> acknowledged_while(const std::function<void()>& during) {
    constexpr int kWriters = 4;
    std::atomic<bool> ended{false};
    std::atomic<bool> stop{false};
    std::atomic<int> writing{0};   // clients with a write acknowledged
    std::atomic<int> answered{0};  // clients answered on a write begun after `during`
    std::vector<std::vector<std::string>> acknowledged(kWriters);
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
      writers.emplace_back([&, w] {
        bool answered_after = false;
        for (int i = 0; !stop; ++i) {
          const bool after = ended;
          std::string name = "K" + std::to_string(w) + "-" + std::to_string(i);
          app::Reply r = call(1, "db_create_kategori", Json{{"actorId", 1}, {"data", {{"nama_kategori", name}}}});
          if (r.ok) {
            acknowledged[w].push_back(name);
            if (acknowledged[w].size() == 1) ++writing;
          }
          if (after && !std::exchange(answered_after, true)) ++answered;
        }
      });
    }
    EXPECT_TRUE(test::eventually([&] { return writing == kWriters; }));
    during();
    ended = true;
    EXPECT_TRUE(test::eventually([&] { return answered == kWriters; }));
    stop = true;
    for (auto& t : writers) t.join();
    std::vector<std::string> all;
    for (const auto& list : acknowledged) all.insert(all.end(), list.begin(), list.end());
    return all;
  }
  // The category names in a database file, or in the live database.
  static std::set<std::string> category_names(Db& db) {
    std::set<std::string> found;
    auto q = db.query("SELECT nama_kategori FROM kategori");
    while (q.step()) found.insert(q.text(0));
    return found;
  }
  static std::set<std::string> category_names(const fs::path& file) {
    Db db = Db::open_read_only(test::own_path(file));
    return category_names(db);
  }
  std::set<std::string> live_category_names() {
    Db db = open();
    return category_names(db);
  }

  static unsigned mode_of(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
  }

  test::AppFixture fx_;
  app::ActorTickets tickets_;
  app::Dispatcher dispatcher_;
};

// The tickets of an Admin (id 1) and a Kasir (id 2) added to the data folder
// of a running program.
struct BridgeUsers {
  std::string admin;
  std::string kasir;
};
inline BridgeUsers add_bridge_users(const fs::path& data) {
  Db db = Db::open(test::own_path(data / "pos.db"));
  db.exec(
      "INSERT INTO users (id, name, email, password, level, is_active) VALUES "
      "(1, 'Admin', 'admin@toko.test', 'x', 1, 1), (2, 'Kasir', 'kasir@toko.test', 'x', 2, 1)");
  app::ActorTickets tickets = app::ActorTickets::load_or_create(test::own_path(data));
  return {tickets.issue(db, 1), tickets.issue(db, 2)};
}

// One open and close of the running program's pos.db by another program,
// then a write the program acknowledges, kill -9, and the write is there: a
// program that had dropped its locks on pos.db would have let the outside
// close delete the -wal it went on writing into.
inline void expect_a_write_survives_a_kill(test::Program& program, const fs::path& data, const std::string& admin) {
  fs::path live = data / "pos.db";
  ASSERT_TRUE(test::outside_query(live, "SELECT COUNT(*) FROM sqlite_master"));
  EXPECT_TRUE(fs::exists(data / "pos.db-wal"));
  EXPECT_TRUE(fs::exists(data / "pos.db-shm"));
  Json kategori{{"actorId", 1}, {"data", {{"nama_kategori", "Sesudah"}, {"urutan", 1}}}};
  test::Answer created = program.call("db_create_kategori", kategori.dump(), admin);
  ASSERT_EQ(created.status, 200) << created.body;
  program.stop(SIGKILL);
  Db db = Db::open(test::own_path(live));
  EXPECT_EQ(db.query("PRAGMA integrity_check").first_text(), "ok");
  EXPECT_EQ(db.query("SELECT COUNT(*) FROM kategori WHERE nama_kategori = 'Sesudah'").single_int64(), 1);
}

}  // namespace orven::db
