#pragma once
// Emptying a folder of the program's own without ever leaving it.

#include <filesystem>
#include <system_error>

namespace orven::platform {

// Leaves `dir` an empty folder: everything in it goes (sub-folders with what
// they hold), a link or file standing at its name is removed itself and a
// folder made in its place, and a missing folder is created (mode 0700, with
// its missing parents). Links are removed, never followed, and no other file
// system mounted inside is entered, so nothing outside `dir` is touched.
// Answers the first failure; what could not be removed stays.
std::error_code make_empty_folder(const std::filesystem::path& dir);

}  // namespace orven::platform
