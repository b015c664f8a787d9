#pragma once
// The per-user folders of this desktop (XDG base and user directories).

#include <filesystem>
#include <optional>

namespace orven::platform {

// $XDG_DATA_HOME, else ~/.local/share; none when neither can be found.
std::optional<std::filesystem::path> user_data_dir();
// $XDG_STATE_HOME, else ~/.local/state; none when neither can be found.
std::optional<std::filesystem::path> user_state_dir();

}  // namespace orven::platform
