/*
 * Drives the dispatcher from a call's name, body and ticket to its reply, mostly with a small
 * table of test commands. A call has to match a row's name, meet the row's access tier and carry a
 * ticket for the acting user it names before the handler decodes its arguments and runs. Handlers
 * count their runs in a shared counter, so a test can tell a call refused beforehand from one that
 * ran and failed. One test uses the program's own table instead, to check the access set on real
 * commands.
 */
#include "app/dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "app/command_table.h"
#include "test_support/app_fixture.h"
#include "test_support/recording_opener.h"

namespace orven::app {
namespace {

// Atomic because handlers run on pool threads; set back to zero by the fixture because it outlives
// a single test.
std::atomic<int> g_runs{0};

// Reads both arguments before counting, so a count of 0 shows that a bad argument stopped the
// call. actorId is read first and is therefore the first to be reported.
Result<Json> echo_actor(const Args& args, const CommandContext&) {
  std::int64_t actor = args.i64("actorId");
  std::string note = args.text("note");
  ++g_runs;
  return Json{{"actor", actor}, {"note", note}};
}

Result<Json> refuse(const Args&, const CommandContext&) { return fail("Stok tidak cukup"); }

// Fails by exception where refuse fails by return value; the caller must receive the text as a
// failed reply in both cases.
Result<Json> throws(const Args&, const CommandContext&) { throw std::runtime_error("database is locked"); }

// Smaller numbers sleep longer, 500 ms for 0 and 50 ms for 9, so calls made together tend to
// finish in reverse order and a mixed-up answer would show.
Result<Json> slow_echo(const Args& args, const CommandContext&) {
  std::int64_t n = args.i64("n");
  std::this_thread::sleep_for(std::chrono::milliseconds(50 * (10 - n)));
  return Json(n);
}

// Puts the id at /user/id, the path that the db_sign_in row names for its ticket.
Result<Json> sign_in(const Args& args, const CommandContext&) {
  return Json{{"user", {{"id", args.i64("id")}, {"name", "Ani"}}}, {"recovery_key", "k"}};
}

Result<Json> by_user_id(const Args& args, const CommandContext&) {
  ++g_runs;
  return Json(args.i64("userId"));
}

// A posting whose record carries its acting user and refuses repeated fields.
Result<Json> record_actor(const Args& args, const CommandContext&) {
  // With Refuse, a field given twice is an error here instead of the last value winning.
  auto r = args["data"].record("PostingInput", 2, Repeated::Refuse);
  std::int64_t actor = r["actor_id"].i64();
  std::int64_t a = r["a"].i64();
  // Counted after decoding but before the check for zero, so a refusal by the command's own
  // message still counts as a run.
  ++g_runs;
  if (actor == 0) return fail("Kasir tidak valid");
  return Json{{"actor", actor}, {"a", a}};
}

Result<Json> lenient_record(const Args& args, const CommandContext&) {
  auto r = args["data"].record("LenientInput", 1);
  return Json(r["a"].i64());
}

// Covers the three access tiers and the three pools. Rows that leave the later fields out take the
// defaults of CommandRow; db_echo_actor relies on this, as its actorId is still checked against
// the ticket.
const CommandRow kRows[] = {
    {"db_record_actor", record_actor, Access::SignedIn, Pool::Worker, "/data/actor_id"},
    {"db_lenient_record", lenient_record, Access::Public},
    {"db_echo_actor", echo_actor, Access::Public},
    {"db_refuse", refuse, Access::Public},
    {"db_throws", throws, Access::Public},
    {"db_slow_echo", slow_echo, Access::Public},
    {"db_slow_block", slow_echo, Access::Public, Pool::Blocking},
    {"db_signed_in", echo_actor, Access::SignedIn},
    {"db_admin_only", echo_actor, Access::Admin},
    {"db_sign_in", sign_in, Access::Public, Pool::Blocking, "/actorId", "/user/id"},
    {"get_by_user", by_user_id, Access::Public, Pool::Inline, "/userId"},
};

class DispatcherTest : public ::testing::Test {
 protected:
  DispatcherTest() : tickets_(std::vector<std::uint8_t>(32, 7)), dispatcher_(kRows, fixture_.context(), &tickets_) {
    fixture_.add_user(1, 1, true);   // active Admin
    fixture_.add_user(2, 2, true);   // active Kasir
    fixture_.add_user(3, 1, false);  // deactivated Admin
    g_runs = 0;
  }
  // Sends a body as text, so that parsing is part of what is tested. With ticket_for the call
  // carries a ticket issued under this fixture's key; without it the call carries none.
  Reply call(std::string name, const char* body, std::optional<std::int64_t> ticket_for = std::nullopt) {
    ParsedBody parsed = parse_json_body(body);
    // A parsed object holds a key only once, so the repeats found by the parser travel beside it
    // for the records that refuse them.
    Call c{std::move(name), std::move(parsed.value), std::nullopt, std::move(parsed.repeated)};
    if (ticket_for) c.actor_ticket = fixture_.ticket(tickets_, *ticket_for);
    return dispatcher_.call(std::move(c));
  }

  // Declared ahead of the dispatcher, which is given the fixture's context and a pointer to
  // tickets_; members are built in this order and destroyed in reverse, so both outlive it.
  test::AppFixture fixture_;
  ActorTickets tickets_;
  Dispatcher dispatcher_;
};

TEST_F(DispatcherTest, NamesMatchExactlyByteForByte) {
  EXPECT_TRUE(call("db_echo_actor", R"({"actorId": 0, "note": "a"})").ok);
  // Other case, a space at either end, one letter less, one letter more, and nothing at all:
  // matching must not fold, trim or complete a name.
  for (const char* name : {"DB_ECHO_ACTOR", "db_echo_actor ", "db_echo_act", "db_echo_actorx", "", " db_echo_actor"}) {
    Reply r = call(name, "{}");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.body, Json(std::string("Command ") + name + " not found"));
  }
  EXPECT_EQ(g_runs, 1);
}

TEST_F(DispatcherTest, ADecodingFailureRejectsBeforeTheCommandRuns) {
  Reply r = call("db_echo_actor", R"({"actorId": 0, "note": 3})");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.body, "invalid args `note` for command `db_echo_actor`: invalid type: integer `3`, expected a string");
  // note is wrong here too, but actorId is read first, so its absence is what gets reported.
  r = call("db_echo_actor", R"({"note": 3})");
  EXPECT_EQ(r.body,
            "invalid args `actorId` for command `db_echo_actor`: command db_echo_actor missing required key actorId");
  EXPECT_EQ(g_runs, 0);
}

TEST_F(DispatcherTest, AnswersKeepFieldOrderAndFailuresCarryTheirText) {
  Reply r = call("db_echo_actor", R"({"note": "z", "actorId": 0})");
  EXPECT_EQ(r.body.dump(), R"({"actor":0,"note":"z"})");
  EXPECT_EQ(call("db_refuse", "{}").body, "Stok tidak cukup");
  Reply thrown = call("db_throws", "{}");
  EXPECT_FALSE(thrown.ok);
  EXPECT_EQ(thrown.body, "database is locked");
}

TEST_F(DispatcherTest, ConcurrentCallsEachGetTheirOwnAnswer) {
  std::vector<std::future<Reply>> replies;
  for (int i = 0; i < 10; ++i) {
    // launch::async gives the calls threads of their own, so they overlap. Odd numbers use
    // db_slow_echo and even ones db_slow_block, which brings the blocking pool into play as well.
    replies.push_back(std::async(std::launch::async, [this, i] {
      return call(i % 2 ? "db_slow_echo" : "db_slow_block", ("{\"n\": " + std::to_string(i) + "}").c_str());
    }));
  }
  for (int i = 0; i < 10; ++i) {
    Reply r = replies[i].get();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.body, i);
  }
}

TEST_F(DispatcherTest, ANonZeroActorRunsOnlyWithATicketForThatUser) {
  const char* body = R"({"actorId": 2, "note": "n"})";
  EXPECT_EQ(call("db_echo_actor", body).body, kSessionInvalid);
  EXPECT_EQ(call("db_echo_actor", body, 1).body, kSessionInvalid);
  // A genuine ticket for the right user with one character added.
  Call forged{"db_echo_actor", Json::parse(body), fixture_.ticket(tickets_, 2) + "0"};
  EXPECT_EQ(dispatcher_.call(std::move(forged)).body, kSessionInvalid);
  ActorTickets other_key(std::vector<std::uint8_t>(32, 8));
  // The right user and the right form, but issued under another key.
  Call foreign{"db_echo_actor", Json::parse(body), fixture_.ticket(other_key, 2)};
  EXPECT_EQ(dispatcher_.call(std::move(foreign)).body, kSessionInvalid);
  EXPECT_EQ(g_runs, 0);
  EXPECT_TRUE(call("db_echo_actor", body, 2).ok);
  // The dashboard and the password change name their acting user "userId".
  EXPECT_EQ(call("get_by_user", R"({"userId": 2})").body, kSessionInvalid);
  EXPECT_EQ(call("get_by_user", R"({"userId": 2})", 2).body, 2);
  // Zero claims no user, so a public command runs without a ticket.
  EXPECT_EQ(call("get_by_user", R"({"userId": 0})").body, 0);
}

TEST_F(DispatcherTest, AnActingUserInsideARecordIsProvenLikeATopLevelOne) {
  const char* admin_inside = R"({"data": {"actor_id": 1, "a": 5}})";
  // User 2's ticket is genuine and meets the SignedIn tier; the call is refused because the record
  // names user 1.
  EXPECT_EQ(call("db_record_actor", admin_inside, 2).body, kSessionInvalid);  // a Kasir's ticket
  EXPECT_EQ(call("db_record_actor", admin_inside).body, kSessionInvalid);
  // The sequence form hides the field, so it cannot be proven.
  EXPECT_EQ(call("db_record_actor", R"({"data": [1, 5]})", 2).body, kSessionInvalid);
  EXPECT_EQ(g_runs, 0);
  EXPECT_EQ(call("db_record_actor", admin_inside, 1).body.dump(), R"({"actor":1,"a":5})");
  // Zero reaches the command, whose own message decides.
  EXPECT_EQ(call("db_record_actor", R"({"data": {"actor_id": 0, "a": 5}})", 2).body, "Kasir tidak valid");
}

TEST_F(DispatcherTest, ARecordThatAsksForItRefusesAFieldGivenTwice) {
  // The ticket fits the actor, so this refusal comes from decoding the record and not from the
  // session check.
  Reply r = call("db_record_actor", R"({"data": {"actor_id": 1, "a": 1, "a": 2}})", 1);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.body, "invalid args `data` for command `db_record_actor`: duplicate field `a`");
  EXPECT_EQ(g_runs, 0);
  EXPECT_EQ(call("db_lenient_record", R"({"data": {"a": 1, "a": 2}})").body, 2);
  // A key repeated elsewhere in the body keeps the last value.
  EXPECT_EQ(call("db_record_actor", R"({"x": 1, "x": 2, "data": {"actor_id": 1, "a": 3}})", 1).body.dump(),
            R"({"actor":1,"a":3})");
}

TEST_F(DispatcherTest, TiersRefuseCallersWithoutTheRightTicket) {
  // With an actor of 0 there is no claimed user to compare, so the ticket and the row's tier alone
  // decide.
  const char* body = R"({"actorId": 0, "note": "n"})";
  EXPECT_EQ(call("db_signed_in", body).body, kSessionInvalid);
  EXPECT_EQ(call("db_signed_in", body, 3).body, kSessionInvalid);   // deactivated
  EXPECT_EQ(call("db_signed_in", body, 99).body, kSessionInvalid);  // no such user
  EXPECT_TRUE(call("db_signed_in", body, 2).ok);
  EXPECT_EQ(call("db_admin_only", body).body, "Aksi ini hanya untuk Admin");
  EXPECT_EQ(call("db_admin_only", body, 2).body, "Aksi ini hanya untuk Admin");
  // User 3 has the Admin role but is deactivated, so the role by itself does not open the tier.
  EXPECT_EQ(call("db_admin_only", body, 3).body, "Aksi ini hanya untuk Admin");
  EXPECT_TRUE(call("db_admin_only", body, 1).ok);
  // Of the eight calls above, only the two accepted ones reached the handler.
  EXPECT_EQ(g_runs, 2);
}

TEST_F(DispatcherTest, OnlyAnAdminMayShowWhereTheDataAndLogsAre) {
  test::RecordingOpener opener;
  // Uses the program's own table in place of kRows, so the tiers checked are the ones its commands
  // really carry.
  Dispatcher program(command_table(), fixture_.context(), &tickets_);
  auto run = [&](const char* name, const char* body, std::int64_t ticket_for) {
    ParsedBody parsed = parse_json_body(body);
    return program.call(Call{name, std::move(parsed.value), fixture_.ticket(tickets_, ticket_for), {}});
  };
  const std::pair<const char*, const char*> calls[] = {
      {"open_data_folder", R"({"which": "data"})"}, {"db_open_logs_dir", "{}"}, {"db_get_app_info", "{}"}};
  for (auto [name, body] : calls) {
    EXPECT_EQ(run(name, body, 2).body, "Aksi ini hanya untuk Admin") << name;  // an active Kasir
    EXPECT_EQ(run(name, body, 3).body, "Aksi ini hanya untuk Admin") << name;  // a deactivated Admin
  }
  // Checked before the Admin's calls, to show that the refused ones opened nothing.
  EXPECT_TRUE(opener->opened.empty());
  for (auto [name, body] : calls) EXPECT_TRUE(run(name, body, 1).ok) << name;
  // Three calls succeed but only two open something; db_get_app_info just answers.
  EXPECT_EQ(opener->opened.size(), 2u);
}

TEST_F(DispatcherTest, ASignInAnswerCarriesATicketForTheAnsweredUser) {
  Reply r = call("db_sign_in", R"({"id": 2})");
  ASSERT_TRUE(r.ok);
  ASSERT_TRUE(r.actor_ticket);
  db::Db db = fixture_.open();
  // Verified against the database this time, so the ticket must fit the account's stored value and
  // not one supplied by the test.
  EXPECT_EQ(tickets_.verify(db, *r.actor_ticket), 2);
  // The row names no path for a ticket, so a successful reply carries none.
  EXPECT_FALSE(call("db_echo_actor", R"({"actorId": 0, "note": "n"})").actor_ticket);
}

}  // namespace
}  // namespace orven::app
