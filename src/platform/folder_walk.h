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

// How the walk takes a folder it found.
enum class FolderTake {
  Skip,         // not entered
  Whole,        // entered; what cannot be seen in it is the walk's error
  AsFarAsSeen,  // entered; what cannot be seen in it or below it (a folder it
                // may not list, one deeper than the walk holds) is passed over
};
// Asked of each folder found, just before it is entered. Below a folder taken
// as far as seen, every folder is taken so too (or skipped).
using EnterFolder = std::function<FolderTake(const std::filesystem::path& folder)>;
// Each regular file found, with what the system tells of it (links not followed).
using FoundFile = std::function<void(const std::filesystem::path& file, const struct stat& st)>;

// Walks the tree below the folder `top` (a link at `top` itself followed,
// none below it, so no folder outside is entered), calling `found` for each
// regular file. Every folder is opened by descriptor below its parent, so no
// path grows past what the system takes. A file or folder that vanished, or
// became another kind, between its listing and its look is passed over and
// the walk goes on. Any other error in `top` or in a folder taken whole (a
// folder it may not list, a tree deeper than the walk holds) is answered,
// the first of them, once the rest of the tree is walked. A missing `top` is
// an empty tree.
std::error_code walk_regular_files(const std::filesystem::path& top, const EnterFolder& enter, const FoundFile& found);

}  // namespace orven::platform
