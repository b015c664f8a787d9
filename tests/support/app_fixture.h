#pragma once
// A data folder with a migrated pos.db, for command-level tests. Tables the
// schema does not hold yet are stood in by the few columns these tests use.

#include <cstdint>
#include <string>

#include "app/command.h"
#include "db/connection.h"
#include "support/temp_dir.h"

namespace orven::test {

class AppFixture {
 public:
  AppFixture();

  const AppHandle& app() const { return app_; }
  CommandContext context() const { return CommandContext{app_, {}, {}}; }
  db::Db open() const { return db::open_db_connection(app_); }
  const TempDir& dir() const { return dir_; }

  // level 1 Admin, 2 Kasir.
  void add_user(std::int64_t id, std::int64_t level, bool active) const;

 private:
  TempDir dir_;
  AppHandle app_;
};

}  // namespace orven::test
