// What a request may cost the running program: memory, threads and time,
// measured on the real executable.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <future>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "app/actor_ticket.h"
#include "db/store/database.h"
#include "test_support/eventually.h"
#include "test_support/own_path.h"
#include "test_support/program.h"
#include "test_support/raw_http.h"
#include "test_support/temp_dir.h"

namespace orven::host {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr std::uint64_t kMiB = 1 << 20;
// Generous: a guard against a hang, not a measure of speed.
constexpr auto kLiveness = 30s;

// The peak resident memory of a process, in bytes.
std::uint64_t peak_memory(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;
  }
  ADD_FAILURE() << "no VmHWM for " << pid;
  return 0;
}

// Each check here opens a connection or reads /proc: asked every 20 ms.
template <class Check>
bool eventually(Check check) {
  return test::eventually(check, kLiveness, 20ms);
}

bool holds_open(pid_t pid, const fs::path& file) {
  std::error_code ec;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    if (fs::read_symlink(fd.path(), ec) == file) return true;
  }
  return false;
}

class BridgeLimits : public ::testing::Test {
 protected:
  BridgeLimits() : program_(dir_ / "data", test::free_port()) {}

  std::string token() const { return "X-Orven-Token: " + program_.secret() + "\r\n"; }
  std::string head(std::string_view method, std::string_view target, std::string_view more = "") const {
    return test::request_head(method, target, program_.port(), more);
  }
  // Opens a page's event stream; `client` takes the id its hello names.
  test::RawConnection open_stream(const std::string& label = "main", std::string* client = nullptr) const {
    test::RawConnection c(program_.port());
    c.send(head("GET", "/events?label=" + label, token()));
    std::string got = c.read_until("\n\n", kLiveness);
    EXPECT_NE(got.find("event: hello"), std::string::npos) << got;
    constexpr std::string_view kClient = "\"client\":\"";
    if (client && got.find(kClient) != std::string::npos) {
      std::size_t at = got.find(kClient) + kClient.size();
      *client = got.substr(at, got.find('"', at) - at);
    }
    return c;
  }
  // Subscribes the page `client` to one event, sends it, and answers whether
  // its stream got it.
  bool stream_gets_event(test::RawConnection& stream, const std::string& client, int payload) const {
    auto listened = program_.call("plugin:event|listen", R"({"event": "uji"})", "", {{"X-Orven-Client", client}});
    EXPECT_EQ(listened.status, 200) << listened.body;
    auto emitted = program_.call("plugin:event|emit", fmt::format(R"({{"event": "uji", "payload": {}}})", payload));
    EXPECT_EQ(emitted.status, 200) << emitted.body;
    const std::string marker = fmt::format("\"payload\":{}}}", payload);
    return stream.read_until(marker, kLiveness).find(marker) != std::string::npos;
  }

  test::TempDir dir_;
  test::Program program_;
};

TEST_F(BridgeLimits, HugeRequestsCostNoMemoryAndAreNeverReadWhole) {
  const std::uint64_t before = peak_memory(program_.pid());

  // A request line that never ends.
  test::RawConnection endless(program_.port());
  endless.send("GET /");
  EXPECT_LT(endless.send_filler(300 * kMiB), 300 * kMiB);

  // 300 MiB from another site: refused on its headers, its body never read.
  test::RawConnection foreign(program_.port());
  foreign.send(head("POST", "/ipc/db_count_products",
                    "Origin: http://evil.example\r\nContent-Type: application/json\r\nContent-Length: " +
                        std::to_string(300 * kMiB) + "\r\n"));
  EXPECT_EQ(test::status_of(foreign.read_until("\r\n", kLiveness)), 403);
  EXPECT_LT(foreign.send_filler(300 * kMiB), 64 * kMiB);

  // With the secret, a body over 64 MiB is refused before it is sent.
  test::RawConnection large(program_.port());
  large.send(head("POST", "/ipc/db_count_products",
                  token() + "Content-Type: application/json\r\nContent-Length: " + std::to_string(65 * kMiB) + "\r\n"));
  EXPECT_EQ(test::status_of(large.read_until("\r\n", kLiveness)), 413);

  EXPECT_LT(peak_memory(program_.pid()), before + 8 * kMiB);
  EXPECT_EQ(program_.call("plugin:app|version").status, 200);
}

TEST_F(BridgeLimits, ARepeatedLengthOrHostIsRefusedAtOnce) {
  const std::string host = "Host: 127.0.0.1:" + std::to_string(program_.port()) + "\r\n";
  for (const std::string& extra : {std::string("Content-Length: 2\r\nContent-Length: 2\r\n"), host}) {
    SCOPED_TRACE(extra);
    test::RawConnection c(program_.port());
    c.send(head("POST", "/ipc/plugin%3Aapp%7Cversion", token() + "Content-Type: application/json\r\n" + extra) + "{}");
    EXPECT_EQ(test::status_of(c.read_until("\r\n", kLiveness)), 400);
  }
}

TEST_F(BridgeLimits, CommandsAreAnsweredBesideOpenStreamsAndDrippingConnections) {
  std::vector<test::RawConnection> streams;
  for (unsigned i = 0; i < 64; ++i) streams.push_back(open_stream());
  // One stream more than the bound, of a window that has none, is refused; the others stay.
  test::RawConnection extra(program_.port());
  extra.send(head("GET", "/events?label=customer_display", token()));
  EXPECT_EQ(test::status_of(extra.read_until("\r\n", kLiveness)), 503);

  // Connections that send their headers a byte at a time, no secret needed.
  std::vector<test::RawConnection> drips;
  for (int i = 0; i < 70; ++i) {
    drips.emplace_back(program_.port());
    drips.back().send("POST /ipc/db_count_products HTTP/1.1\r\nX-");
  }
  std::atomic<bool> dripping = true;
  std::thread drip([&] {
    while (dripping) {
      for (auto& d : drips) d.send("a");
      std::this_thread::sleep_for(200ms);
    }
  });

  auto a = program_.call("plugin:app|version");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, "0.10.5");
  // However they drip, their time runs out.
  for (auto& d : drips) EXPECT_TRUE(d.closed_by_peer(kLiveness));
  dripping = false;
  drip.join();
}

TEST_F(BridgeLimits, ANewStreamOfAFullWindowReplacesItsOldest) {
  std::vector<test::RawConnection> streams;
  for (unsigned i = 0; i < 64; ++i) streams.push_back(open_stream());
  std::string newest_client;
  test::RawConnection newest = open_stream("main", &newest_client);
  ASSERT_FALSE(newest_client.empty());
  EXPECT_TRUE(streams[0].closed_by_peer(kLiveness));
  EXPECT_FALSE(streams[1].peer_closed());
  EXPECT_TRUE(stream_gets_event(newest, newest_client, 65));

  // The next one takes the place of the oldest left.
  std::string next_client;
  test::RawConnection next = open_stream("main", &next_client);
  EXPECT_TRUE(streams[1].closed_by_peer(kLiveness));
  EXPECT_TRUE(stream_gets_event(next, next_client, 66));
  EXPECT_FALSE(newest.peer_closed());
}

TEST_F(BridgeLimits, ALengthBesideACodingOrAnUnknownCodingIsAnsweredAtOnce) {
  struct Case {
    const char* headers;
    int status;
  };
  const Case cases[] = {
      {"Content-Length: 2\r\nTransfer-Encoding: chunked\r\n", 400},
      {"Transfer-Encoding: chunked\r\nContent-Length: 2\r\n", 400},
      {"Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n", 400},
      {"Transfer-Encoding: gzip\r\n", 501},
      {"Transfer-Encoding: gzip, chunked\r\n", 501},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headers);
    // No body follows: the answer comes on the head alone.
    test::RawConnection conn(program_.port());
    conn.send(head("POST", "/ipc/plugin%3Aapp%7Cversion", token() + "Content-Type: application/json\r\n" + c.headers));
    EXPECT_EQ(test::status_of(conn.read_until("\r\n", kLiveness)), c.status);
  }
  test::RawConnection chunked(program_.port());
  chunked.send(head("POST", "/ipc/plugin%3Aapp%7Cversion",
                    token() + "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n") +
               "2\r\n{}\r\n0\r\n\r\n");
  std::string got = chunked.read_until("0.10.5", kLiveness);
  EXPECT_EQ(test::status_of(got), 200) << got;
}

TEST_F(BridgeLimits, BodiesHeldAtOnceShareOneBudget) {
  const std::string large =
      token() + "Content-Type: application/json\r\nContent-Length: " + std::to_string(63 * kMiB) + "\r\n";
  // Five 63 MiB bodies at once: four fit in the budget, one (whichever came
  // last) is refused at once, its body never read.
  std::vector<test::RawConnection> holders;
  for (int i = 0; i < 5; ++i) {
    holders.emplace_back(program_.port());
    holders.back().send(head("POST", "/ipc/plugin%3Aapp%7Cversion", large));
  }
  std::size_t refused = holders.size();
  EXPECT_TRUE(eventually([&] {
    for (std::size_t i = 0; i < holders.size(); ++i) {
      if (test::status_of(holders[i].read_until("\r\n", 20ms)) == 503) refused = i;
    }
    return refused < holders.size();
  }));
  ASSERT_LT(refused, holders.size());
  EXPECT_LT(holders[refused].send_filler(63 * kMiB), 63 * kMiB);
  // A small call still fits.
  EXPECT_EQ(program_.call("plugin:app|version").status, 200);

  // Once a held body is gone, its room is taken again.
  holders[refused == 0 ? 1 : 0].close();
  EXPECT_TRUE(eventually([&] {
    test::RawConnection again(program_.port());
    again.send(head("POST", "/ipc/plugin%3Aapp%7Cversion", large));
    if (again.send_filler(63 * kMiB) < 63 * kMiB) return false;
    return test::status_of(again.read_until("\r\n", kLiveness)) == 200;
  }));
}

// A local process without the secret holds every slot it can with requests
// that never finish, reopening each one cut; the page still gets through.
TEST_F(BridgeLimits, ThePageIsAnsweredWhileUnfinishedHeadsHoldTheSlots) {
  std::string page_client;
  test::RawConnection page_stream = open_stream("main", &page_client);

  std::atomic<bool> attacking = true;
  std::atomic<int> opened = 0;
  const std::string unfinished =
      "GET /ipc/db_count_products HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(program_.port()) + "\r\nX-Isi: ";
  std::thread attacker([&] {
    std::vector<std::optional<test::RawConnection>> held(300);
    while (attacking) {
      for (auto& c : held) {
        if (c && !c->peer_closed()) continue;
        try {
          c.emplace(program_.port());
          c->send(unfinished);
          ++opened;
        } catch (const std::exception&) {
          c.reset();
        }
      }
      std::this_thread::sleep_for(10ms);
    }
  });
  ASSERT_TRUE(eventually([&] { return opened >= 600; }));  // the budget is full and has been cut into

  for (int i = 0; i < 8; ++i) {
    auto a = program_.call("plugin:app|version");
    EXPECT_EQ(a.status, 200) << "call " << i;
    std::this_thread::sleep_for(400ms);
  }
  // The page's stream, which carried the secret, was never cut for them.
  EXPECT_TRUE(stream_gets_event(page_stream, page_client, 1));
  attacking = false;
  attacker.join();
}

TEST_F(BridgeLimits, AnUnfinishedHeadIsCutBeforeAnIdleConnection) {
  test::RawConnection idle(program_.port());
  test::RawConnection started(program_.port());
  started.send("GET /ipc/db_count_products HTTP/1.1\r\n");
  EXPECT_TRUE(started.closed_by_peer(kLiveness));
  EXPECT_FALSE(idle.peer_closed());
}

TEST_F(BridgeLimits, AWindowLabelThatIsNotUtf8IsRefused) {
  test::RawConnection c(program_.port());
  c.send(head("GET", "/events?label=%FF%FE", token()));
  EXPECT_EQ(test::status_of(c.read_until("\r\n", kLiveness)), 400);
  open_stream("customer_display");
}

TEST_F(BridgeLimits, TerminatingTheServingProgramLetsTheAnswerInFlightFinish) {
  db::Db db = db::Db::open(test::own_path(dir_ / "data" / "pos.db"));
  db.exec(
      "INSERT INTO users (id, name, email, password, level, is_active) VALUES (1, 'Admin', 'a@toko.test', 'x', 1, 1)");
  std::string admin = app::ActorTickets::load_or_create(test::own_path(dir_ / "data")).issue(db, 1);
  test::RawConnection stream = open_stream();

  // The command waits for the write lock that this test holds.
  db.exec("BEGIN IMMEDIATE; INSERT INTO sync_metadata (key, value) VALUES ('lock', 'x');");
  auto in_flight = std::async(std::launch::async,
                              [&] { return program_.call("db_set_metadata", R"({"key": "k", "value": "v"})", admin); });
  ASSERT_TRUE(eventually([&] { return holds_open(program_.pid(), fs::canonical(dir_ / "data" / "pos.db")); }));

  auto stopped = std::async(std::launch::async, [&] { return program_.stop(SIGTERM); });
  // The stop has begun: no new connection is taken, the page's stream ends.
  EXPECT_TRUE(eventually([&] {
    try {
      test::RawConnection probe(program_.port());
      return false;
    } catch (const std::exception&) {
      return true;
    }
  }));
  EXPECT_TRUE(stream.closed_by_peer(kLiveness));
  db.exec("ROLLBACK");

  EXPECT_EQ(in_flight.get().status, 200);
  int status = stopped.get();
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(db.query("SELECT value FROM sync_metadata WHERE key = 'k'").first_text(), "v");
}

// Sets environment variables for the programs started meanwhile.
class ScopedEnv {
 public:
  void set(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        setenv(it->first, it->second->c_str(), 1);
      else
        unsetenv(it->first);
    }
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(AssetRoute, NeverServesTheProgramsOwnFilesWhereverTheUserFoldersAre) {
  test::TempDir dir;
  const fs::path home = dir / "home";
  fs::create_directories(home / ".config");
  fs::create_directories(home / "Pictures");
  // The desktop folder is the home folder itself.
  test::write_file(home / ".config" / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME\"\n");
  ASSERT_EQ(mkfifo((home / "Pictures" / "pipa.png").c_str(), 0600), 0);
  test::write_file(home / "Pictures" / "foto.png", "\x89PNG");
  ScopedEnv env;
  env.set("HOME", home.string());
  env.set("XDG_CONFIG_HOME", (home / ".config").string());
  env.set("XDG_DATA_HOME", (home / ".local" / "share").string());
  env.set("XDG_STATE_HOME", (home / ".local" / "state").string());

  for (const fs::path& data : {home / "orven", home / "Documents" / "orven"}) {
    SCOPED_TRACE(data.string());
    test::Program program(data, test::free_port());
    test::write_file(data / "media" / "logo.png", "\x89PNG");
    auto c = program.client();
    c.set_read_timeout(std::chrono::duration_cast<std::chrono::seconds>(kLiveness).count(), 0);
    auto status = [&](const fs::path& p) {
      auto res = c.Get(("/asset/" + test::percent_encode(p.string())).c_str(), {{"X-Orven-Token", program.secret()}});
      return res ? res->status : 0;
    };
    for (const fs::path& own :
         {data / "pos.db", data / "actor-ticket.key", data / "logs" / "app.log", home / ".config" / "user-dirs.dirs"}) {
      EXPECT_TRUE(fs::exists(own)) << own;
      EXPECT_EQ(status(own), 403) << own;
    }
    EXPECT_EQ(status(data / "media" / "logo.png"), 200);
    EXPECT_EQ(status(home / "Pictures" / "foto.png"), 200);
    // A named pipe is not a file: answered at once, nothing waits for a writer.
    EXPECT_EQ(status(home / "Pictures" / "pipa.png"), 404);
  }
}

}  // namespace
}  // namespace orven::host
