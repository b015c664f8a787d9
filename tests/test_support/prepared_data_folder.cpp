#include "test_support/prepared_data_folder.h"

#include <stdexcept>

#include "db/store/connection.h"
#include "db/store/connection_pool.h"

namespace orven::test {

namespace fs = std::filesystem;

PreparedDataFolder::PreparedDataFolder(const std::function<void(const AppFixture&)>& prepare) {
  prepare(fixture_);
  // A closed connection leaves everything in pos.db, so a plain copy of the
  // folder is the whole database.
  { db::ConnectionHold closed = db::hold_connections(); }
  fs::path db_path = db::get_db_path(fixture_.app());
  if (fs::exists(db_path.string() + "-wal")) throw std::runtime_error("the prepared pos.db kept its log");
}

void PreparedDataFolder::copy_to(const fs::path& data_dir) const {
  fs::copy(db::get_data_dir(fixture_.app()), data_dir, fs::copy_options::recursive);
}

}  // namespace orven::test
