/*
 * Drives the user commands as a page does, by name and JSON arguments, and checks which calls need
 * a ticket, what each ticket is good for and when it stops working. Most tests go through an
 * in-process dispatcher, two call a handler directly to reach failures below it, and the last one
 * talks to a running program over HTTP. A test usually performs the first-run setup, which creates
 * the Admin with id 1, and then calls on behalf of a user with a ticket made for that user. The
 * login throttle is shared by the whole process, so the fixture empties it around each test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "app/command_table.h"
#include "app/dispatcher.h"
#include "db/user.h"
#include "test_support/app_fixture.h"
#include "test_support/program.h"
#include "test_support/temp_dir.h"

namespace orven::db {
namespace {

using app::Call;
using app::Reply;

constexpr const char* kUserCommandsSessionInvalid = "Sesi login tidak valid. Silakan login ulang.";

// The user commands as the page reaches them: through the dispatcher, with
// the bridge's acting-user tickets.
class UserCommandsTest : public ::testing::Test {
 protected:
  // The dispatcher receives the fixture's context and a pointer to tickets_, so both must be built
  // before it and outlive it. The fixed key of 32 equal bytes lets tickets issued here and tickets
  // checked by the dispatcher agree.
  UserCommandsTest()
      : tickets_(std::vector<std::uint8_t>(32, 9)), dispatcher_(app::command_table(), fixture_.context(), &tickets_) {
    clear_all();
  }
  ~UserCommandsTest() override { clear_all(); }

  // The process-wide throttle outlives each test; start and end with it empty.
  static void clear_all() {
    LoginAttempts& table = login_attempts();
    // The table is guarded by its own mutex, which is held while the entries are dropped.
    std::lock_guard lock(table.mutex);
    table.entries.clear();
  }

  // Without a ticket argument the call goes out as from a page that has not signed in.
  Reply call(const std::string& name, const Json& args, std::optional<std::string> ticket = std::nullopt) {
    return dispatcher_.call(Call{name, args, std::move(ticket)});
  }
  // The ticket is made for `user`, while the id claimed in `args` stays whatever the test wrote.
  // The two can therefore differ, which is how a claim to be somebody else is played out.
  Reply call_as(std::int64_t user, const std::string& name, const Json& args) {
    return call(name, args, fixture_.ticket(tickets_, user));
  }
  // Answers the user a ticket stands for, or nothing if it is not valid. The check takes a
  // database connection because validity depends on stored state: a nonce kept for each user.
  std::optional<std::int64_t> verify(const std::string& ticket) {
    Db db = fixture_.open();
    return tickets_.verify(db, ticket);
  }
  // Opens its own connection for each query; -1 stands for no value, which no COUNT can return.
  std::int64_t count(const std::string& sql) { return fixture_.open().query_uncached(sql).first_int64().value_or(-1); }

  // First-run setup through the bridge; answers the Admin's ticket.
  std::string set_up() {
    Reply r = call("db_setup_initialize", {{"data",
                                            {{"nama_toko", "Toko Maju"},
                                             {"alamat", nullptr},
                                             {"telepon", "0812"},
                                             {"admin_nama", "Budi"},
                                             {"admin_email", nullptr},
                                             {"admin_username", "budi"},
                                             {"admin_password", "rahasia123"}}}});
    // EXPECT is used because gtest's ASSERT macros return without a value and do not compile in a
    // function that returns one. After a failure the caller gets an empty ticket and goes on.
    EXPECT_TRUE(r.ok) << r.body;
    EXPECT_TRUE(r.actor_ticket);
    return r.actor_ticket.value_or("");
  }

  test::AppFixture fixture_;
  app::ActorTickets tickets_;
  app::Dispatcher dispatcher_;
};

TEST_F(UserCommandsTest, FirstRunThenSignInCarryTicketsForTheAnsweredUser) {
  EXPECT_EQ(call("db_setup_status", Json::object()).body, Json({{"needs_setup", true}}));
  std::string admin_ticket = set_up();
  EXPECT_EQ(verify(admin_ticket), 1);
  EXPECT_EQ(call("db_setup_status", Json::object()).body, Json({{"needs_setup", false}}));

  // The identifier is trimmed and lower-cased before the lookup, so " BUDI " finds budi. The
  // account was set up without an e-mail, and the answer gives null for it.
  Reply login = call("db_login_user", {{"identifier", " BUDI "}, {"password", "rahasia123"}});
  ASSERT_TRUE(login.ok) << login.body;
  EXPECT_EQ(login.body.dump(), R"({"id":1,"name":"Budi","email":null,"username":"budi","level":1})");
  ASSERT_TRUE(login.actor_ticket);
  EXPECT_EQ(verify(*login.actor_ticket), 1);

  Reply wrong = call("db_login_user", {{"identifier", "budi"}, {"password", "salah-sekali"}});
  EXPECT_EQ(wrong.body, "Email/username atau password salah");
  // A refused sign-in must not hand out a ticket along with its error text.
  EXPECT_FALSE(wrong.actor_ticket);
}

TEST_F(UserCommandsTest, AForgedActorIdWithoutItsTicketIsRefusedAndNothingRuns) {
  set_up();
  Json create = {
      {"actorId", 1},
      {"data",
       {{"name", "Kasir"}, {"email", nullptr}, {"username", "kasir1"}, {"password", "kasir12345"}, {"level", 2}}}};
  // The arguments are complete and name a real Admin; only the ticket is lacking. The same
  // arguments succeed on the next line, so the refusal comes from the ticket alone.
  EXPECT_EQ(call("db_create_user", create).body, kUserCommandsSessionInvalid);
  ASSERT_TRUE(call_as(1, "db_create_user", create).ok);
  EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 2);

  // the Kasir's own ticket does not pass for the Admin's id
  Json list_as_admin = {{"actorId", 1}};
  EXPECT_EQ(call_as(2, "db_get_users", list_as_admin).body, kUserCommandsSessionInvalid);
  // One character appended to an otherwise valid ticket is enough to have it refused.
  EXPECT_EQ(call("db_get_users", list_as_admin, fixture_.ticket(tickets_, 1) + "x").body, kUserCommandsSessionInvalid);
  // with its own id the Kasir reaches the command, which refuses it
  EXPECT_EQ(call_as(2, "db_get_users", {{"actorId", 2}}).body, "Aksi ini hanya untuk Admin");
  // The ticket fits the claimed id here, so the dispatcher lets the call pass and the command's
  // own Admin check refuses it. These are two separate barriers: the ticket proves who is calling,
  // the command decides what that user may do.
  EXPECT_EQ(call_as(2, "db_delete_user", {{"actorId", 2}, {"id", 1}}).body, "Aksi ini hanya untuk Admin");
  // the password change names its user "userId"
  EXPECT_EQ(
      call_as(2, "db_change_password", {{"userId", 1}, {"oldPassword", "x"}, {"newPassword", "baru-sekali"}}).body,
      kUserCommandsSessionInvalid);
  // Setup and the one successful creation account for the audit rows present; the refused calls
  // added no other kind.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE aksi != 'setup_awal' AND aksi != 'user_dibuat'"), 0);
}

// Compares the public commands about users, setup, recovery or passwords with a fixed set, so
// opening one more of them, or closing one of the four, fails the test. Public commands whose
// names contain none of these words are not looked at.
TEST_F(UserCommandsTest, OnlyTheScreensBeforeSignInArePublic) {
  std::set<std::string> public_names;
  for (const CommandRow& row : app::command_table()) {
    if (row.access == Access::Public && row.name.starts_with("db_") &&
        (row.name.find("user") != std::string_view::npos || row.name.find("setup") != std::string_view::npos ||
         row.name.find("recover") != std::string_view::npos || row.name.find("password") != std::string_view::npos)) {
      public_names.insert(std::string(row.name));
    }
  }
  EXPECT_EQ(public_names, (std::set<std::string>{"db_setup_status", "db_setup_initialize", "db_login_user",
                                                 "db_recover_admin_password"}));
  set_up();
  for (const char* name : {"db_get_users", "db_recovery_key_status", "db_regenerate_recovery_key"}) {
    // One argument object serves all three commands. They are called without a ticket once setup
    // is done, so the session refusal has to come first.
    EXPECT_EQ(call(name, {{"actorId", 0}, {"password", "x"}}).body, kUserCommandsSessionInvalid) << name;
  }
}

// Follows one account id through the events that must end its tickets: deletion and reuse of the
// id, a password reset, deactivation, the user's own password change, and expiry. After an event
// the old ticket is refused, and in most steps a newly issued one is shown to work, so that a
// refusal cannot be put down to the account itself.
TEST_F(UserCommandsTest, ATicketEndsWithItsAccount) {
  set_up();
  // Signs in through the public command and answers the new ticket, or an empty string if the
  // sign-in failed.
  auto sign_in = [&](const std::string& who, const std::string& password) {
    Reply r = call("db_login_user", {{"identifier", who}, {"password", password}});
    EXPECT_TRUE(r.ok && r.actor_ticket) << who << ": " << r.body;
    return r.actor_ticket.value_or("");
  };
  auto create = [&](const std::string& username, std::int64_t level) {
    Reply r = call_as(1, "db_create_user",
                      {{"actorId", 1},
                       {"data",
                        {{"name", username},
                         {"email", nullptr},
                         {"username", username},
                         {"password", "rahasia123"},
                         {"level", level}}}});
    EXPECT_TRUE(r.ok) << r.body;
    // The command answers the bare id of the new account, which the caller compares with the id it
    // relies on.
    return r.body.get<std::int64_t>();
  };
  // What a call of the user list with this ticket meets: a valid Kasir's ticket
  // gets as far as the Admin check, a valid Admin's gets the list.
  auto list_with = [&](std::int64_t id, const std::string& ticket) {
    Reply r = call("db_get_users", {{"actorId", id}}, ticket);
    return r.ok ? std::string("daftar") : r.body.get<std::string>();
  };

  // Id 2 is asserted because the steps below use it as a literal and need the deleted account's id
  // to be given out again.
  ASSERT_EQ(create("kasir1", 2), 2);
  std::string kasir = sign_in("kasir1", "rahasia123");
  EXPECT_EQ(list_with(2, kasir), "Aksi ini hanya untuk Admin");

  // The Kasir is deleted and the next account, an Admin, gets the same id.
  ASSERT_TRUE(call_as(1, "db_delete_user", {{"actorId", 1}, {"id", 2}}).ok);
  // If a ticket were bound to the id alone, the deleted cashier's ticket would now open the user
  // list as an Admin.
  ASSERT_EQ(create("admin2", 1), 2);
  EXPECT_EQ(list_with(2, kasir), kUserCommandsSessionInvalid);
  std::string admin2 = sign_in("admin2", "rahasia123");
  EXPECT_EQ(list_with(2, admin2), "daftar");

  // A password reset by another Admin.
  ASSERT_TRUE(call_as(1, "db_reset_user_password", {{"actorId", 1}, {"id", 2}, {"newPassword", "baru-sekali"}}).ok);
  EXPECT_EQ(list_with(2, admin2), kUserCommandsSessionInvalid);
  admin2 = sign_in("admin2", "baru-sekali");
  EXPECT_EQ(list_with(2, admin2), "daftar");

  // Deactivation, even when followed by reactivation.
  ASSERT_TRUE(call_as(1, "db_set_user_active", {{"actorId", 1}, {"id", 2}, {"active", false}}).ok);
  // Reactivation must not revive the old ticket: the account is active again when the ticket is
  // tried, so checking is_active alone would let it through.
  ASSERT_TRUE(call_as(1, "db_set_user_active", {{"actorId", 1}, {"id", 2}, {"active", true}}).ok);
  EXPECT_EQ(list_with(2, admin2), kUserCommandsSessionInvalid);
  admin2 = sign_in("admin2", "baru-sekali");

  // The own password change ends the account's other tickets; the page that
  // made the change gets a fresh one.
  std::string other_page = sign_in("admin2", "baru-sekali");
  // The call is made with the older of two tickets, and it still works: signing in a second time
  // does not end the first session. The change then ends both, including the one that made the
  // call, so the page has to adopt the ticket in this reply.
  Reply changed = call("db_change_password",
                       {{"userId", 2}, {"oldPassword", "baru-sekali"}, {"newPassword", "lebih-baru"}}, admin2);
  ASSERT_TRUE(changed.ok && changed.actor_ticket) << changed.body;
  EXPECT_EQ(list_with(2, *changed.actor_ticket), "daftar");
  EXPECT_EQ(list_with(2, other_page), kUserCommandsSessionInvalid);
  EXPECT_EQ(list_with(2, admin2), kUserCommandsSessionInvalid);

  // A ticket past its end time.
  std::string nonce =
      fixture_.open().query("SELECT nonce FROM actor_ticket_nonce WHERE user_id = 2").first_text().value();
  // Issued one lifetime and one second ago, so the ticket ran out a second before now.
  auto issued = std::chrono::system_clock::now() - app::kTicketLifetime - std::chrono::seconds(1);
  EXPECT_EQ(list_with(2, tickets_.issue_actor_ticket(2, nonce, issued)), kUserCommandsSessionInvalid);
  // Same user and nonce, but issued now: it passes, which leaves age as the only reason for the
  // refusal above.
  EXPECT_EQ(list_with(2, tickets_.issue_actor_ticket(2, nonce)), "daftar");
}

TEST_F(UserCommandsTest, ForgottenPasswordFlowWithTheRecoveryKey) {
  // The data is sent as an array here, so values are matched by position in the order of the named
  // fields in set_up: shop name, address, phone, then the Admin's name, e-mail, username and
  // password. This Admin has an e-mail and no username.
  Reply setup =
      call("db_setup_initialize",
           {{"data", Json::array({"Toko", nullptr, nullptr, "Budi", "budi@toko.id", nullptr, "rahasia123"})}});
  ASSERT_TRUE(setup.ok) << setup.body;
  std::string key = setup.body["recovery_key"];
  Reply recovered = call("db_recover_admin_password",
                         {{"identifier", "Budi@Toko.id"}, {"recoveryKey", key}, {"newPassword", "pulih-lagi"}});
  ASSERT_TRUE(recovered.ok) << recovered.body;
  // Recovery answers a new key in place of the one just used, so the user has to note the new one.
  EXPECT_NE(recovered.body.get<std::string>(), key);
  // Recovery does not sign the user in; a normal login with the new password has to follow.
  EXPECT_FALSE(recovered.actor_ticket);
  EXPECT_TRUE(call("db_login_user", {{"identifier", "budi@toko.id"}, {"password", "pulih-lagi"}}).ok);
  EXPECT_EQ(call_as(1, "db_recovery_key_status", {{"actorId", 1}}).body, true);
}

TEST_F(UserCommandsTest, ArgumentsAreDecodedBeforeAnyWork) {
  set_up();
  // The level is the string "2" instead of a number. It is not converted, and the error names the
  // argument and the command.
  Reply r = call_as(
      1, "db_create_user",
      {{"actorId", 1}, {"data", {{"name", "K"}, {"username", "kasir1"}, {"password", "kasir12345"}, {"level", "2"}}}});
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.body.get<std::string>().starts_with("invalid args `data` for command `db_create_user`: ")) << r.body;
  // The number 1 is not accepted as a boolean either. Only the first 13 characters are compared,
  // the length of "invalid args " with its final space.
  EXPECT_EQ(call_as(1, "db_set_user_active", {{"actorId", 1}, {"id", 1}, {"active", 1}})
                .body.get<std::string>()
                .substr(0, 13),
            "invalid args ");
  // an edit ignores a password sent with it
  ASSERT_TRUE(call_as(1, "db_update_user",
                      {{"actorId", 1},
                       {"id", 1},
                       {"data", {{"name", "Budi"}, {"username", "budi"}, {"level", 1}, {"password", "diabaikan1"}}}})
                  .ok);
  // The old password still signs in, so the one sent with the edit had no effect.
  EXPECT_TRUE(call("db_login_user", {{"identifier", "budi"}, {"password", "rahasia123"}}).ok);
}

// Runs one user command's handler directly with the given application handle.
Result<Json> run_user_command(std::string_view name, const Json& args, const AppHandle& app) {
  // Looks the row up and calls its handler without the dispatcher, so no ticket is checked and the
  // handler's own errors come back as they are. An unknown name yields "no such row", which the
  // callers' comparisons would show as a mismatch.
  for (const CommandRow& row : user_commands()) {
    if (row.name == name) return row.handler(Args(std::string(name), args), CommandContext{app, {}, {}});
  }
  return fail("no such row");
}

TEST_F(UserCommandsTest, AConnectionThatCannotBeOpenedAnswersItsTextAndRunsNothing) {
  AppHandle missing{fixture_.dir().path() / "tidak-ada"};
  Result<Json> r = run_user_command("db_login_user", {{"identifier", "budi"}, {"password", "rahasia123"}}, missing);
  EXPECT_EQ(r.error(), "unable to open database file: " + (fixture_.dir().path() / "tidak-ada" / "pos.db").string());
  // The connection is opened before the throttle is touched, so a database that cannot be opened
  // does not count as a failed sign-in.
  EXPECT_TRUE(login_attempts().entries.empty());
}

TEST_F(UserCommandsTest, ATaskThatStopsAbnormallyAnswersTugasDibatalkan) {
  // Without a data-folder override, HOME or XDG_DATA_HOME the data folder cannot be found.
  auto saved = [](const char* name) {
    // The value is copied because the pointer from getenv may no longer be valid once the
    // environment is changed.
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  std::optional<std::string> home = saved("HOME"), xdg = saved("XDG_DATA_HOME");
  unsetenv("HOME");
  unsetenv("XDG_DATA_HOME");
  Result<Json> r = run_user_command("db_setup_status", Json::object(), AppHandle{});
  // The variables belong to the whole process, so they are put back before the result is checked.
  // One that was not set before stays unset.
  if (home) setenv("HOME", home->c_str(), 1);
  if (xdg) setenv("XDG_DATA_HOME", xdg->c_str(), 1);
  EXPECT_EQ(r.error(), "Tugas dibatalkan: Failed to get app data dir");
}

// Covers what the in-process tests do not see: the ticket travels in the X-Orven-Actor-Ticket
// response header, and a refusal arrives as status 400 with the message as its body. Both setup
// and sign-in hand out a ticket that a later call can send back.
TEST(UserCommandsOverHttp, SetupAndSignInHandOutTheTicketThatLaterCallsNeed) {
  test::TempDir dir;
  test::Program program(dir / "data", test::free_port());
  test::Answer setup = program.call("db_setup_initialize", R"({"data": {"nama_toko": "Toko", "admin_nama": "Budi",
      "admin_username": "budi", "admin_password": "rahasia123"}})");
  ASSERT_EQ(setup.status, 200) << setup.body;
  ASSERT_TRUE(setup.headers.count("X-Orven-Actor-Ticket"));
  std::string from_setup = setup.headers.find("X-Orven-Actor-Ticket")->second;

  test::Answer forged = program.call("db_get_users", R"({"actorId": 1})");
  EXPECT_EQ(forged.status, 400);
  EXPECT_EQ(forged.body, kUserCommandsSessionInvalid);
  test::Answer listed = program.call("db_get_users", R"({"actorId": 1})", from_setup);
  ASSERT_EQ(listed.status, 200) << listed.body;
  // Only the Admin from setup is in the list.
  EXPECT_EQ(listed.body.size(), 1u);

  test::Answer login = program.call("db_login_user", R"({"identifier": "budi", "password": "rahasia123"})");
  ASSERT_EQ(login.status, 200) << login.body;
  ASSERT_TRUE(login.headers.count("X-Orven-Actor-Ticket"));
  EXPECT_EQ(
      program.call("db_recovery_key_status", R"({"actorId": 1})", login.headers.find("X-Orven-Actor-Ticket")->second)
          .body,
      true);
}

}  // namespace
}  // namespace orven::db
