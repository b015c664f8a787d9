#include "platform/child_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>

#include "platform/open_folder.h"
#include "test_support/program.h"
#include "test_support/temp_dir.h"

namespace orven::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A stand-in file manager: a script that writes what it was given.
fs::path write_script(const fs::path& dir, const std::string& name, const std::string& body) {
  fs::path script = dir / name;
  test::write_file(script, "#!/bin/sh\n" + body);
  ::chmod(script.c_str(), 0755);
  return script;
}

// Waits for a file that a started program writes.
std::string wait_for_file(const fs::path& file) {
  for (int i = 0; i < 500 && !fs::exists(file); ++i) std::this_thread::sleep_for(10ms);
  return test::read_file(file);
}

// The processes of this test process that are zombies (ended, never reaped).
int zombie_children() {
  int found = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::string stat = test::read_file(entry.path() / "stat");
    auto close = stat.rfind(')');
    if (close == std::string::npos || stat.size() < close + 4) continue;
    char state = stat[close + 2];
    long ppid = std::strtol(stat.c_str() + close + 4, nullptr, 10);
    if (ppid == ::getpid() && state == 'Z') ++found;
  }
  return found;
}

TEST(StartProgram, TheProgramGetsNoneOfOurDescriptors) {
  test::TempDir dir;
  // Descriptors of ours that are not close-on-exec, as the bridge's sockets were.
  test::write_file(dir / "rahasia.db", "x");
  int file = ::open((dir / "rahasia.db").c_str(), O_RDONLY);
  int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  ASSERT_GE(file, 0);
  ASSERT_GE(sock, 0);

  fs::path opener =
      write_script(dir.path(), "xdg-open", "ls -l /proc/self/fd > \"$1/fds.tmp\"; mv \"$1/fds.tmp\" \"$1/fds.txt\"\n");
  ASSERT_TRUE(ProgramFolderOpener(opener.string()).open(dir.path()));
  std::string fds = wait_for_file(dir / "fds.txt");
  ::close(file);
  ::close(sock);
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);

  ASSERT_THAT(fds, ::testing::HasSubstr(" 0 -> /dev/null"));
  EXPECT_THAT(fds, ::testing::HasSubstr(" 2 -> /dev/null"));
  EXPECT_THAT(fds, ::testing::Not(::testing::HasSubstr("rahasia.db"))) << fds;
  EXPECT_THAT(fds, ::testing::Not(::testing::HasSubstr("socket:"))) << fds;
  EXPECT_THAT(fds, ::testing::Not(::testing::HasSubstr("pipe:"))) << fds;
}

TEST(StartProgram, EndedProgramsAreReapedWithoutAThreadEach) {
  test::TempDir dir;
  fs::path quick = write_script(dir.path(), "cepat", "exit 0\n");
  auto threads = [] { return std::distance(fs::directory_iterator("/proc/self/task"), {}); };
  ASSERT_TRUE(start_program(quick.string(), {}));  // the process-wide reaper is there from now on
  long before = threads();
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(start_program(quick.string(), {}));
  EXPECT_EQ(threads(), before);
  int zombies = zombie_children();
  for (int i = 0; i < 500 && zombies > 0; ++i) {
    std::this_thread::sleep_for(10ms);
    zombies = zombie_children();
  }
  EXPECT_EQ(zombies, 0);
}

// Waits up to five seconds for this process to have no zombie child.
int zombies_after_waiting() {
  int zombies = zombie_children();
  for (int i = 0; i < 500 && zombies > 0; ++i) {
    std::this_thread::sleep_for(10ms);
    zombies = zombie_children();
  }
  return zombies;
}

// The children an earlier image of the process left (nobody waits for them):
// one already ended and one that ends later are both reaped.
TEST(ReapInheritedChildren, ChildrenNobodyWaitsForAreReapedAsTheyEnd) {
  int hold[2];
  ASSERT_EQ(::pipe(hold), 0);
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  const pid_t later = ::fork();
  if (later == 0) {
    ::close(hold[1]);
    char c;
    [[maybe_unused]] ssize_t n = ::read(hold[0], &c, 1);  // until the test lets it go
    ::_exit(0);
  }
  ::close(hold[0]);
  ASSERT_GT(ended, 0);
  ASSERT_GT(later, 0);
  for (int i = 0; i < 500 && zombie_children() == 0; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(zombie_children(), 1) << "the first child has ended, unreaped";

  EXPECT_GE(reap_inherited_children(), 2U);
  EXPECT_EQ(zombies_after_waiting(), 0);
  ::close(hold[1]);  // the second child ends now
  for (int i = 0; i < 500 && ::kill(later, 0) == 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_NE(::kill(later, 0), 0) << "the second child was reaped once it ended";
  EXPECT_EQ(zombie_children(), 0);
}

TEST(StartProgram, AProgramThatCannotStartAnswersTheSystemsText) {
  test::TempDir dir;
  test::write_file(dir / "bukan-program", "x");  // not executable
  EXPECT_EQ(start_program((dir / "bukan-program").string(), {}).error(), "Permission denied");
  EXPECT_EQ(start_program("orven-no-such-program", {}).error(), "No such file or directory");
}

// What a child process of this one answers: its exit status and what it
// wrote to the pipe `run` is given.
struct ChildAnswer {
  int status = -1;
  std::string written;
};
template <typename Run>
ChildAnswer in_child(Run run) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    run(pipe_fds[1]);
    ::_exit(99);
  }
  ::close(pipe_fds[1]);
  ChildAnswer answer;
  char buf[256];
  for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) answer.written.append(buf, static_cast<size_t>(n));
  ::close(pipe_fds[0]);
  ::waitpid(child, &answer.status, 0);
  return answer;
}

TEST(ReplaceProcess, TheProgramRunsInPlaceWithItsEnvironmentAndNoneOfOurDescriptors) {
  test::TempDir dir;
  test::write_file(dir / "rahasia.db", "x");
  const std::string seen = (dir / "fds.txt").string();
  ChildAnswer answer = in_child([&](int) {
    ::open((dir / "rahasia.db").c_str(), O_RDONLY);  // not close-on-exec, as the bridge's sockets were
    (void)replace_process("/bin/sh",
                          {"sh", "-c", "ls -l /proc/self/fd > \"$1\"; echo \"$ORVEN_NILAI\" >> \"$1\"", "sh", seen},
                          {"ORVEN_NILAI=terbawa"});
  });
  ASSERT_TRUE(WIFEXITED(answer.status)) << answer.status;
  ASSERT_EQ(WEXITSTATUS(answer.status), 0) << "the child went on past the program's start";
  std::string fds = test::read_file(seen);
  EXPECT_THAT(fds, ::testing::Not(::testing::HasSubstr("rahasia.db"))) << fds;
  EXPECT_THAT(fds, ::testing::EndsWith("terbawa\n"));
}

TEST(ReplaceProcess, AProgramThatCannotRunAnswersTheSystemsTextAndTheProcessGoesOn) {
  test::TempDir dir;
  test::write_file(dir / "bukan-program", "x");  // not executable
  for (auto [file, text] : {std::pair{(dir / "bukan-program").string(), "Permission denied"},
                            std::pair{(dir / "hilang").string(), "No such file or directory"}}) {
    ChildAnswer answer = in_child([&](int out) {
      std::string error = replace_process(file, {"x"}, {}).error();
      [[maybe_unused]] ssize_t n = ::write(out, error.data(), error.size());
      ::_exit(0);
    });
    EXPECT_EQ(answer.written, text);
    EXPECT_TRUE(WIFEXITED(answer.status) && WEXITSTATUS(answer.status) == 0) << answer.status;
  }
}

// A page's event stream ends as soon as the program does, even while a file
// manager that the program started runs on.
TEST(StartProgram, KillingTheProgramClosesThePagesEventStreamAtOnce) {
  test::TempDir dir;
  fs::path bin = dir / "bin";
  fs::create_directories(bin);
  write_script(bin, "xdg-open",
               "echo $$ > \"$1/../opener.tmp\"; mv \"$1/../opener.tmp\" \"$1/../opener.pid\"; exec sleep 30\n");
  std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (bin.string() + ":" + saved_path).c_str(), 1);
  test::Program program(dir / "data", test::free_port());
  ::setenv("PATH", saved_path.c_str(), 1);

  std::string admin = test::set_up_shop(program).admin_ticket;

  // The page's event stream, as a raw connection.
  int stream = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(program.port()));
  ::inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
  ASSERT_EQ(::connect(stream, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  std::string request = "GET /events?label=main HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(program.port()) +
                        "\r\nX-Orven-Token: " + program.secret() + "\r\n\r\n";
  ASSERT_EQ(::write(stream, request.data(), request.size()), static_cast<ssize_t>(request.size()));
  char buf[4096];
  pollfd p{stream, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 5000), 1);
  ASSERT_GT(::read(stream, buf, sizeof buf), 0) << "the stream answers";

  test::Answer opened = program.call("open_data_folder", R"({"which": "data"})", admin);
  ASSERT_EQ(opened.status, 200) << opened.body;
  pid_t opener = std::atoi(wait_for_file(dir / "opener.pid").c_str());
  ASSERT_GT(opener, 0);

  ::kill(program.pid(), SIGKILL);
  // Whatever the stream still had to say, it ends within moments.
  bool ended = false;
  auto deadline = std::chrono::steady_clock::now() + 3s;
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    if (::poll(&p, 1, 100) == 1) ended = ::read(stream, buf, sizeof buf) <= 0;
  }
  ::close(stream);
  ::kill(opener, SIGKILL);
  EXPECT_TRUE(ended) << "the started file manager keeps the stream open";
}

}  // namespace
}  // namespace orven::platform
