#pragma once
// The real executable started with --serve on a temporary data folder, for
// black-box tests that speak HTTP to its bridge.

#include <httplib.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"

namespace orven::test {

// A port on 127.0.0.1 that nothing listens on right now.
int free_port();

struct Answer {
  int status = 0;  // 0: no answer (connection closed)
  Json body;
  httplib::Headers headers;
};

class Program {
 public:
  // Starts the program and waits for its launch address; throws when it ends first.
  Program(const std::filesystem::path& data_dir, int port);
  // Stops the program (SIGTERM) unless it already ended.
  ~Program();
  // Sends `signal` and waits for the program to end; answers its wait status.
  int stop(int signal);
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  int port() const { return port_; }
  const std::string& launch_url() const { return launch_url_; }
  const std::string& secret() const { return secret_; }
  pid_t pid() const { return pid_; }

  // POST /ipc/<name> with the secret header (and an acting-user ticket when given).
  Answer call(const std::string& name, const std::string& body = "{}", const std::string& actor_ticket = "",
              httplib::Headers extra = {}) const;
  httplib::Client client() const;

 private:
  pid_t pid_ = -1;
  int stdout_fd_ = -1;
  std::thread drain_;  // keeps reading the log lines so the program never blocks on them
  int port_;
  std::string launch_url_;
  std::string secret_;
};

// The first-run setup through the bridge: shop "Toko", Admin "Budi" signing
// in as "budi" / "rahasia123". Throws when it is refused.
struct SetUpShop {
  std::string admin_ticket;  // the Admin's acting-user ticket
  std::int64_t admin_id = 0;
};
SetUpShop set_up_shop(const Program& program);

// A cash sale by the Admin (id 1) of `jumlah` of the product's unit 1 at
// `harga` each, through the bridge.
Answer post_sale(const Program& program, const std::string& ticket, std::int64_t product, std::int64_t harga,
                 std::int64_t jumlah);

// Runs the program to its end with these arguments; answers its exit status
// and what it wrote to standard error.
std::pair<int, std::string> run_to_end(const std::vector<std::string>& args);

}  // namespace orven::test
