#pragma once
// The running application as commands see it.

#include <filesystem>
#include <optional>

namespace orven {

// Which data folder this process uses. With a data-folder override
// (--data-dir, ORVEN_DATA_DIR) the logs go to "logs" inside it.
struct AppHandle {
  std::optional<std::filesystem::path> data_dir_override;
};

}  // namespace orven
