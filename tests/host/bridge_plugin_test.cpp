/*
 * Runs a bridge on its own thread inside the test process and calls it over real HTTP, to check
 * which host commands may run and for whom. The fixture registers small handlers before the
 * serving loop starts; each test posts a command with the launch secret and, where needed, a
 * signed ticket, then compares status and JSON together. Handlers that must not run either fail
 * the test or raise a counter, so a refusal is shown to come before the handler. The destructor
 * stops the loop and joins its thread before the members go away.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "host/bridge.h"
#include "test_support/app_fixture.h"
#include "test_support/program.h"

namespace orven::host {
namespace {

// A bridge served inside the test process, with host commands registered the
// way the page delivery registers its own.
class PluginCommandsTest : public ::testing::Test {
 protected:
  // The dispatcher takes the fixture's context and the address of tickets_, so both must stay
  // declared before it.
  PluginCommandsTest()
      : bridge_(make_launch_secret()),
        tickets_(std::vector<std::uint8_t>(32, 7)),
        dispatcher_({}, fixture_.context(), &tickets_) {
    fixture_.add_user(1, 1, true);   // active Admin
    fixture_.add_user(2, 2, true);   // active Kasir
    fixture_.add_user(3, 1, false);  // deactivated Admin
    EXPECT_TRUE(bridge_.bind(test::free_port()));
    bridge_.set_dispatcher(&dispatcher_);
    bridge_.add_plugin_command("plugin:app|version",
                               [](const Json&, const HttpRequest&) -> Result<Json> { return Json("0.10.5"); });
    // A handler's fail() text reaches the caller as a JSON string with status 400.
    bridge_.add_plugin_command("plugin:dialog|save", [](const Json& args, const HttpRequest&) -> Result<Json> {
      if (!args.contains("title")) return fail("judul kosong");
      return Json(nullptr);
    });
    bridge_.add_plugin_command("plugin:dialog|list_folder", [this](const Json&, const HttpRequest&) -> Result<Json> {
      ++listings_;
      return Json("daftar");
    });
    // Registered on purpose although the permission list lacks it: registering a command is not
    // enough to make it callable.
    bridge_.add_plugin_command("plugin:window|close", [](const Json&, const HttpRequest&) -> Result<Json> {
      ADD_FAILURE() << "a command off the permission list ran";
      return Json(nullptr);
    });
    // The port is already listening: calls wait in its queue until the loop runs.
    server_ = std::thread([this] { bridge_.listen(); });
  }
  // A short test can end before the thread has entered listen(). Waiting for running() makes sure
  // stop() meets a live loop; the thread ends when listen() returns, so stop() has to come before
  // join().
  ~PluginCommandsTest() override {
    while (!bridge_.running()) std::this_thread::yield();
    bridge_.stop();
    server_.join();
  }
  std::pair<int, Json> post(const std::string& name, const std::string& body, const std::string& actor = "") {
    httplib::Client c("127.0.0.1", bridge_.port());
    httplib::Headers headers = {{kTokenHeader, bridge_.secret()}};
    if (!actor.empty()) headers.emplace(kActorHeader, actor);
    auto res = c.Post(("/ipc/" + name).c_str(), headers, body, "application/json");
    // No answer at all becomes status 0 with a null body, which matches no expected pair and fails
    // the comparison instead of dereferencing an empty result.
    if (!res) return {0, Json()};
    return {res->status, Json::parse(res->body)};
  }

  test::AppFixture fixture_;
  Bridge bridge_;
  app::ActorTickets tickets_;
  app::Dispatcher dispatcher_;
  std::thread server_;
  // Atomic because the handler raises it on a server thread while the test reads it on its own.
  std::atomic<int> listings_ = 0;
};

TEST_F(PluginCommandsTest, PermittedHostCommandsAnswerAndOthersAreRefusedByTheAcl) {
  EXPECT_EQ(post("plugin:app|version", "{}"), std::make_pair(200, Json("0.10.5")));
  EXPECT_EQ(post("plugin:dialog|save", R"({"title": "Simpan"})"), std::make_pair(200, Json(nullptr)));
  EXPECT_EQ(post("plugin:dialog|save", "{}"), std::make_pair(400, Json("judul kosong")));
  EXPECT_EQ(post("plugin:window|close", "{}"),
            std::make_pair(400, Json("Command plugin:window|close not allowed by ACL")));
  // "not found" instead of "not allowed by ACL": this name passes the permission list but has no
  // handler here. The next one differs in a single capital and is stopped by the list.
  EXPECT_EQ(post("plugin:updater|check", "{}"), std::make_pair(400, Json("Command plugin:updater|check not found")));
  EXPECT_EQ(post("plugin:App|version", "{}"),
            std::make_pair(400, Json("Command plugin:App|version not allowed by ACL")));
}

TEST_F(PluginCommandsTest, OnlyAnActiveAdminMayListFolders) {
  const std::pair<std::string, std::string> refused[] = {
      {"unsigned", ""},
      {"an active Kasir", fixture_.ticket(tickets_, 2)},
      {"a deactivated Admin", fixture_.ticket(tickets_, 3)},
  };
  for (const auto& [who, ticket] : refused) {
    EXPECT_EQ(post("plugin:dialog|list_folder", "{}", ticket), std::make_pair(400, Json("Aksi ini hanya untuk Admin")))
        << who;
  }
  // One character added to a valid ticket makes it invalid, which gets its own message, unlike a
  // valid ticket of a user without the right.
  EXPECT_EQ(post("plugin:dialog|list_folder", "{}", fixture_.ticket(tickets_, 1) + "0"),
            std::make_pair(400, Json("Sesi login tidak valid. Silakan login ulang.")));
  // Still zero after four refusals: the handler was never reached.
  EXPECT_EQ(listings_, 0);
  EXPECT_EQ(post("plugin:dialog|list_folder", "{}", fixture_.ticket(tickets_, 1)), std::make_pair(200, Json("daftar")));
  EXPECT_EQ(listings_, 1);
  // The other host commands stay open to every page.
  EXPECT_EQ(post("plugin:app|version", "{}", fixture_.ticket(tickets_, 2)), std::make_pair(200, Json("0.10.5")));
}

TEST(PluginAcl, ListsTheFrameworkCommandsAndTheInPageFolderListing) {
  // Pins the size of the list, so a command added or dropped has to be changed here too.
  EXPECT_EQ(plugin_acl().size(), 13u);
  EXPECT_TRUE(plugin_allowed("plugin:dialog|list_folder"));
  EXPECT_TRUE(plugin_allowed("plugin:event|emit_to"));
  // A trailing space is enough to miss: names are compared whole.
  EXPECT_FALSE(plugin_allowed("plugin:event|emit "));
  EXPECT_FALSE(plugin_allowed("plugin:process|exit"));
}

}  // namespace
}  // namespace orven::host
