#pragma once
// Local files shown by the page (product photos, the shop logo) through
// "/asset/<full path percent-encoded>", inside the configured scope only.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "base/app_handle.h"
#include "host/answer.h"

namespace orven::host {

// The folders below which local files may be served, the program's own
// folders, below which nothing is served but what lies below a root inside
// them (the data folder's "media"), and the program whose own files are never
// served under any name (a hard link in a user folder included).
struct AssetScope {
  std::vector<std::filesystem::path> roots;
  std::vector<std::filesystem::path> private_dirs = {};
  AppHandle app = {};
};

// The configured scope on this machine: the data folder's "media" and the
// user's Pictures, Downloads, Desktop and Documents folders; the data folder
// and the log folder are private.
AssetScope asset_scope_for(const AppHandle& app);

// Whether `path` may be served once it and the folders are made canonical
// (symlinks and ".." resolved), compared by whole path components: below a
// root, through no hidden file or folder below that root, and not inside a
// private folder unless the root lies inside it too.
bool in_scope(const AssetScope& scope, const std::filesystem::path& path);

// The most ranges one request may ask for; with more, the file is sent whole.
inline constexpr std::size_t kMaxRanges = 16;

// Answers one request: 403 outside the scope, for one of the program's own
// files, past the route's bound or when the system refuses, 404 for a
// missing file or one that is not a regular file, 206 for a satisfiable
// "Range" (overlapping ranges merged), else 200. The file is opened through
// the front door and sent from its descriptor.
HttpAnswer serve_local_file(const AssetScope& scope, std::string_view encoded_path,
                            std::optional<std::string_view> range_header);

// The content type of a local file: an image type by its leading bytes or
// extension, else "application/octet-stream"; never a type a browser runs.
std::string local_content_type(const std::filesystem::path& path, std::string_view head);

}  // namespace orven::host
