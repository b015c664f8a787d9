// A program killed in the middle of an export leaves nothing in the user's
// folder: the file being written has no name there until it is complete.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <thread>

#include "app/actor_ticket.h"
#include "db/store/database.h"
#include "test_support/own_path.h"
#include "test_support/program.h"
#include "test_support/temp_dir.h"

namespace orven::host {
namespace {

namespace fs = std::filesystem;

// Whether the process holds a file in `folder` open.
bool holds_file_in(pid_t pid, const fs::path& folder) {
  std::error_code ec;
  std::string prefix = folder.string() + "/";
  for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code link_ec;
    if (fs::read_symlink(it->path(), link_ec).string().starts_with(prefix)) return true;
  }
  return false;
}

TEST(KilledExport, LeavesNoFileInTheTargetFolder) {
  test::TempDir dir;
  fs::path data = dir / "data";
  fs::path out = dir / "keluar";
  fs::create_directories(out);
  // A log of incompressible bytes keeps the archive being written for a while.
  fs::create_directories(data / "logs");
  {
    std::mt19937_64 draw(33);
    std::string bytes(48 << 20, '\0');
    for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
      std::uint64_t v = draw();
      std::memcpy(&bytes[i], &v, 8);
    }
    test::write_file(data / "logs" / "besar.log", bytes);
  }
  test::Program program(data, test::free_port());
  std::string ticket;
  {
    db::Db db = db::Db::open(test::own_path(data / "pos.db"));
    db.exec(
        "INSERT INTO users (id, name, email, password, level, is_active) VALUES "
        "(1, 'Admin', 'admin@toko.test', 'x', 1, 1)");
    ticket = app::ActorTickets::load_or_create(test::own_path(data)).issue(db, 1);
  }

  std::string body = Json{{"actorId", 1}, {"path", (out / "diagnostik.zip").string()}}.dump();
  std::thread call([&] { program.call("db_export_diagnostics", body, ticket); });
  bool writing = false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!writing && std::chrono::steady_clock::now() < deadline) {
    writing = holds_file_in(program.pid(), out);
    if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  program.stop(SIGKILL);
  call.join();
  EXPECT_TRUE(writing) << "the export was not caught while it wrote";
  EXPECT_TRUE(fs::is_empty(out));
}

}  // namespace
}  // namespace orven::host
