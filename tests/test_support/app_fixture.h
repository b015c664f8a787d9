#pragma once
// A data folder with a prepared pos.db at the newest schema, for
// command-level tests.

#include <cstdint>
#include <string>
#include <string_view>

#include "app/actor_ticket.h"
#include "base/command.h"
#include "db/store/connection.h"
#include "test_support/temp_dir.h"

namespace orven::test {

class PreparedDataFolder;

class AppFixture {
 public:
  // pos.db is a copy of a file start-up already migrated once in this
  // process: start-up still runs every step but finds the schema current.
  AppFixture();
  // A data folder that is a copy of the prepared one.
  explicit AppFixture(const PreparedDataFolder& prepared);

  const AppHandle& app() const { return app_; }
  CommandContext context() const { return CommandContext{app_, {}, {}}; }
  db::Db open() const { return db::open_db_connection(app_); }
  const TempDir& dir() const { return dir_; }

  // level 1 Admin, 2 Kasir.
  void add_user(std::int64_t id, std::int64_t level, bool active) const;

  // A ticket as a sign-in issues it; for an id without an account, one signed
  // with a value no account has.
  std::string ticket(const app::ActorTickets& tickets, std::int64_t user_id) const;

  // Runs a command of the table directly (no access check), turning an
  // exception into its text as the dispatcher does.
  Result<Json> run(std::string_view name, Json args) const;
  // The same for a body as the bridge reads it, so repeated keys are noted.
  Result<Json> run_body(std::string_view name, std::string_view body) const;

 private:
  Result<Json> run_args(const Args& args) const;
  TempDir dir_;
  AppHandle app_;
};

}  // namespace orven::test
