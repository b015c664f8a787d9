#include "test_support/program.h"

#include "test_support/sale_args.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>

extern char** environ;

namespace orven::test {
namespace {

// Generous: a guard against a hung start, not a measure of speed.
constexpr int kStartWaitMs = 60'000;

std::vector<char*> c_args(std::vector<std::string>& args) {
  std::vector<char*> out;
  for (auto& a : args) out.push_back(a.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

// A port the system hands out for outgoing connections can be taken by any
// client between this check and the program's bind, so the port is drawn from
// below the usual ephemeral range (32768 and up) and checked free. Test
// processes run side by side and may draw the same port before either binds
// it, so each port drawn is also claimed by a lock on a file named for it,
// held until this process ends (the system drops it then, even on a crash).
int free_port() {
  thread_local std::mt19937 draw{std::random_device{}()};
  std::uniform_int_distribution<int> range(20'000, 32'000);
  const std::filesystem::path claims = std::filesystem::temp_directory_path() / "orven-test-ports";
  std::error_code ec;
  std::filesystem::create_directories(claims, ec);
  for (;;) {
    int port = range(draw);
    int claim = open((claims / std::to_string(port)).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (claim < 0) throw std::runtime_error("cannot claim a test port: " + std::string(std::strerror(errno)));
    if (flock(claim, LOCK_EX | LOCK_NB) != 0) {
      close(claim);
      continue;
    }
    int sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    bool free = bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    close(sock);
    if (free) return port;  // the claim stays open on purpose
    close(claim);
  }
}

Program::Program(const std::filesystem::path& data_dir, int port) : port_(port) {
  int pipe_fds[2];
  // Closed in every other child: a program started at the same time from
  // another thread must not keep this pipe open, or its reader never sees
  // the end when this program ends.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
  std::vector<std::string> args = {ORVEN_EXE,         "--serve", "--data-dir",
                                   data_dir.string(), "--port",  std::to_string(port)};
  auto argv = c_args(args);
  int rc = posix_spawn(&pid_, ORVEN_EXE, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  stdout_fd_ = pipe_fds[0];
  if (rc != 0) throw std::runtime_error("cannot start the program");

  // The log lines come first; the launch address is the line that starts with the origin.
  std::string prefix = "http://127.0.0.1:" + std::to_string(port) + "/launch/";
  std::string pending;
  for (;;) {
    pollfd p{stdout_fd_, POLLIN, 0};
    if (poll(&p, 1, kStartWaitMs) <= 0) throw std::runtime_error("the program printed no launch address");
    char buf[4096];
    ssize_t n = read(stdout_fd_, buf, sizeof buf);
    if (n <= 0) throw std::runtime_error("the program ended before printing its launch address");
    pending.append(buf, static_cast<std::size_t>(n));
    std::size_t nl;
    while ((nl = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, nl);
      pending.erase(0, nl + 1);
      if (line.starts_with(prefix)) {
        launch_url_ = line;
        secret_ = line.substr(prefix.size());
        drain_ = std::thread([fd = stdout_fd_] {
          char sink[4096];
          while (read(fd, sink, sizeof sink) > 0) {
          }
        });
        return;
      }
    }
  }
}

Program::~Program() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  if (drain_.joinable()) drain_.join();
  if (stdout_fd_ >= 0) close(stdout_fd_);
}

int Program::stop(int signal) {
  int status = 0;
  if (pid_ > 0) {
    kill(pid_, signal);
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  return status;
}

httplib::Client Program::client() const {
  httplib::Client c("127.0.0.1", port_);
  c.set_read_timeout(60, 0);
  return c;
}

Answer Program::call(const std::string& name, const std::string& body, const std::string& actor_ticket,
                     httplib::Headers extra) const {
  auto c = client();
  extra.emplace("X-Orven-Token", secret_);
  if (!actor_ticket.empty()) extra.emplace("X-Orven-Actor", actor_ticket);
  auto res = c.Post(("/ipc/" + name).c_str(), extra, body, "application/json");
  if (!res) return Answer{};
  Answer a{res->status, Json::parse(res->body, nullptr, false), res->headers};
  return a;
}

SetUpShop set_up_shop(const Program& program) {
  Answer setup = program.call("db_setup_initialize", R"({"data": {"nama_toko": "Toko", "admin_nama": "Budi",
      "admin_username": "budi", "admin_password": "rahasia123"}})");
  auto ticket = setup.headers.find("X-Orven-Actor-Ticket");
  if (setup.status != 200 || ticket == setup.headers.end()) {
    throw std::runtime_error("the first-run setup was refused: " + setup.body.dump());
  }
  return {ticket->second, setup.body["user"]["id"].get<std::int64_t>()};
}

Answer post_sale(const Program& program, const std::string& ticket, std::int64_t product, std::int64_t harga,
                 std::int64_t jumlah) {
  return program.call("db_checkout", cash_sale_args(1, product, harga, jumlah).dump(), ticket);
}

std::pair<int, std::string> run_to_end(const std::vector<std::string>& args_in) {
  std::vector<std::string> args = args_in;
  args.insert(args.begin(), ORVEN_EXE);
  int pipe_fds[2];
  // Closed in every other child: a program started at the same time from
  // another thread must not keep this pipe open, or its reader never sees
  // the end when this program ends.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
  auto argv = c_args(args);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, ORVEN_EXE, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  if (rc != 0) throw std::runtime_error("cannot start the program");
  std::string err;
  char buf[4096];
  ssize_t n;
  while ((n = read(pipe_fds[0], buf, sizeof buf)) > 0) err.append(buf, static_cast<std::size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, err};
}

}  // namespace orven::test
