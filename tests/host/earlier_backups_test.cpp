// Backups that earlier builds of the program made, kept as they wrote them
// (tests/host/earlier_backups/<made>-<commit>/, made by
// tools/make_backup_fixtures.mjs with each build): every one is inspected and
// restored through the bridge of this build, and the shop it holds answers
// every reader and takes a sale. The newest folder is this build's own, so a
// change of the objects a shop holds fails here until a backup of the build
// that makes them joins the others: the backups it wrote are then the ones
// the next build must take.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "app/command_table.h"
#include "db/store/database.h"
#include "test_support/own_path.h"
#include "test_support/program.h"
#include "test_support/reading_commands.h"
#include "test_support/temp_dir.h"

namespace orven::test {
namespace {

namespace fs = std::filesystem;

// What tools/make_backup_fixtures.mjs gives every shop it makes.
constexpr const char* kEarlierAdmin = R"({"identifier": "admin", "password": "Rahasia123!"})";
constexpr const char* kEarlierSealedPassword = "sandi-backup-lama";
constexpr std::int64_t kEarlierSales = 5;

fs::path earlier_backups_folder() { return fs::path(ORVEN_TEST_DATA) / "host" / "earlier_backups"; }

// The builds' folders, oldest first (their names begin with when they were made).
std::vector<fs::path> earlier_builds() {
  std::vector<fs::path> builds;
  for (const auto& entry : fs::directory_iterator(earlier_backups_folder())) {
    if (entry.is_directory()) builds.push_back(entry.path());
  }
  std::sort(builds.begin(), builds.end());
  return builds;
}

// A build's backups, in one order.
std::vector<fs::path> backups_of(const fs::path& build) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(build)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::string build_label(const ::testing::TestParamInfo<fs::path>& info) {
  std::string label = info.param.filename().string();
  std::replace_if(
      label.begin(), label.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return label;
}

using SchemaObjects = std::set<std::tuple<std::string, std::string, std::string>>;

// The file's objects as its statements made them; the engine's own tables
// (the planner's figures come with the first rows) aside.
SchemaObjects schema_objects_of(const fs::path& file) {
  db::Db db = db::Db::open_read_only(own_path(file));
  SchemaObjects objects;
  auto q = db.query(
      "SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
  while (q.step()) objects.emplace(q.text(0), q.text(1), q.text(2));
  return objects;
}

// What one side holds and the other lacks, for a failure to tell.
std::string objects_apart(const SchemaObjects& held, const SchemaObjects& wanted) {
  std::string text;
  for (const auto& object : held) {
    if (!wanted.contains(object)) text += "\n  + " + std::get<0>(object) + " " + std::get<1>(object);
  }
  for (const auto& object : wanted) {
    if (!held.contains(object)) text += "\n  - " + std::get<0>(object) + " " + std::get<1>(object);
  }
  return text;
}

// Every row of every table the file holds, table by table, each table's
// rows in one order: two files with the same records give the same text.
std::map<std::string, std::vector<std::string>> rows_of(const fs::path& file) {
  db::Db db = db::Db::open_read_only(own_path(file));
  std::vector<std::string> tables;
  auto q = db.query(
      "SELECT name FROM sqlite_master WHERE type = 'table' AND sql NOT LIKE 'CREATE VIRTUAL%' "
      "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name");
  while (q.step()) tables.push_back(q.text(0));
  std::map<std::string, std::vector<std::string>> rows;
  for (const std::string& table : tables) {
    // Each row as one text of its values quoted as the engine quotes them.
    std::string columns;
    auto c = db.query("SELECT name FROM pragma_table_info(?)");
    c.bind(1, table);
    while (c.step()) columns += (columns.empty() ? "quote(\"" : " || '|' || quote(\"") + c.text(0) + "\")";
    std::vector<std::string>& held = rows[table];
    auto r = db.query("SELECT " + columns + " FROM \"" + table + "\"");
    while (r.step()) held.push_back(r.text(0));
    std::sort(held.begin(), held.end());
  }
  return rows;
}

// The rows a backup writes of itself as it is made (its entry in the audit
// log, the time of the last backup): a build's backups were made one after
// another, so each holds those of the ones before it and differs there only.
void forget_backup_records(std::map<std::string, std::vector<std::string>>& rows) {
  for (auto [table, mark] :
       {std::pair{"audit_log", "|'backup.create'|"}, {"sync_metadata", "|'cfg.last_backup_at'|"}}) {
    std::erase_if(rows[table], [&](const std::string& row) { return row.find(mark) != std::string::npos; });
  }
}

// The tables whose rows differ, for a failure to tell.
std::string tables_apart(const std::map<std::string, std::vector<std::string>>& held,
                         const std::map<std::string, std::vector<std::string>>& wanted) {
  std::string text;
  for (const auto& [table, rows] : held) {
    auto other = wanted.find(table);
    if (other != wanted.end() && other->second == rows) continue;
    text += "\n  " + table;
    if (other == wanted.end()) continue;
    std::vector<std::string> more, fewer;
    std::ranges::set_difference(rows, other->second, std::back_inserter(more));
    std::ranges::set_difference(other->second, rows, std::back_inserter(fewer));
    for (const std::string& row : more) text += "\n    + " + row;
    for (const std::string& row : fewer) text += "\n    - " + row;
  }
  for (const auto& [table, rows] : wanted) {
    if (!held.contains(table)) text += "\n  " + table;
  }
  return text;
}

// What a shop of this build holds, made once.
const SchemaObjects& fresh_shop_objects() {
  static const SchemaObjects objects = [] {
    TempDir dir;
    fs::path data = fs::absolute(dir / "data").lexically_normal();
    {
      Program program(data, free_port());
      set_up_shop(program);
    }
    return schema_objects_of(data / "pos.db");
  }();
  return objects;
}

class EarlierBackups : public ::testing::TestWithParam<fs::path> {
 protected:
  EarlierBackups() : program_(data(), free_port()), shop_(set_up_shop(program_)) {}

  fs::path data() const { return fs::absolute(dir_ / "data").lexically_normal(); }

  static Json path_args(const fs::path& file) {
    Json args = {{"path", file.string()}};
    if (file.stem() == "sealed") args["password"] = kEarlierSealedPassword;
    return args;
  }

  // Inspects and restores the backup as the Admin signed in now.
  void restore(const fs::path& file) {
    Answer inspected = program_.call("db_inspect_backup", path_args(file).dump(), admin_);
    EXPECT_EQ(inspected.status, 200) << inspected.body;
    Json restore = path_args(file);
    restore["actorId"] = admin_id_;
    Answer restored = program_.call("db_restore_backup", restore.dump(), admin_);
    EXPECT_EQ(restored.status, 200) << restored.body;
  }

  // The restored shop's Admin signs in with the account the backup holds.
  void sign_in() {
    Answer login = program_.call("db_login_user", kEarlierAdmin);
    ASSERT_EQ(login.status, 200) << login.body;
    admin_id_ = login.body["id"].get<std::int64_t>();
    admin_ = login.headers.find("X-Orven-Actor-Ticket")->second;
  }

  // Every reader answers for the year of the sales; none finds a fault the
  // writers would not have left.
  void expect_every_reader_answers() {
    const std::string& admin = admin_;
    const Json sales = program_
                           .call("db_get_penjualan_paginated",
                                 Json{{"page", 1},
                                      {"limit", 50},
                                      {"dateStart", "2000-01-01"},
                                      {"dateEnd", "2100-12-31"},
                                      {"sortDir", "desc"}}
                                     .dump(),
                                 admin)
                           .body;
    ASSERT_EQ(sales["total"], kEarlierSales) << sales;
    const std::string sale = sales["data"][0]["id_penjualan"].get<std::string>();
    const std::string day = sale.substr(4, 4) + "-" + sale.substr(8, 2) + "-" + sale.substr(10, 2);
    const std::vector<Json> argument_sets = reading_argument_sets(
        {admin_id_, "Admin", day.substr(0, 4) + "-01-01", day.substr(0, 4) + "-12-31", 1, sale, dir_ / "ekspor.csv"});
    for (const CommandRow& row : app::command_table()) {
      if (row.effect != Effect::Reads) continue;
      Answer last;
      for (const Json& args : argument_sets) {
        fs::remove(dir_ / "ekspor.csv");
        last = program_.call(std::string(row.name), args.dump(), admin);
        if (last.status == 200) break;
      }
      EXPECT_EQ(last.status, 200) << row.name << ": " << last.body;
    }
    for (const char* check : {"db_fifo_periksa", "db_cek_konsistensi_stok"}) {
      EXPECT_EQ(program_.call(check, Json{{"actorId", admin_id_}}.dump(), admin).body, Json::array()) << check;
    }
  }

  TempDir dir_;
  Program program_;
  SetUpShop shop_;
  std::string admin_ = shop_.admin_ticket;
  std::int64_t admin_id_ = 1;
};

// A build's backups (plain, package, sealed, automatic) hold one shop in
// their several containers: the first restored answers every reader, and
// each other one restores to the very same rows, so it answers as the first.
TEST_P(EarlierBackups, AreInspectedRestoredAndAnswerEveryReader) {
  std::optional<std::map<std::string, std::vector<std::string>>> first;
  for (const fs::path& file : backups_of(GetParam())) {
    SCOPED_TRACE(file.filename().string());
    restore(file);
    // Read before the sign-in, which writes when it was.
    auto rows = rows_of(data() / "pos.db");
    forget_backup_records(rows);
    sign_in();
    ASSERT_FALSE(HasFatalFailure());
    if (first) {
      EXPECT_EQ(tables_apart(rows, *first), "");
      continue;
    }
    expect_every_reader_answers();
    first = std::move(rows);
  }
  Answer sold = post_sale(program_, admin_, 1, 5000, 1);
  EXPECT_EQ(sold.status, 200) << sold.body;
  // Upgraded as the start upgrades a live file: nothing of an earlier build's
  // is left beside this build's objects.
  EXPECT_EQ(objects_apart(schema_objects_of(data() / "pos.db"), fresh_shop_objects()), "");
}

INSTANTIATE_TEST_SUITE_P(EveryBuild, EarlierBackups, ::testing::ValuesIn(earlier_builds()), build_label);

// A live file of each earlier build (its plain backup is one, copied page by
// page) is upgraded by the start to what the restore makes of it.
TEST(EarlierBackupsLive, StartsAsTheRestoreLeavesIt) {
  for (const fs::path& build : earlier_builds()) {
    TempDir dir;
    fs::path data = fs::absolute(dir / "data").lexically_normal();
    fs::create_directories(data);
    fs::copy_file(build / "plain.db", data / "pos.db");
    {
      Program program(data, free_port());
      Answer login = program.call("db_login_user", kEarlierAdmin);
      EXPECT_EQ(login.status, 200) << build << ": " << login.body;
    }
    EXPECT_EQ(objects_apart(schema_objects_of(data / "pos.db"), fresh_shop_objects()), "") << build;
  }
}

// The newest build's backup holds what a shop of this build holds: a change
// of the objects brings the backups of the build that makes it.
TEST(EarlierBackupsNewest, HoldTheObjectsOfAShopOfThisBuild) {
  ASSERT_FALSE(earlier_builds().empty());
  EXPECT_EQ(objects_apart(schema_objects_of(earlier_builds().back() / "plain.db"), fresh_shop_objects()), "")
      << "make the backups of this build with tools/make_backup_fixtures.mjs into "
      << earlier_backups_folder().string();
}

}  // namespace
}  // namespace orven::test
