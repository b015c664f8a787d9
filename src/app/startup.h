#pragma once
// The process from its first instruction to its end.

#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"
#include "db/store/connection.h"
#include "platform/file_lock.h"

namespace orven::app {

struct Options {
  bool serve = false;
  bool has_window = false;  // only answer whether the window is built in
  std::optional<int> port;
  std::optional<std::filesystem::path> data_dir;
};

// Reads the command line (--serve, --port N, --data-dir DIR, --has-window) and ORVEN_DATA_DIR.
Result<Options> parse_options(int argc, char** argv);

// The log facility as the program configures it for this handle.
void init_logging(const db::AppHandle& app);

// The data folder serves one running program at a time: a second one would
// write pos.db past the first one's gate. Answers the lock on the folder's
// lock file, held while the answer lives, or the message to stop with.
Result<platform::HeldLock> lock_data_folder(const db::AppHandle& app);

// Prepares the database and starts the backup timer; answers the start-up
// failure's text.
Status setup_app(const db::AppHandle& app);

}  // namespace orven::app
