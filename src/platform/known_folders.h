#pragma once
// The per-user folders of this desktop (XDG base and user directories).

#include <filesystem>
#include <optional>
#include <string_view>

namespace orven::platform {

// $HOME when it is an absolute path; none otherwise.
std::optional<std::filesystem::path> home_dir();
// $XDG_DATA_HOME, else ~/.local/share; none when neither can be found.
std::optional<std::filesystem::path> user_data_dir();
// $XDG_STATE_HOME, else ~/.local/state; none when neither can be found.
std::optional<std::filesystem::path> user_state_dir();

enum class UserDir { Pictures, Downloads, Desktop, Documents };

// The user's folder of that kind as the desktop's user-dirs.dirs names it
// ($XDG_CONFIG_HOME, else ~/.config), else ~/Pictures and so on; none without a home.
std::optional<std::filesystem::path> user_dir(UserDir which);

// The folder that `key` (such as "XDG_PICTURES_DIR") names in the text of a
// user-dirs.dirs file, with "$HOME" replaced by `home`; none when not set there.
std::optional<std::filesystem::path> parse_user_dirs(std::string_view text, std::string_view key,
                                                     const std::filesystem::path& home);

}  // namespace orven::platform
