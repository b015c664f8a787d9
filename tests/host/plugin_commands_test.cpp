/*
 * Passes plugin commands straight to their dispatcher, without HTTP, and compares answers and
 * error texts exactly. A call carries a name of the form `plugin:app|version`, JSON arguments and
 * the id of the calling page's stream. The host it runs against joins an event hub, an updater, an
 * optional dialog backend and a restart callback; tests change these first, then look at the
 * result or at the frames queued in the hub.
 */
#include "host/plugin_commands.h"

#include <gtest/gtest.h>

#include "test_support/temp_dir.h"

namespace orven::host {
namespace {

using namespace std::chrono_literals;

// Shows no window: it keeps the options it was given for comparison, and answers open with a fixed
// path and save with null.
class FakeDialogs : public PathDialogs {
 public:
  Result<Json> open(const Json& options) override {
    seen = options;
    return Json("/home/kasir/Pictures/logo.png");
  }
  Result<Json> save(const Json& options) override {
    seen = options;
    return Json(nullptr);
  }
  Json seen;
};

class PluginCommands : public ::testing::Test {
 protected:
  Result<Json> call(std::string_view name, const Json& args = Json::object(), std::string_view client = "") {
    return run_plugin_command(host, PluginCall{name, args, client});
  }

  // Members are initialised in this order, and `host` is built from the hub and the updater, so it
  // has to come after them.
  EventHub events;
  Updater updater{UpdaterSettings{"", "", "0.10.5", {}}};
  int restarts = 0;
  // Starts without a dialog backend, and counts restarts instead of ending the test process.
  PluginHost host{events, updater, nullptr, [this]() -> Status {
                    ++restarts;
                    return ok();
                  }};
};

TEST_F(PluginCommands, AnswersTheVersionAndRestarts) {
  EXPECT_EQ(*call("plugin:app|version"), "0.10.5");
  EXPECT_EQ(*call("plugin:process|restart"), nullptr);
  EXPECT_EQ(restarts, 1);
}

TEST_F(PluginCommands, CarriesEventsBetweenPages) {
  std::string kasir = events.connect("main", false);
  std::string display = events.connect("customer_display", false);
  // Drops the frame already queued by connecting, so the reads below start with the first event.
  events.next_frame(display, 0ms);
  auto id = call("plugin:event|listen", {{"event", "cart"}, {"target", {{"kind", "Any"}}}}, display);
  ASSERT_TRUE(id) << id.error();
  ASSERT_TRUE(call("plugin:event|emit", {{"event", "cart"}, {"payload", {{"total", 5000}}}}, kasir));
  // The target may be a bare label, as here, or an object with a kind and a label, as in the next
  // call.
  ASSERT_TRUE(call("plugin:event|emit_to", {{"target", "customer_display"}, {"event", "cart"}, {"payload", 1}}, kasir));
  ASSERT_TRUE(call("plugin:event|emit_to",
                   {{"target", {{"kind", "WebviewWindow"}, {"label", "customer_display"}}}, {"event", "cart"}}, kasir));
  // `substr(6)` cuts the `data: ` prefix of the frame. Frames come out in the order they were
  // emitted: total 5000, then 1, then null for the call without a payload.
  EXPECT_EQ(Json::parse(events.next_frame(display, 0ms)->substr(6))["payload"]["total"], 5000);
  EXPECT_EQ(Json::parse(events.next_frame(display, 0ms)->substr(6))["payload"], 1);
  EXPECT_EQ(Json::parse(events.next_frame(display, 0ms)->substr(6))["payload"], nullptr);
  ASSERT_TRUE(call("plugin:event|unlisten", {{"event", "cart"}, {"eventId", *id}}, display));
  ASSERT_TRUE(call("plugin:event|emit", {{"event", "cart"}}, kasir));
  EXPECT_FALSE(events.next_frame(display, 0ms));
}

TEST_F(PluginCommands, RejectsMissingAndIllTypedArguments) {
  EXPECT_EQ(call("plugin:event|emit", {{"payload", 1}}).error(),
            "invalid args `event` for command `emit`: command emit missing required key event");
  EXPECT_EQ(call("plugin:event|emit", {{"event", 5}}).error(),
            "invalid args `event` for command `emit`: invalid type: expected a string");
  // The id is a string here; it is refused, not converted to a number.
  EXPECT_EQ(call("plugin:event|unlisten", {{"event", "x"}, {"eventId", "1"}}).error(),
            "invalid args `eventId` for command `unlisten`: invalid type: expected a non-negative integer");
  EXPECT_EQ(call("plugin:event|emit_to", {{"event", "x"}}).error(),
            "invalid args `target` for command `emit_to`: expected a window label");
  // No client id is passed, so there is no stream to attach the listener to.
  EXPECT_EQ(call("plugin:event|listen", {{"event", "x"}}).error(), "The event stream of this page is not connected");
  EXPECT_EQ(call("plugin:updater|download_and_install", {{"rid", 1}, {"onEvent", "x"}}).error(),
            "invalid args `onEvent` for command `download_and_install`: expected a channel");
}

TEST_F(PluginCommands, AsksTheNativeDialogWithThePageOptionsOrAnswersNullWithoutOne) {
  const Json options = {{"defaultPath", "laporan.csv"}, {"filters", {{{"name", "CSV"}, {"extensions", {"csv"}}}}}};
  EXPECT_EQ(*call("plugin:dialog|save", {{"options", options}}), nullptr);
  FakeDialogs dialogs;
  host.dialogs = &dialogs;
  EXPECT_EQ(*call("plugin:dialog|open", {{"options", options}}), "/home/kasir/Pictures/logo.png");
  EXPECT_EQ(dialogs.seen, options);
}

TEST_F(PluginCommands, ListsAFolderForThePagesOwnDialogWithTheDialogsFilters) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "Arsip");
  std::filesystem::create_directories(dir / "data");
  test::write_file(dir / "juni.csv", "x");
  test::write_file(dir / "logo.png", "x");
  // `data` becomes one of the program's own folders, which is why none of the listings below
  // contains it.
  host.own_folders = OwnFolders{dir / "data", {}};
  const Json csv = {{{"name", "CSV"}, {"extensions", {"csv"}}}};
  auto names = [&](const Json& args) {
    auto answer = call("plugin:dialog|list_folder", args);
    // An ASSERT cannot be used in a lambda that returns a value, so the check below guards the
    // access instead.
    EXPECT_TRUE(answer) << answer.error();
    std::vector<std::string> out;
    if (answer) {
      EXPECT_EQ((*answer)["path"], dir.path().string());
      for (const Json& e : (*answer)["entries"]) out.push_back(e["name"].get<std::string>());
    }
    return out;
  };
  using Names = std::vector<std::string>;
  // The filter applies to files only: logo.png drops out while the folder Arsip stays.
  EXPECT_EQ(names({{"path", dir.path().string()}, {"filters", csv}}), (Names{"Arsip", "juni.csv"}));
  EXPECT_EQ(names({{"path", dir.path().string()}, {"filters", csv}, {"directory", true}}), (Names{"Arsip"}));
  EXPECT_EQ(names({{"path", dir.path().string()}}), (Names{"Arsip", "juni.csv", "logo.png"}));

  EXPECT_EQ(call("plugin:dialog|list_folder", {{"path", "laporan"}}).error(),
            "invalid args `path` for command `list_folder`: path `laporan` is not absolute");
  EXPECT_EQ(call("plugin:dialog|list_folder", {{"path", 5}}).error(),
            "invalid args `path` for command `list_folder`: invalid type: expected a string");
}

TEST_F(PluginCommands, UpdaterWithoutEndpointFindsNothing) {
  EXPECT_EQ(*call("plugin:updater|check", {{"timeout", 8000}}), nullptr);
  // The check found no release, so `rid` 1 refers to nothing and the install is refused.
  EXPECT_EQ(call("plugin:updater|install", {{"rid", 1}}).error(),
            "Rilis pembaruan tidak dikenal. Periksa pembaruan lagi.");
}

}  // namespace
}  // namespace orven::host
