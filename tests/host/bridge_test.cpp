/*
 * Starts the real program on a temporary data folder and a free port, then drives it over HTTP to
 * check access, argument checks, answers and its start and stop. The tests also open the program's
 * database file directly, to add users and rows or to hold its write lock. A request needs the
 * launch secret, and commands that depend on the user need a ticket as well, signed with the key
 * in the same data folder. Several tests follow a refusal with a read or a valid call, to show
 * that nothing was written or that the program still serves.
 */
#include "host/bridge.h"

#include <gtest/gtest.h>

#include <csignal>
#include <future>

#include "app/actor_ticket.h"
#include "base/json_text.h"
#include "db/derived/derived_data.h"
#include "db/laporan.h"
#include "db/store/database.h"
#include "test_support/eventually.h"
#include "test_support/own_path.h"
#include "test_support/program.h"
#include "test_support/temp_dir.h"

namespace orven::host {
namespace {

// The inner quotes are part of the value, because it is compared with dump(), which writes a JSON
// string with its quotes.
constexpr const char* kBridgeSessionInvalid = "\"Sesi login tidak valid. Silakan login ulang.\"";

// dir_ is declared before program_, since the program's folder lies in it; on destruction the
// program goes first and the folder after it. The fixture adds user 1 with level 1, an Admin, and
// user 2 with level 2, a Kasir, and tests pick their rights by passing one of these ids to
// ticket().
class BridgeTest : public ::testing::Test {
 protected:
  BridgeTest() : program_(dir_ / "data", test::free_port()) {
    db::Db db = db::Db::open(test::own_path(dir_ / "data" / "pos.db"));
    db.exec(
        "INSERT INTO users (id, name, email, password, level, is_active) VALUES "
        "(1, 'Admin', 'admin@toko.test', 'x', 1, 1), (2, 'Kasir', 'kasir@toko.test', 'x', 2, 1)");
  }
  // Tickets as the program signs them, with the key in its data folder.
  std::string ticket(std::int64_t user_id) const {
    db::Db db = db::Db::open(test::own_path(dir_ / "data" / "pos.db"));
    return app::ActorTickets::load_or_create(test::own_path(dir_ / "data")).issue(db, user_id);
  }

  test::TempDir dir_;
  test::Program program_;
};

TEST_F(BridgeTest, TheLaunchAddressSetsAPrivateCookieThatOpensTheBridge) {
  auto c = program_.client();
  auto launch = c.Get(("/launch/" + program_.secret()).c_str());
  ASSERT_TRUE(launch);
  EXPECT_EQ(launch->status, 303);
  EXPECT_EQ(launch->get_header_value("Location"), "/");
  std::string cookie = launch->get_header_value("Set-Cookie");
  // With no expiry the cookie lasts for the browser session. HttpOnly hides it from page scripts,
  // and SameSite=Strict keeps the browser from sending it on requests started by other sites.
  EXPECT_EQ(cookie, "orven_token=" + program_.secret() + "; Path=/; HttpOnly; SameSite=Strict");
  EXPECT_FALSE(launch->has_header("Access-Control-Allow-Origin"));

  // No X-Orven-Token is sent, so the cookie alone has to open the bridge, and it must be found
  // behind another cookie in the same header.
  httplib::Headers headers = {{"Cookie", "theme=dark; orven_token=" + program_.secret()}, {"X-Orven-Actor", ticket(2)}};
  auto res = c.Post("/ipc/db_count_products", headers, "{}", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "0");
}

TEST_F(BridgeTest, RequestsWithoutTheSecretOrFromAnotherSiteAreRefused) {
  auto c = program_.client();
  std::string origin = "http://127.0.0.1:" + std::to_string(program_.port());
  struct Case {
    const char* what;
    httplib::Headers headers;
    int status;
  };
  // The wrong secret is one character too long and the wrong cookie one too short, so a comparison
  // of just a part could not pass. The foreign host and origins come with the right secret and are
  // refused all the same: knowing it does not make up for coming from another site.
  const Case cases[] = {
      {"no secret", {}, 403},
      {"wrong secret", {{"X-Orven-Token", program_.secret() + "0"}}, 403},
      {"wrong cookie", {{"Cookie", "orven_token=" + program_.secret().substr(1)}}, 403},
      {"foreign host",
       {{"X-Orven-Token", program_.secret()}, {"Host", "evil.example:" + std::to_string(program_.port())}},
       403},
      {"foreign origin", {{"X-Orven-Token", program_.secret()}, {"Origin", "http://evil.example"}}, 403},
      {"null origin", {{"X-Orven-Token", program_.secret()}, {"Origin", "null"}}, 403},
      {"own origin", {{"X-Orven-Token", program_.secret()}, {"Origin", origin}, {"X-Orven-Actor", ticket(2)}}, 200},
  };
  for (const Case& k : cases) {
    auto res = c.Post("/ipc/db_count_products", k.headers, "{}", "application/json");
    ASSERT_TRUE(res) << k.what;
    EXPECT_EQ(res->status, k.status) << k.what;
    // Checked on the accepted request too: no answer permits a page of another origin to read it.
    EXPECT_FALSE(res->has_header("Access-Control-Allow-Origin")) << k.what;
  }
  auto wrong_launch = c.Get("/launch/0123");
  ASSERT_TRUE(wrong_launch);
  EXPECT_EQ(wrong_launch->status, 403);
  // A wrong launch address must not hand out the cookie.
  EXPECT_FALSE(wrong_launch->has_header("Set-Cookie"));
}

TEST_F(BridgeTest, UnknownNamesAndPluginNamesOffThePermissionListAreRejected) {
  // One extra underscore, and below a name in capitals: command names match exactly, without
  // trimming or case folding.
  auto a = program_.call("db_checkout_", "{}", ticket(2));
  EXPECT_EQ(a.status, 400);
  EXPECT_EQ(a.body, "Command db_checkout_ not found");
  a = program_.call("DB_COUNT_PRODUCTS", "{}", ticket(2));
  EXPECT_EQ(a.body, "Command DB_COUNT_PRODUCTS not found");
  for (const char* name : {"plugin:window|close", "plugin:shell|open", "plugin:fs|read_file"}) {
    // Sent without a ticket, and the answer is still the one about the permission list.
    a = program_.call(name);
    EXPECT_EQ(a.status, 400);
    EXPECT_EQ(a.body, std::string("Command ") + name + " not allowed by ACL");
  }
}

TEST_F(BridgeTest, AForgedActingUserIsRefusedAndNothingRuns) {
  std::string path = (dir_ / "diag.zip").string();
  // The path is pasted into the JSON unescaped, which works as long as it has no quote or
  // backslash.
  std::string body = R"({"actorId": 1, "path": ")" + path + R"("})";
  // The body claims user 1 each time, while the ticket is missing, belongs to user 2 or is
  // malformed. The claim counts only when the ticket is for the same user.
  EXPECT_EQ(program_.call("db_export_diagnostics", body).body.dump(), kBridgeSessionInvalid);
  EXPECT_EQ(program_.call("db_export_diagnostics", body, ticket(2)).body.dump(), kBridgeSessionInvalid);
  EXPECT_EQ(program_.call("db_export_diagnostics", body, "v1.1.00").body.dump(), kBridgeSessionInvalid);
  EXPECT_FALSE(std::filesystem::exists(path));
  // The same body with the right ticket writes the file, which shows that the path was usable and
  // the missing file above was due to the refusals.
  auto a = program_.call("db_export_diagnostics", body, ticket(1));
  EXPECT_EQ(a.status, 200);
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(BridgeTest, AdminTierCommandsRefuseOtherUsers) {
  // A call without a ticket gets the same message as one from a signed-in Kasir.
  EXPECT_EQ(program_.call("db_set_metadata", R"({"key": "k", "value": "v"})").body, "Aksi ini hanya untuk Admin");
  EXPECT_EQ(program_.call("db_set_metadata", R"({"key": "k", "value": "v"})", ticket(2)).body,
            "Aksi ini hanya untuk Admin");
  EXPECT_EQ(program_.call("db_set_metadata", R"({"key": "k", "value": "v"})", ticket(1)).status, 200);
  // Reading the value back shows that the accepted call really stored it.
  EXPECT_EQ(program_.call("db_get_metadata", R"({"key": "k"})", ticket(1)).body, "v");
}

TEST_F(BridgeTest, InvalidArgumentsAreRefusedBeforeAnythingIsWritten) {
  std::string admin = ticket(1);
  auto a = program_.call("db_set_metadata", R"({"key": "k", "value": 5})", admin);
  EXPECT_EQ(a.status, 400);
  EXPECT_EQ(a.body, "invalid args `value` for command `db_set_metadata`: invalid type: integer `5`, expected a string");
  // "Key" is not taken for "key": the argument counts as missing.
  a = program_.call("db_set_metadata", R"({"Key": "k", "value": "v"})", admin);
  EXPECT_EQ(a.body,
            "invalid args `key` for command `db_set_metadata`: command db_set_metadata missing required key key");
  // Null means no value is stored under k, so neither refused call wrote one.
  EXPECT_EQ(program_.call("db_get_metadata", R"({"key": "k"})", admin).body, nullptr);
  // Raw bytes instead of named arguments.
  auto c = program_.client();
  // Posted through the plain client because the body is not JSON; the content type makes the
  // bridge treat it as bytes, which have no named arguments.
  auto raw = c.Post("/ipc/db_get_metadata", {{"X-Orven-Token", program_.secret()}, {"X-Orven-Actor", admin}}, "abc",
                    "application/octet-stream");
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->status, 400);
  EXPECT_EQ(Json::parse(raw->body),
            "invalid args `key` for command `db_get_metadata`: command db_get_metadata expected a value for key key "
            "but the IPC call used a bytes payload");
}

TEST_F(BridgeTest, BodiesTooDeepOrTooWideAreRefusedAndTheProgramLivesOn) {
  // 50,000 arrays inside one another, far past the limit of 64. A parser that recursed once per
  // level could run out of stack and take the whole program down.
  std::string deep = std::string(50'000, '[') + std::string(50'000, ']');
  auto a = program_.call("db_get_metadata", R"({"key": )" + deep + R"(, "x": 1})");
  EXPECT_EQ(a.status, 400);
  EXPECT_EQ(a.body, "invalid args `key` for command `db_get_metadata`: nesting deeper than 64 levels");
  a = program_.call("plugin:event|emit", R"({"event": "cd:ping", "payload": )" + deep + "}");
  EXPECT_EQ(a.status, 400);
  EXPECT_EQ(a.body, "invalid args `payload` for command `plugin:event|emit`: nesting deeper than 64 levels");
  std::string wide = "{";
  // Builds {"k0":0,"k1":0,... with the comma before each member but the first. The object is the
  // argument list itself, so the message names `args` rather than one member.
  for (int i = 0; i < 200'000; ++i) wide += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
  a = program_.call("db_get_metadata", wide + "}");
  EXPECT_EQ(a.status, 400);
  EXPECT_EQ(a.body, "invalid args `args` for command `db_get_metadata`: object with more than 1000 members");
  // An ordinary call afterwards shows that the process survived all three bodies.
  EXPECT_EQ(program_.call("db_get_metadata", R"({"key": "k"})", ticket(1)).status, 200);
}

TEST_F(BridgeTest, TextThatIsNotUtf8StillGetsAnAnswer) {
  db::Db db = db::Db::open(test::own_path(dir_ / "data" / "pos.db"));
  // 41 is the letter A, and C3 opens a two-byte UTF-8 character whose second byte is absent. The
  // cast stores these bytes as text unchecked.
  db.exec("INSERT INTO sync_metadata (key, value) VALUES ('rusak', CAST(X'41C3' AS TEXT))");
  auto a = program_.call("db_get_metadata", R"({"key": "rusak"})", ticket(1));
  EXPECT_EQ(a.status, 200);
  // The broken byte arrives as EF BF BD, the UTF-8 form of the replacement character U+FFFD, so
  // the answer remains valid JSON.
  EXPECT_EQ(a.body, "A\xEF\xBF\xBD");
}

TEST_F(BridgeTest, AnAnswerWrittenAsTextArrivesWholeAsTheCommandWroteIt) {
  // Megabytes of rows, names with escapes and bytes that are not UTF-8 among
  // them: what the bridge sends from the command's own buffer.
  db::Db db = db::Db::open(test::own_path(dir_ / "data" / "pos.db"));
  // Written in bulk as the program's own bulk writes are, with what it
  // derives from the products cleared before and refilled once after (row by
  // row, the product lists' upkeep took 40 s of this test).
  db.exec("BEGIN IMMEDIATE");
  db::clear_derived_data(db);
  // Names alternate by i % 3: row 1 is Gula 1, row 2 is Kop, the byte C3 and 2, row 3 is Kopi
  // "Susu" 3. A digit cannot continue the character that C3 opens, so every third name is invalid
  // UTF-8. Stock runs from 0 to 6.
  db.exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
      "INSERT INTO data_produk (id_produk, kode_produk, nama_produk, stok_dasar) "
      "SELECT i, 'P' || i, CASE i % 3 WHEN 0 THEN 'Kopi \"Susu\" ' || i WHEN 1 THEN 'Gula ' || i "
      "ELSE CAST(X'4B6F70C3' AS TEXT) || i END, i % 7 FROM n");
  db::refill_derived_data(db);
  // The program reads through its own connection and sees these rows only once they are committed.
  db.exec("COMMIT");
  auto report = db::fifo_cost_report(db, 1, "2025-06-01", "2025-06-30");
  ASSERT_TRUE(report) << report.error();
  // The expected text comes from running the same report in this process, for the same user and
  // dates as the request below.
  std::string expected = answer_text(db::to_json(*report));
  // Guards the test itself: with a small report the comparison would say little about large
  // answers.
  ASSERT_GT(expected.size(), 2'000'000u);

  auto res = program_.client().Post(
      "/ipc/db_laporan_fifo", {{"X-Orven-Token", program_.secret()}, {"X-Orven-Actor", ticket(1)}},
      R"({"actorId": 1, "dateStart": "2025-06-01", "dateEnd": "2025-06-30"})", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Length"), std::to_string(expected.size()));
  // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of text.
  EXPECT_TRUE(res->body == expected);
}

TEST_F(BridgeTest, TenCallsAtOnceEachGetTheirOwnAnswer) {
  std::string admin = ticket(1);
  // The pairs are written one after another first, so the calls made at once below only read.
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(program_
                  .call("db_set_metadata",
                        R"({"key": "k)" + std::to_string(i) + R"(", "value": "v)" + std::to_string(i) + R"("})", admin)
                  .status,
              200);
  }
  std::vector<std::future<test::Answer>> answers;
  for (int i = 0; i < 10; ++i) {
    // launch::async forces a thread for each call; the default policy may put a call off until
    // get(), which would run them in turn. i is captured by value because the loop goes on
    // changing it.
    answers.push_back(std::async(std::launch::async, [&, i] {
      return program_.call("db_get_metadata", R"({"key": "k)" + std::to_string(i) + R"("})", admin);
    }));
  }
  for (int i = 0; i < 10; ++i) EXPECT_EQ(answers[i].get().body, "v" + std::to_string(i));
}

TEST_F(BridgeTest, ALockedDatabaseAnswersSqlitesOwnTextAfterTheBusyWait) {
  std::string admin = ticket(1);
  db::Db holder = db::Db::open(test::own_path(dir_ / "data" / "pos.db"));
  // BEGIN IMMEDIATE takes the write lock at once, and it is held during the whole call, so the
  // program's busy wait has to run out.
  holder.exec("BEGIN IMMEDIATE; INSERT INTO sync_metadata (key, value) VALUES ('lock', 'x');");
  auto a = program_.call("db_set_metadata", R"({"key": "k", "value": "v"})", admin);
  // Released before the checks; nothing from this transaction remains in the database.
  holder.exec("ROLLBACK");
  EXPECT_EQ(a.status, 400);
  EXPECT_EQ(a.body, "database is locked");
}

TEST_F(BridgeTest, ASecondInstanceOnTheSamePortStopsWithAClearMessage) {
  // A folder of its own leaves the port as the only thing the two programs share.
  test::TempDir other;
  auto [status, err] =
      test::run_to_end({"--serve", "--data-dir", (other / "data").string(), "--port", std::to_string(program_.port())});
  EXPECT_NE(status, 0);
  EXPECT_NE(err.find("Port " + std::to_string(program_.port()) + " di 127.0.0.1 sudah dipakai"), std::string::npos)
      << err;
  // The port is found taken before a database is created in the new folder.
  EXPECT_FALSE(std::filesystem::exists(other / "data" / "pos.db"));
}

TEST_F(BridgeTest, ASecondProgramOnTheSameDataFolderStopsBeforeTouchingItsDatabase) {
  // Made absolute and normalized because the expected message contains the folder's path as text.
  const std::filesystem::path data = std::filesystem::absolute(dir_ / "data").lexically_normal();
  auto modified = std::filesystem::last_write_time(data / "pos.db");
  auto [status, err] =
      test::run_to_end({"--serve", "--data-dir", data.string(), "--port", std::to_string(test::free_port())});
  EXPECT_NE(status, 0);
  EXPECT_NE(
      err.find("ORVEN POS Offline gagal dimulai: Folder data " + data.string() + " sedang dipakai oleh ORVEN POS lain"),
      std::string::npos)
      << err;
  // An unchanged write time shows that the second program stopped before writing to the database
  // file.
  EXPECT_EQ(std::filesystem::last_write_time(data / "pos.db"), modified);
  // The first program still answers, and its folder is free again once it ends.
  EXPECT_EQ(program_.call("db_count_products", "{}", ticket(2)).status, 200);
  program_.stop(SIGTERM);
  test::Program next(data, test::free_port());
  // The ticket still holds for the new program, as both the signing key and the users are kept in
  // the folder.
  EXPECT_EQ(next.call("db_count_products", "{}", ticket(2)).status, 200);
}

TEST_F(BridgeTest, RestartComesBackOnTheSamePortWithTheSameSecret) {
  auto gone = program_.call("app_restart");
  EXPECT_EQ(gone.status, 0);  // never answered
  // Wait for the restarted program; each try either fails to connect or answers.
  test::Answer back;
  EXPECT_TRUE(test::eventually(
      [&] {
        // Status 0 means no answer yet, so the wait goes on; any real answer ends it, even a
        // refusal.
        back = program_.call("db_count_products", "{}", ticket(2));
        return back.status != 0;
      },
      std::chrono::seconds(60), std::chrono::milliseconds(50)));
  // The call still carries the secret of the first start, so 200 rather than 403 shows that the
  // restart kept it.
  EXPECT_EQ(back.status, 200);
  EXPECT_EQ(back.body, 0);
}

TEST(Startup, AFailedStartPrintsItsMessageAndExitsNonZero) {
  test::TempDir dir;
  test::write_file(dir / "blocker", "x");  // a file where the data folder should be
  // The port is free, so the file in place of the folder is what stops the start. Only the
  // beginning of the message is checked, not the reason after it.
  auto [status, err] = test::run_to_end(
      {"--serve", "--data-dir", (dir / "blocker").string(), "--port", std::to_string(test::free_port())});
  EXPECT_NE(status, 0);
  EXPECT_NE(err.find("ORVEN POS Offline gagal dimulai: "), std::string::npos) << err;
}

}  // namespace
}  // namespace orven::host
