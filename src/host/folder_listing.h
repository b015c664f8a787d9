#pragma once
// What the file dialog of a page in a browser shows of a folder: its
// subfolders and the files of the kinds asked for, to click through. The
// native dialog reads the disk itself; the page can only ask the program.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "base/write_target.h"

namespace orven::host {

// More entries than this are cut off: the page would only crawl through them.
inline constexpr std::size_t kMaxListedEntries = 5000;

struct FolderWanted {
  std::filesystem::path folder;         // absolute; empty: the start folder
  std::vector<std::string> extensions;  // the files kept, in any case; none or "*": every file
  bool folders_only = false;            // a folder is being picked
};

struct FolderEntry {
  std::string name;
  bool folder = false;
};

struct FolderListing {
  std::filesystem::path path;                   // the folder shown, absolute and without "." or ".."
  std::optional<std::filesystem::path> parent;  // none at the root
  std::vector<FolderEntry> entries;             // folders first, then files, each by name
  bool truncated = false;                       // entries past kMaxListedEntries were left out
};

// Where the dialog opens: the user's Documents folder, else the home folder, else "/".
std::filesystem::path start_folder();

// The entries of the folder, leaving out hidden ones, the program's own
// folders and anything but folders and regular files. Fails with an
// Indonesian message for a folder that is the program's own or cannot be read.
Result<FolderListing> list_folder(const FolderWanted& wanted, const OwnFolders& own);

// The message for a folder that could not be read.
std::string unreadable_folder_text(const std::filesystem::path& folder, std::error_code ec);

// {"path", "parent", "entries": [{"name", "folder"}], "truncated"}
Json listing_json(const FolderListing& listing);

}  // namespace orven::host
