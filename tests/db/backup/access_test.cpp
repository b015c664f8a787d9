/*
 * Sends the backup commands as a Kasir, with malformed paths, and to a running program, and checks
 * both the answers and what is left behind. The first two tests go through the fixture's
 * dispatcher with a ticket for the chosen user. The last one starts the program, adds its users to
 * the live database and sends commands over the bridge, so the same refusal text must arrive there
 * too.
 */
#include "app/actor_ticket.h"
#include "db/backup/backup_fixture.h"
#include "test_support/program.h"

namespace orven::db {
namespace {

constexpr const char* kBackupAccessAdminOnly = "Aksi ini hanya untuk Admin";

TEST_F(BackupTest, AKasirIsRefusedAtEveryBackupCommandAndNothingChanges) {
  // Gives the delete command a real file to miss, and the count at the end something to compare
  // with.
  test::write_file(backup_dir() / "orven-backup-1.db", "x");
  // The first five calls name actor 2, the same user as the ticket, so the refusal cannot come
  // from a mismatch between the two. The last three carry no actor, so the ticket alone tells who
  // asks.
  const std::pair<std::string, Json> calls[] = {
      {"db_backup_set_password", {{"actorId", 2}, {"password", "rahasia-123"}, {"confirm", "rahasia-123"}}},
      {"db_backup_clear_password", {{"actorId", 2}}},
      {"db_backup_now", {{"actorId", 2}}},
      {"db_delete_backup", {{"actorId", 2}, {"name", "orven-backup-1.db"}}},
      {"db_backup_set_secondary", {{"actorId", 2}, {"dir", (fx_.dir() / "kedua").string()}}},
      {"db_list_backups", Json::object()},
      {"db_backup_status", Json::object()},
      {"db_backup_security", Json::object()},
  };
  for (const auto& [name, args] : calls) {
    app::Reply reply = call(2, name, args);
    EXPECT_FALSE(reply.ok) << name;
    EXPECT_EQ(reply.body, kBackupAccessAdminOnly) << name;
  }
  // A default-constructed iterator is the end, so the distance is the number of entries: still the
  // one file planted above.
  EXPECT_EQ(std::distance(fs::directory_iterator(backup_dir()), fs::directory_iterator()), 1);
  EXPECT_FALSE(fs::exists(fx_.dir() / "kedua"));
  EXPECT_FALSE(fs::exists(data_dir() / "backup-password"));
  EXPECT_EQ(open().query("SELECT COUNT(*) FROM audit_log").single_int64(), 0);
}

TEST_F(BackupTest, APathHoldingNulIsAnInvalidArgumentBeforeAnyWork) {
  const std::pair<const char*, const char*> calls[] = {
      {"destDir", "db_backup_now"}, {"destDir", "db_backup_pack"}, {"dir", "db_backup_set_secondary"}};
  for (const auto& [key, name] : calls) {
    // The length 8 is needed to carry the NUL: built from the bare literal, the string would end
    // after the six characters of "/tmp/a".
    app::Reply reply = call(1, name, {{"actorId", 1}, {key, std::string("/tmp/a\0b", 8)}});
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.body, invalid_args_text(key, name, "path contains a NUL character")) << name;
  }
  EXPECT_EQ(open().query("SELECT COUNT(*) FROM audit_log").single_int64(), 0);
}

// The real program: the commands answer through its bridge.
TEST(BackupBridge, TheBackupCommandsAnswerThroughTheRealBridge) {
  // Declared before the program, so it is destroyed after it and the folder outlasts the process
  // that uses it.
  test::TempDir dir;
  fs::path data = dir / "data";
  test::Program program(data, test::free_port());
  // The rows go straight into the program's pos.db, so the program has to be up and its users
  // table made before this call.
  auto [admin, kasir] = add_bridge_users(data);
  test::Answer made = program.call("db_backup_now", R"({"actorId":1})", admin);
  ASSERT_EQ(made.status, 200) << made.body;
  EXPECT_EQ(made.body["kind"], "manual");
  test::Answer list = program.call("db_list_backups", "{}", admin);
  ASSERT_EQ(list.status, 200);
  ASSERT_EQ(list.body.size(), 1u);
  EXPECT_EQ(list.body[0]["name"], made.body["name"]);
  EXPECT_EQ(program.call("db_backup_status", "{}", admin).body["stale"], false);
  EXPECT_EQ(program.call("db_backup_security", "{}", admin).body["password_set"], false);
  test::Answer refused = program.call("db_backup_status", "{}", kasir);
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.body, kBackupAccessAdminOnly);
  // The name comes from the answer to the first call, so the empty list below shows that this very
  // package is gone.
  test::Answer deleted =
      program.call("db_delete_backup", Json{{"actorId", 1}, {"name", made.body["name"]}}.dump(), admin);
  EXPECT_EQ(deleted.status, 200);
  EXPECT_EQ(program.call("db_list_backups", "{}", admin).body, Json::array());
}

}  // namespace
}  // namespace orven::db
