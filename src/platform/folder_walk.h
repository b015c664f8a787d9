#pragma once
// Folders read by descriptor while other programs change them: the names a
// folder holds, and a walk of a whole tree that goes on past what vanished.

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

namespace orven::platform {

// Adds the names of the folder open as `dir_fd` ("." and ".." left out) to
// `names`; answers the error that stopped the listing. The descriptor stays
// the caller's, at its place.
std::error_code list_folder_names(int dir_fd, std::vector<std::string>& names);

// Asked of each folder found, just before it is entered: whether to enter it.
using EnterFolder = std::function<bool(const std::filesystem::path& folder)>;
// Each regular file found, with what the system tells of it (links not followed).
using FoundFile = std::function<void(const std::filesystem::path& file, const struct stat& st)>;

// Walks the tree below the folder `top` (a link at `top` itself followed,
// none below it, so no folder outside is entered), calling `found` for each
// regular file. A file or folder that vanished, or became another kind,
// between its listing and its look is passed over and the walk goes on. Any
// other error (a folder it may not list, a tree deeper than the walk holds)
// is answered, the first of them, once the rest of the tree is walked. A
// missing `top` is an empty tree.
std::error_code walk_regular_files(const std::filesystem::path& top, const EnterFolder& enter, const FoundFile& found);

}  // namespace orven::platform
